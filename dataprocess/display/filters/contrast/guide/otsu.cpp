/*
 * Splits the greys of an image into eleven classes by ten thresholds. The range of greys present
 * is stretched to 0 .. 255, cumulative sums make the variance of a trial cheap to compute, and a
 * simplex search minimises its negative. The result is mapped back to the image's own range. An
 * image with too few greys skips the search.
 */
#include "contrast/guide/otsu.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "common/histogram.h"
#include "common/saturate.h"
#include "contrast/guide/simplex.h"

namespace qef {
namespace {

constexpr int kGreys = 256;
constexpr int kWhite = kGreys - 1;

// Sums over the stretched greys up to and including each one.
struct CumulativeMoments {
  std::array<double, kGreys> probability;
  std::array<double, kGreys> moment;  // of the grey + 1
};

std::vector<int> GreysPresent(const GreyHistogram& counts) {
  std::vector<int> greys;
  for (int grey = 0; grey < kGreys; ++grey) {
    if (counts[grey] != 0) greys.push_back(grey);
  }
  return greys;
}

// Needs highest > lowest, which having more than ten greys ensures. With greys of 50 .. 150, a
// grey of 70 becomes 0.2 * 255 = 51.
CumulativeMoments StretchedMoments(const GreyHistogram& counts, int lowest, int highest,
                                   double pixels) {
  GreyHistogram stretched{};
  for (int grey = lowest; grey <= highest; ++grey) {
    const float fraction = static_cast<float>(grey - lowest) / static_cast<float>(highest - lowest);
    stretched[RoundTo<std::uint8_t>(fraction * kWhite)] += counts[grey];
  }
  CumulativeMoments sums{};
  double probability = 0;
  double moment = 0;
  for (int grey = 0; grey < kGreys; ++grey) {
    const double share = stretched[grey] / pixels;
    sums.probability[grey] = probability += share;
    // Counting the greys from 1 shifts the class means and the overall mean alike, so the variance
    // stays the same.
    sums.moment[grey] = moment += (grey + 1) * share;
  }
  return sums;
}

// Minus the variance between the classes; infinite if the thresholds do not ascend strictly inside
// the grey range, or leave a class empty.
double otsuObjective(const CumulativeMoments& sums, const SimplexPoint& thresholds) {
  constexpr double kUnusable = std::numeric_limits<double>::infinity();
  double variance = 0;
  int lastEnd = 0;
  for (int k = 0; k <= kOtsuThresholdCount; ++k) {
    // Rounding gives nearby points the same value, so the objective is piecewise constant.
    const int end = k < kOtsuThresholdCount ? RoundTo<std::uint8_t>(thresholds[k]) : kWhite;
    // As lastEnd starts at 0 and the last class ends at 255, usable thresholds lie in 1 .. 254.
    if (end <= lastEnd) return kUnusable;
    const double weight = sums.probability[end] - (k > 0 ? sums.probability[lastEnd] : 0);
    const double moment = sums.moment[end] - (k > 0 ? sums.moment[lastEnd] : 0);
    // The last cumulative moment is the overall mean. An empty class divides 0 by 0, and the NaN
    // carries through the variance to the final check, which turns it into infinity.
    const double deviation = moment / weight - sums.moment.back();
    variance += weight * (deviation * deviation);
    lastEnd = end;
  }
  return std::isfinite(variance) ? -variance : kUnusable;
}

// Takes at most ten greys. From 0 and 3 it makes 0 .. 9: free greys are added from 1 upwards, then
// all are sorted.
OtsuThresholds FilledUp(std::vector<int> greys) {
  for (int grey = 1; greys.size() < kOtsuThresholdCount; ++grey) {
    if (std::find(greys.begin(), greys.end(), grey) == greys.end()) greys.push_back(grey);
  }
  std::sort(greys.begin(), greys.end());
  OtsuThresholds thresholds{};
  std::copy(greys.begin(), greys.end(), thresholds.begin());
  return thresholds;
}

}  // namespace

OtsuThresholds multiLevelOtsu(const cv::Mat1b& image) {
  const GreyHistogram counts = CountGreys(image);
  const std::vector<int> greys = GreysPresent(counts);
  if (greys.size() <= kOtsuThresholdCount) return FilledUp(greys);

  const int lowest = greys.front();
  const int highest = greys.back();
  const CumulativeMoments sums = StretchedMoments(counts, lowest, highest, image.size().area());
  SimplexPoint evenlySpaced;
  for (int k = 0; k < kOtsuThresholdCount; ++k) {
    // The start runs from 255 / 11 = 23.2 to 231.8.
    evenlySpaced[k] = (k + 1.0) * kWhite / (kOtsuThresholdCount + 1);
  }
  const SimplexVertex best = nelderMeadMinimize(
      [&](const SimplexPoint& point) { return otsuObjective(sums, point); }, evenlySpaced);

  // A search that found no usable point returns its start, which is mapped back unrounded.
  OtsuThresholds thresholds{};
  for (int k = 0; k < kOtsuThresholdCount; ++k) {
    const double stretched = std::isfinite(best.value) ? std::round(best.point[k]) : best.point[k];
    // Undoes the stretching: with greys of 50 .. 150, 51 becomes 51 / 255 * 100 + 50 = 70.
    thresholds[k] = RoundTo<std::uint8_t>(stretched / kWhite * (highest - lowest) + lowest);
  }
  return thresholds;
}

}  // namespace qef
