/*
 * Both functions choose a level from the between-class variances of the grey histogram, but differ
 * in the pixels counted and in how ties are settled.
 */
#include "slxmeasure/otsu.h"

#include <algorithm>

#include "common/histogram.h"

namespace qef {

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
  // If all 256 variances were 0, they would tie at a mean of 127; the test on best keeps the level
  // at 0.
  for (int level = 0; level < 256 && best > 0; ++level) {
    if (variances[level] != best) continue;
    sum += level;
    ++count;
  }
  // Rounded down: ties at 10, 11 and 13 give 34 / 3 = 11.
  const int level = count > 0 ? sum / count : 0;
  return image > level;
}

}  // namespace qef
