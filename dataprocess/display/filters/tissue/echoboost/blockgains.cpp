#include "tissue/echoboost/blockgains.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <numeric>

#include <opencv2/imgproc.hpp>

#include "common/histogram.h"
#include "common/hotkernel.h"

namespace qef {
namespace {

constexpr double kTissueLimit = 10;  // greys
constexpr double kCavityLimit = 6;
constexpr double kHighSuppression = 0.7;  // of the greys above the high bound
constexpr double kBlackBoost = 5;         // greys
constexpr double kDarkBoost = 7;

// Means over a block. Five triangular fuzzy sets, a quarter of the grey range apart, share each
// pixel; the rules treat the upper three alike, so what is neither black nor dark is bright.
struct EchoBoostBlock {
  double grey;
  double masked;
  double black;
  double dark;
};

// The rows of the column sums.
enum Quantity { kGrey, kMasked, kBlack, kDark, kQuantities };

// Memberships count in 1/255.
QEF_HOT_KERNEL void AddToColumns(const std::uint8_t* __restrict greys,
                                 const std::uint8_t* __restrict mask, unsigned* __restrict sums,
                                 std::ptrdiff_t width) noexcept {
  for (std::ptrdiff_t x = 0; x < width; ++x) {
    sums[kGrey * width + x] += greys[x];
    sums[kMasked * width + x] += mask[x];
    sums[kBlack * width + x] += std::max(255 - 4 * greys[x], 0);
    sums[kDark * width + x] += std::max(255 - std::abs(4 * greys[x] - 255), 0);
  }
}

EchoBoostBlock CalcBlockStats(const cv::Mat1i& columnSums, int left, cv::Size block) {
  const auto mean = [&](Quantity quantity) {
    const unsigned* first = columnSums.ptr<unsigned>(quantity) + left;
    return static_cast<double>(std::accumulate(first, first + block.width, std::int64_t{0})) /
           block.area();
  };
  return {mean(kGrey), mean(kMasked) / 255, mean(kBlack) / 255, mean(kDark) / 255};
}

// Towards the target grey of the block's class, but never upwards.
double ClassGain(double mean, const EchoBoostPresets& presets, GreyBounds bounds) {
  const double span = bounds.high - bounds.low;
  const bool isTissue = mean >= bounds.high - span * presets.calTissueRate;
  const bool isCavity = !isTissue && mean < bounds.low + span * presets.calNoiseRate;

  double gain = isTissue && presets.tissue.on ? presets.TgtTisIntensity - mean : 0;
  const double tissueLimit = kTissueLimit * presets.tissue.factor;
  gain = std::min(std::max(gain, -tissueLimit), tissueLimit);
  if (isCavity && presets.cavity.on) gain = presets.TgtNsIntensity - mean;
  return std::max(std::min(gain, 0.0), -kCavityLimit * presets.cavity.factor);
}

double CalcBlockGain(const EchoBoostBlock& block, double depthWeight,
                     const EchoBoostPresets& presets, GreyBounds bounds) {
  const double low = block.black + block.dark;
  // Only a rule that is on reads the high bound, which may otherwise be NaN.
  const double suppression =
      presets.uhss.on ? presets.uhss.factor * kHighSuppression * (255 - bounds.high) * (1 - low)
                      : 0;
  const double lift = presets.uler.Weight() * presets.defultLB * low +
                      presets.ube.Weight() * (kBlackBoost * block.black + kDarkBoost * block.dark);
  return ClassGain(block.grey, presets, bounds) * depthWeight - suppression +
         (block.masked > 0.5 ? lift : 0);
}

// -1 when no threshold parts the greys.
int CalcMaskThreshold(const cv::Mat1b& src) {
  const auto variances = BetweenClassVariances(CountGreys(src));
  const auto* best = std::ranges::max_element(variances);
  return *best > 0 ? static_cast<int>(best - variances.begin()) : -1;
}

}  // namespace

void FindEchoMask(const cv::Mat1b& src, cv::Mat1b& mask) {
  const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, {9, 2});
  cv::compare(src, CalcMaskThreshold(src), mask, cv::CMP_GT);
  cv::morphologyEx(mask, mask, cv::MORPH_OPEN, element);
  cv::dilate(mask, mask, element);
}

void ComputeBlockGains(const cv::Mat1b& src, const cv::Mat1b& mask, const EchoBoostPresets& presets,
                       GreyBounds bounds, cv::Mat1d& gains) {
  const cv::Size block = presets.block;
  gains.create(src.rows / block.height, src.cols / block.width);
  cv::Mat1i columnSums(kQuantities, src.cols);
  for (int row = 0; row < gains.rows; ++row) {
    const int top = row * block.height;
    columnSums = 0;
    for (int y = top; y < top + block.height; ++y) {
      AddToColumns(src[y], mask[y], columnSums.ptr<unsigned>(), src.cols);
    }
    // Depth is measured against the frame's width, not its height; presets are tuned to that.
    const double depthWeight = (presets.calDeltaI - 1) / src.cols * top + 1;
    for (int column = 0; column < gains.cols; ++column) {
      gains(row, column) = CalcBlockGain(CalcBlockStats(columnSums, column * block.width, block),
                                         depthWeight, presets, bounds);
    }
  }
}

}  // namespace qef
