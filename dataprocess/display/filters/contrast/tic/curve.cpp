/*
 * Holds the signal steps of the curve analysis: decimation, smoothing, the baseline estimate and
 * the search for the bolus. The filters return as many values as they get and shorten or pad their
 * windows at the ends. TicTrim expects values whose baseline has been taken off, since it measures
 * them against fractions of the peak.
 */
#include "contrast/tic/curve.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace qef {
namespace {

constexpr std::size_t kBaselineSamples = 15;
constexpr double kMinBaselineSum = 1e-5;
constexpr double kLowestPeak = -10;

constexpr int kTrimWindow = 10;  // samples
constexpr int kTrimStep = 5;
constexpr double kWashInFraction = 0.1;
constexpr double kWashOutFraction = 0.25;

double Sum(std::span<const double> values) {
  return std::accumulate(values.begin(), values.end(), 0.0);
}

double Mean(std::span<const double> values) {
  return Sum(values) / static_cast<double>(values.size());
}

std::span<const double> Around(std::span<const double> values, std::size_t centre,
                               std::size_t reach) {
  // Subtracting the smaller of the two keeps the unsigned index from wrapping. Of ten values,
  // centre 1 and reach 3 give the five values 0 .. 4.
  const std::size_t first = centre - std::min(centre, reach);
  return values.subspan(first, std::min(centre + reach + 1, values.size()) - first);
}

// Limits a window to 1 .. the number of values.
std::size_t Fitting(int window, std::span<const double> values) {
  return std::min<std::size_t>(std::max(window, 1), values.size());
}

int PeakIndex(std::span<const double> values) {
  int peak = 0;
  double highest = kLowestPeak;
  for (int i = 0; i < std::ssize(values); ++i) {
    // The first of equal peaks wins, and a NaN never does. If nothing exceeds the lower limit, the
    // index stays 0.
    if (values[i] > highest) {
      highest = values[i];
      peak = i;
    }
  }
  return peak;
}

}  // namespace

TicCurve TicDecimate(const TicSamples& samples, int window, int step) {
  TicCurve curve;
  // Needs a window and a step of at least 1. A window of 4 and a step of 3 end their blocks at
  // samples 3, 6, 9 and so on; each mean takes the time of its block's last sample.
  for (std::size_t last = window - 1; last < samples.times.size(); last += step) {
    const auto block = samples.values.first(last + 1).last(window);
    curve.times.push_back(samples.times[last]);
    curve.values.push_back(std::accumulate(block.rbegin(), block.rend(), 0.0) / window);
  }
  return curve;
}

std::vector<double> TicMovingAverage(std::span<const double> values, int window) {
  // An even window acts like the odd one below it: 4 gives a reach of 1, so three values. Near the
  // ends the mean is over the values that exist.
  const std::size_t reach = (Fitting(window, values) - 1) / 2;
  std::vector<double> means(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) means[i] = Mean(Around(values, i, reach));
  return means;
}

std::vector<double> TicMedianFilter(std::span<const double> values, int window) {
  // A plain < on NaN would break the strict ordering that nth_element requires.
  const auto nanLast = [](double a, double b) { return std::isnan(b) ? !std::isnan(a) : a < b; };
  const std::size_t length = Fitting(window, values);
  std::vector<double> medians(values.size());
  std::vector<double> buffer;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto present = Around(values, i, length / 2);
    buffer.assign(present.begin(), present.end());
    // Near the ends this pads with zeros: 4, 5, 6 in a window of 5 become 0, 0, 4, 5, 6, whose
    // median is 4. For an even window it drops the surplus last value instead.
    buffer.resize(length);
    const auto middle = buffer.begin() + std::ssize(buffer) / 2;
    std::nth_element(buffer.begin(), middle, buffer.end(), nanLast);
    medians[i] = *middle;
  }
  return medians;
}

double TicBaseline(std::span<const double> values) {
  const std::size_t count = std::min(values.size(), kBaselineSamples);
  // Taking the lower of the two ends keeps a bolus that reaches into one of them from raising the
  // baseline. Sums of 150 and 300 over 15 samples give 10. The values must not be empty.
  const double lower = std::min(Sum(values.first(count)), Sum(values.last(count)));
  return std::max(kMinBaselineSum, lower) / static_cast<double>(count);
}

TicBolus TicTrim(std::span<const double> values) {
  const int count = static_cast<int>(values.size());
  TicBolus bolus{.start = 0, .peak = PeakIndex(values), .end = count - 1};
  const auto belowFraction = [&](int first, double fraction) {
    // A window that leaves the curve ends the trimming, so fewer than 10 values are not trimmed at
    // all.
    if (first < 0 || first + kTrimWindow > count) return false;
    // The negation makes a mean of NaN count as below.
    return !(Mean(values.subspan(first, kTrimWindow)) >= fraction * values[bolus.peak]);
  };
  // With a peak of 100 at sample 30, the start moves on by 5 while the mean of the next 10 values
  // is below 10. It stops at 25 at the latest, so it stays before the peak.
  while (bolus.start + kTrimStep < bolus.peak && belowFraction(bolus.start, kWashInFraction)) {
    bolus.start += kTrimStep;
  }
  // The window here is the last 10 values up to the end, and the end stays after the peak in the
  // same way.
  while (bolus.end - kTrimStep > bolus.peak &&
         belowFraction(bolus.end + 1 - kTrimWindow, kWashOutFraction)) {
    bolus.end -= kTrimStep;
  }
  return bolus;
}

}  // namespace qef
