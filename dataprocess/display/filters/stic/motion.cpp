#include "stic/motion.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/saturate.h"
#include "stic/stretch.h"

namespace qef {
namespace {

constexpr int kSmallestShift = 4;
constexpr int kMissesAllowed = 2;

double SticL2Norm(const cv::Mat1b& image) { return std::sqrt(image.dot(image)); }

// A slice with its norm, which every correlation that it enters shares.
struct NormedSlice {
  cv::Mat1b pixels;
  double norm = SticL2Norm(pixels);
};

// A black slice resembles nothing.
float SticCorrelation(const NormedSlice& a, const NormedSlice& b) {
  const double norms = a.norm * b.norm;
  return norms > 0 ? static_cast<float>(a.pixels.dot(b.pixels) / norms) : 0.0f;
}

// Each slice's mean correlation with its neighbours in one volume, of which a missing or black one
// is left out.
void MeasureCoherence(const Sweep& sweep, const VolumeTable& volume, cv::Mat1f coherence) {
  NormedSlice current{sweep.Slice(volume(0))};
  float before = 0;
  for (int cycle = 0; cycle + 1 < volume.cols; ++cycle) {
    const NormedSlice next{sweep.Slice(volume(cycle + 1))};
    const float after = SticCorrelation(current, next);
    coherence(cycle) = before == 0 || after == 0 ? before + after : (before + after) * 0.5f;
    current = next;
    before = after;
  }
  coherence(volume.cols - 1) = before;
}

float SampleDeviation(const cv::Mat1f& values) {
  const auto count = static_cast<double>(values.total());
  if (count < 2) return 0;
  const cv::Mat1f deviations = values - cv::mean(values);
  return static_cast<float>(cv::norm(deviations) / std::sqrt(count - 1));
}

// Searches up and down. Sideways is the same search in transposed slices.
class ShiftSearch {
 public:
  ShiftSearch(const cv::Mat1b& current, const cv::Mat1b& previous, const cv::Mat1b& next)
      : m_current(current), m_previous{previous}, m_next{next}, m_unshifted(Agreement(current)) {}

  // Tries ever larger shifts until two of them have brought nothing.
  AxisShift SticMatchAxis(int block) {
    Trial best;
    const int end = std::min(block, AxisShift::kLimit);
    for (int pixels = kSmallestShift, misses = 0; pixels < end && misses < kMissesAllowed;
         ++pixels) {
      const float scoreBefore = best.score;
      const Trial trial = SticShiftSearch(pixels);
      if (trial.score > std::max(best.score, m_unshifted)) best = trial;
      if (best.score - scoreBefore < std::numeric_limits<float>::epsilon()) ++misses;
    }
    return best.shift;
  }

 private:
  struct Trial {
    AxisShift shift;
    float score = 0;
  };

  // The better of a shift's two directions, which keep as many rows.
  Trial SticShiftSearch(int pixels) {
    const StretchTaps taps(SourceRange({ShiftDirection::kBackward, pixels}, m_current.rows).size(),
                           m_current.rows);
    const Trial backward = Try({ShiftDirection::kBackward, pixels}, taps);
    const Trial forward = Try({ShiftDirection::kForward, pixels}, taps);
    return forward.score > backward.score ? forward : backward;
  }

  // What stays in view is stretched back to full size, so that no blank margin biases the score.
  Trial Try(AxisShift shift, const StretchTaps& taps) {
    StretchVertically(m_current.rowRange(SourceRange(shift, m_current.rows)), taps, m_stretched);
    return {shift, Agreement(m_stretched)};
  }

  float Agreement(const cv::Mat1b& image) const {
    const NormedSlice slice{image};
    return SticCorrelation(slice, m_previous) + SticCorrelation(slice, m_next);
  }

  cv::Mat1b m_current;
  NormedSlice m_previous;
  NormedSlice m_next;
  float m_unshifted;
  cv::Mat1b m_stretched;
};

}  // namespace

cv::Size SearchBlock(cv::Size slice) {
  const auto longSide = static_cast<float>(std::max(slice.width, slice.height));
  const auto shortSide = static_cast<float>(std::min(slice.width, slice.height));
  const int along = TruncateTo<int>(longSide / 550.0f * 10.0f);
  const int across = TruncateTo<int>(shortSide / longSide * static_cast<float>(along));
  return slice.width >= slice.height ? cv::Size(along, across) : cv::Size(across, along);
}

Brightness MeasureBrightness(const Sweep& sweep, const VolumeTable& sliceIndex, int edgeWidth) {
  Brightness sum;
  for (int volume = 0; volume < sliceIndex.rows; ++volume) {
    const cv::Mat1b slice = sweep.Slice(sliceIndex(volume, sliceIndex.cols / 2));
    sum.whole += cv::mean(slice)[0];
    if (edgeWidth > 0) sum.leftEdge += cv::mean(slice.colRange(0, edgeWidth))[0];
  }
  const auto volumes = static_cast<float>(sliceIndex.rows);
  return {sum.whole / volumes, sum.leftEdge / volumes};
}

cv::Mat1f CoherenceSpread(const Sweep& sweep, const VolumeTable& sliceIndex) {
  cv::Mat1f coherence(sliceIndex.size());
  for (int volume = 0; volume < sliceIndex.rows; ++volume) {
    MeasureCoherence(sweep, sliceIndex.row(volume), coherence.row(volume));
  }
  cv::Mat1f spread(1, sliceIndex.cols);
  for (int cycle = 0; cycle < spread.cols; ++cycle) {
    spread(cycle) = SampleDeviation(coherence.col(cycle));
  }
  return spread;
}

SliceShift SticBlockMatch(const cv::Mat1b& current, const cv::Mat1b& previous,
                          const cv::Mat1b& next, cv::Size block) {
  return {ShiftSearch(current, previous, next).SticMatchAxis(block.height),
          ShiftSearch(current.t(), previous.t(), next.t()).SticMatchAxis(block.width)};
}

void AlignCycle(const Sweep& sweep, const VolumeTable& sliceIndex, int cycle, cv::Size block,
                VolumeTable& codes) {
  for (int volume = 0; volume < sliceIndex.rows; ++volume) {
    // At either end of the sweep the slice stands in for its missing neighbour.
    const auto slice = [&](int offset) {
      return sweep.Slice(sliceIndex(volume, std::clamp(cycle + offset, 0, sliceIndex.cols - 1)));
    };
    codes(volume, cycle) = Encode(SticBlockMatch(slice(0), slice(-1), slice(1), block));
  }
}

}  // namespace qef
