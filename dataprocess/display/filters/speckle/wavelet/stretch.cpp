/*
 * Finds the black level for a grey stretch and applies the stretch. The image is sampled once, and
 * each candidate level remaps the 256 counts instead of the pixels, which makes trying many levels
 * cheap. The search and the final stretch build their maps with the same function, so the level
 * found means the same in both.
 */
#include "speckle/wavelet/stretch.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "common/histogram.h"
#include "common/saturate.h"

namespace qef::wavelet {
namespace {

constexpr int kGreys = 256;
constexpr float kMargin = 0.2f;  // of the frame, on each side
constexpr int kSampleStep = 3;
constexpr int kNoticeableChange = 10;      // counts per bin
constexpr float kScoreTolerance = 1.149f;  // the search ends at a score this far above the best

using GreyMap = std::array<std::uint8_t, kGreys>;

GreyHistogram SampleGreys(const cv::Mat1b& image) {
  // An image of 100 x 100 is sampled from 20 to 77 in both directions, which gives 400 counts.
  const int left = TruncateTo<int>(image.cols * kMargin);
  const int top = TruncateTo<int>(image.rows * kMargin);
  GreyHistogram counts{};
  for (int y = top; y < image.rows - top; y += kSampleStep) {
    for (int x = left; x < image.cols - left; x += kSampleStep) ++counts[image(y, x)];
  }
  return counts;
}

// Without a cut-off it maps every grey to itself.
GreyMap StretchMap(int blackLevel, int cutOff) {
  // A black level of 10 and a cut-off of 51 leave a range of 204 and a gain of 1.25: grey 10 maps
  // to 0, 110 to 125, and 214 and above to 255. A cut-off of 255 would divide by 0.
  const int range = 255 - cutOff;
  const auto gain = static_cast<float>(255.0 / range);
  GreyMap map;
  for (int grey = 0; grey < kGreys; ++grey) {
    map[grey] = TruncateToGrey(std::clamp(grey - blackLevel, 0, range) * gain + 0.5f);
  }
  return map;
}

CoarseHistogram Binned(const GreyHistogram& counts, const GreyMap& map) {
  CoarseHistogram histogram{};
  for (int grey = 0; grey < kGreys; ++grey) histogram[map[grey] / 2] += counts[grey];
  return histogram;
}

std::int64_t Distance(const CoarseHistogram& a, const CoarseHistogram& b) {
  std::int64_t sum = 0;
  for (std::size_t bin = 0; bin < a.size(); ++bin) sum += std::abs(a[bin] - b[bin]);
  return sum;
}

}  // namespace

CoarseHistogram SampleHistogram(const cv::Mat1b& image) {
  return Binned(SampleGreys(image), StretchMap(0, 0));
}

bool DiffersNoticeably(const CoarseHistogram& a, const CoarseHistogram& b) {
  // The division truncates, so the total distance must reach 11 * 128 = 1408.
  return Distance(a, b) / std::ssize(a) > kNoticeableChange;
}

int FindBlackLevel(const cv::Mat1b& image, const CoarseHistogram& reference, int cutOff) {
  const GreyHistogram counts = SampleGreys(image);
  std::array<std::int64_t, kMaxCutOff> scores{};  // no allocation may fail once dst is written
  int tried = 0;
  int best = 0;
  while (tried < cutOff) {
    const int level = tried++;
    scores[level] = Distance(Binned(counts, StretchMap(level, cutOff)), reference);
    if (scores[level] < scores[best]) best = level;
    // With a best score of 1000 the search goes on at 1149 and ends at 1150.
    if (scores[level] > kScoreTolerance * scores[best]) break;
  }

  // The last two levels tried win only if no earlier one improves on level 0.
  constexpr int kLateLevels = 2;
  if (tried <= kLateLevels) return best;
  // Scores of 900, 850, 700 and 820 end the search at the fourth level. Of the first two, level 1
  // improves on level 0, so 1 is returned although level 2 scores lower.
  const auto bestEarly = std::min_element(scores.begin(), scores.begin() + tried - kLateLevels);
  return bestEarly == scores.begin() ? best : static_cast<int>(bestEarly - scores.begin());
}

void Stretch(cv::Mat1b image, int blackLevel, int cutOff) {
  GreyMap map = StretchMap(blackLevel, cutOff);
  // Greys 0 and 1 share a bin, so this does not alter a coarse histogram of the result.
  std::ranges::replace(map, 0, 1);
  for (int y = 0; y < image.rows; ++y) {
    std::transform(image[y], image[y] + image.cols, image[y],
                   [&](std::uint8_t grey) { return map[grey]; });
  }
}

}  // namespace qef::wavelet
