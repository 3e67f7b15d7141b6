#include "slxmeasure/otsu.h"

#include <algorithm>
#include <array>

#include "common/histogram.h"

namespace qef {
namespace {

// For each level, the variance between the greys up to it and those above, but for a constant
// factor; 0 where a class is empty.
std::array<double, 256> BetweenClassVariances(const GreyHistogram& counts) {
  double count = 0;
  double sum = 0;
  for (int grey = 0; grey < 256; ++grey) {
    count += counts[grey];
    sum += static_cast<double>(counts[grey]) * grey;
  }
  std::array<double, 256> variances{};
  double lowerCount = 0;
  double lowerSum = 0;
  for (int level = 0; level < 256; ++level) {
    lowerCount += counts[level];
    lowerSum += static_cast<double>(counts[level]) * level;
    const double upperCount = count - lowerCount;
    if (lowerCount == 0 || upperCount == 0) continue;
    const double distance = lowerSum / lowerCount - (sum - lowerSum) / upperCount;
    variances[level] = lowerCount * upperCount * distance * distance;
  }
  return variances;
}

}  // namespace

int OtsuThreshold(const cv::Mat1b& image) {
  GreyHistogram counts = CountGreys(image);
  counts[255] = 0;
  const auto variances = BetweenClassVariances(counts);
  return static_cast<int>(std::ranges::max_element(variances) - variances.begin());
}

cv::Mat1b binarizeOtsu(const cv::Mat1b& image) {
  const auto variances = BetweenClassVariances(CountGreys(image));
  const double best = *std::ranges::max_element(variances);
  int sum = 0;
  int count = 0;
  for (int level = 0; level < 256 && best > 0; ++level) {
    if (variances[level] != best) continue;
    sum += level;
    ++count;
  }
  const int level = count > 0 ? sum / count : 0;
  return image > level;
}

}  // namespace qef
