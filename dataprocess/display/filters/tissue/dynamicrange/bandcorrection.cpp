/*
 * Measures the brightness step across each band boundary and writes a gain that lowers the
 * brighter side and raises the darker one. For each boundary with enough room, MeasureSteps
 * compares the tissue on both sides in ten bands of rows, AgreedStep reduces the results to one
 * step, and WriteProfile spreads that over the surrounding columns. The image is only read, so one
 * boundary's correction does not affect the measurement at the next.
 */
#include "tissue/dynamicrange/bandcorrection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "common/saturate.h"

namespace qef {
namespace {

constexpr int kRowBands = 10;
constexpr int kLeastRowBands = 3;
constexpr double kMajority = 0.65;
constexpr double kBalancedGreys = 0.05;
constexpr float kUndecidedGreys = 0.15f;
constexpr float kShareOfStep = 0.9f;

// The transition runs over these columns around the boundary.
constexpr int kColumnsBefore = 2;
constexpr int kColumnsFrom = 4;

struct Tally {
  int count = 0;
  float sum = 0;

  float Mean() const { return count > 0 ? sum / static_cast<float>(count) : 0; }
};

// Left minus right, in the bands of rows with tissue on both sides.
struct Steps {
  Tally positive;
  Tally negative;
  Tally zero;

  void Add(float step) {
    Tally& tally = step > 0 ? positive : step < 0 ? negative : zero;
    ++tally.count;
    tally.sum += step;
  }
};

// Keeps both sides that MeasureSteps reads inside the frame. The arguments are 64 bits wide so
// that doubling or adding a large sideWidth cannot overflow.
bool SidesFit(std::int64_t boundary, std::int64_t sideWidth, int width) {
  return sideWidth > 0 && boundary > sideWidth && boundary < width - 2 * sideWidth &&
         boundary + sideWidth + 2 < width;
}

Steps MeasureSteps(const cv::Mat1f& image, int boundary, int sideWidth, TissueGreys greys,
                   ClassShares shares) {
  // Both sides are sideWidth columns wide and leave out the four around the boundary. For boundary
  // 100 and sideWidth 8 they are columns 91 to 98 and 103 to 110.
  const Stretch leftSide{boundary - sideWidth - 1, boundary - 2};
  const Stretch rightSide{boundary + 3, boundary + sideWidth + 2};
  const auto bandHeight = RoundTo<std::int64_t>(static_cast<double>(image.rows) / kRowBands);
  Steps steps;
  // Ends at -1 so that the first band starts at row 0. For 480 rows the bands are 0 to 48, 49 to
  // 96 and so on up to 433 to 479. If rounding up the height uses up the rows early, the last
  // bands are empty and never count as tissue.
  Stretch rows{0, -1};
  for (int band = 1; band <= kRowBands; ++band) {
    rows = {rows.last + 1,
            static_cast<int>(std::min<std::int64_t>(band * bandHeight, image.rows - 1))};
    const BlockContent left = ClassifyBlock(image, leftSide, rows, greys, shares);
    const BlockContent right = ClassifyBlock(image, rightSide, rows, greys, shares);
    if (left.IsTissue() && right.IsTissue()) steps.Add(left.mean - right.mean);
  }
  return steps;
}

// The step that most bands agree on, or a token one when they disagree.
float AgreedStep(const Steps& steps) {
  const int count = steps.positive.count + steps.negative.count + steps.zero.count;
  // Also keeps the share below from dividing by 0.
  if (count < kLeastRowBands) return 0;
  const float positive = steps.positive.Mean();
  const float negative = steps.negative.Mean();
  const int most = std::max({steps.positive.count, steps.negative.count, steps.zero.count});
  // Seven of ten bands with one sign are enough, six are not. A share this large rules out a tie,
  // so the order of the tests does not matter.
  if (static_cast<double>(most) / count >= kMajority) {
    return most == steps.positive.count ? positive : most == steps.negative.count ? negative : 0;
  }
  if (std::abs(negative + positive) < kBalancedGreys) return 0;
  // Takes whichever mean lies nearer to 0, limited to 0.15 greys. Means of 4 and -1 give -0.15; if
  // one sign never occurred, its mean is 0 and so is the result.
  return -negative <= positive ? std::max(negative, -kUndecidedGreys)
                               : std::min(positive, kUndecidedGreys);
}

// The profile reaches a third of the way to the neighbouring boundaries. The first reaches halfway
// to the frame's start, and the last two a third of the way to its end.
void WriteProfile(std::span<const int> boundaries, int index, float step, ColumnGain& gain) {
  const auto round = [](double column) { return TruncateTo<std::int64_t>(column + 0.5); };
  const std::int64_t boundary = boundaries[index];
  const auto third = [&](std::int64_t other) { return static_cast<double>(other - boundary) / 3; };
  const std::int64_t first =
      index == 0 ? round(static_cast<double>(boundary) * 0.5)
                 : round(static_cast<double>(boundary) + third(boundaries[index - 1]));
  const std::int64_t end = index + 2 < std::ssize(boundaries)
                               ? boundary + round(third(boundaries[index + 1]))
                               : boundary - 1 + round(third(std::ssize(gain)));

  const float height = kShareOfStep * step;
  const std::int64_t transition = boundary - kColumnsBefore;
  const std::int64_t fade = boundary + kColumnsFrom;
  // For boundaries 90, 180, 300 and 420, a step of 10 at 180 gives a height of 9: the gain runs
  // from 0 to -9 over columns 150 to 177, up to 9 by column 184, and back to 0 by column 220. A
  // stretch without columns is skipped by FillRamp.
  FillRamp(gain, first, transition - first, 0, -height);
  FillRamp(gain, transition, fade - transition, -height, height);
  FillRamp(gain, fade, end - fade, height, 0);
}

}  // namespace

ColumnGain BuildBandCorrection(const cv::Mat1f& image, std::span<const int> boundaries,
                               int sideWidth, TissueGreys greys, ClassShares shares) {
  ColumnGain gain(image.cols, 0.0f);
  // FillRamp overwrites instead of adding, so where two profiles overlap, the later boundary's
  // stays.
  for (int index = 0; index < std::ssize(boundaries); ++index) {
    if (!SidesFit(boundaries[index], sideWidth, image.cols)) continue;
    const float step = AgreedStep(MeasureSteps(image, boundaries[index], sideWidth, greys, shares));
    if (step != 0) WriteProfile(boundaries, index, step, gain);
  }
  return gain;
}

}  // namespace qef
