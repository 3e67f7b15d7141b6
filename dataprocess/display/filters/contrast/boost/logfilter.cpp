#include "contrast/boost/logfilter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "common/checks.h"
#include "common/hotkernel.h"
#include "common/saturate.h"

namespace qef {
namespace {

constexpr int kTopLevel = std::tuple_size_v<CbiLogTable> - 1;
constexpr int kWhite = 255;

// A level is two digits of 10 bits.
constexpr int kDigitBits = 10;
constexpr int kDigits = 1 << kDigitBits;

// Grey g covers the levels above entry g, up to and including entry g + 1.
using Breakpoints = std::array<int, kWhite + 1>;

constexpr double kLargestFloat = std::numeric_limits<float>::max();

// The amplification of `gainDb`, before it is narrowed to float.
double LinearGain(float gainDb) { return std::pow(10.0, gainDb / 20.0); }

// NaN gives the top level.
int LevelOf(float value) {
  const float limited = value < kTopLevel ? value : kTopLevel;
  return static_cast<int>(limited > 0 ? limited : 0);
}

QEF_HOT_KERNEL void MagnitudeRow(float* intensity, int width) noexcept {
  for (int x = 0; x < width; ++x) {
    intensity[x] = std::isnan(intensity[x]) ? 0 : std::abs(intensity[x]);
  }
}

QEF_HOT_KERNEL void LevelRow(const float* magnitude, float gain, float lowCut, int* levels,
                             int width) noexcept {
  for (int x = 0; x < width; ++x) levels[x] = LevelOf(magnitude[x] * gain - gain * lowCut);
}

QEF_HOT_KERNEL void CutRow(const float* magnitude, float lowCut, std::uint8_t* out,
                           int width) noexcept {
  for (int x = 0; x < width; ++x) out[x] = magnitude[x] < lowCut ? 0 : out[x];
}

void TakeMagnitudes(cv::Mat1f intensity) {
  for (int y = 0; y < intensity.rows; ++y) MagnitudeRow(intensity[y], intensity.cols);
}

// Counts the pixels by `binOf` their level and returns the bin that holds the one of `rank`.
template <typename BinOf>
int BinAtRank(const cv::Mat1f& magnitudes, int rank, BinOf binOf) {
  constexpr int kLanes = 4;  // so that a run of equal bins does not wait on one counter
  std::array<std::array<int, kLanes>, kDigits> counts{};
  std::vector<int> bins(magnitudes.cols);
  for (int y = 0; y < magnitudes.rows; ++y) {
    LevelRow(magnitudes[y], 1, 0, bins.data(), magnitudes.cols);
    for (int& bin : bins) bin = binOf(bin);
    for (std::size_t x = 0; x < bins.size(); ++x) ++counts[bins[x]][x % kLanes];
  }
  for (int bin = 0;; ++bin) {
    for (const int count : counts[bin]) rank -= count;
    if (rank < 0) return bin;
  }
}

// Selects one digit after the other. Clamping keeps the order, and with it the rank.
int PercentileLevel(const cv::Mat1f& magnitudes, float percentile) {
  const int pixels = magnitudes.size().area();
  const int rank = std::min(TruncateTo<int>(pixels * percentile), pixels - 1);
  const int first =
      kDigits * BinAtRank(magnitudes, rank, [](int level) { return level >> kDigitBits; });
  return first + BinAtRank(magnitudes, rank,
                           [=](int level) { return std::clamp(level - first, 0, kDigits - 1); });
}

// The inverse of grey = 255 * ln(1 + curvature * (level - base) / span) / ln(1 + curvature).
Breakpoints LogBreakpoints(int base, int upper, float curvature) {
  const double span = std::max(static_cast<double>(upper) - base, 0.0);
  const bool curved = curvature > 0 && span > 0;
  const auto curvaturePerLevel = static_cast<float>(1 / span * curvature);
  const auto greysPerNeper = static_cast<float>(kWhite / std::log(1.0 + curvature));
  Breakpoints breakpoints{};
  for (int grey = 0; grey <= kWhite; ++grey) {
    const double rise =
        curved ? (std::exp(grey / greysPerNeper) - 1.0) / curvaturePerLevel : grey * span / kWhite;
    breakpoints[grey] = TruncateTo<int>(rise + base);
  }
  return breakpoints;
}

void FillTable(const Breakpoints& breakpoints, CbiLogTable& table) {
  int next = 0;
  for (int grey = 0; grey <= kWhite; ++grey) {
    const int last = grey < kWhite ? std::min(breakpoints[grey + 1], kTopLevel) : kTopLevel;
    if (last < next) continue;
    std::fill(table.begin() + next, table.begin() + last + 1, static_cast<std::uint8_t>(grey));
    next = last + 1;
  }
}

void MapToGrey(const cv::Mat1f& magnitudes, float gain, float lowCut, const CbiLogTable& table,
               cv::Mat1b out) {
  std::vector<int> levels(magnitudes.cols);
  for (int y = 0; y < magnitudes.rows; ++y) {
    LevelRow(magnitudes[y], gain, lowCut, levels.data(), magnitudes.cols);
    std::transform(levels.begin(), levels.end(), out[y], [&](int level) { return table[level]; });
    CutRow(magnitudes[y], lowCut, out[y], magnitudes.cols);
  }
}

}  // namespace

void CheckLogParams(const CbiLogParams& params, int pixels) {
  if (!(pixels * params.percentile > -1)) AtLeast("percentile", params.percentile, 0);
  AtMost("curvature", params.curvature, std::numeric_limits<float>::max());
  Finite("lowCut", params.lowCut);
  // An infinite gain would turn the products of 0 into NaN, which show white.
  if (!(LinearGain(Finite("gainDb", params.gainDb)) <= kLargestFloat)) {
    Refuse("gainDb is ", params.gainDb, "; it must be at most ", 20 * std::log10(kLargestFloat),
           ", so that its gain is a float");
  }
}

void CbiLogFilterFrame(CbiLogTable& table, cv::Mat1f intensity, cv::Mat1b out,
                       const CbiLogParams& params) {
  if (intensity.empty()) return;
  TakeMagnitudes(intensity);
  const int percentile = PercentileLevel(intensity, params.percentile);
  const int upper = std::clamp(params.minUpperLevel, percentile, kTopLevel);
  FillTable(LogBreakpoints(params.baseLevel, upper, params.curvature), table);
  const auto gain = static_cast<float>(LinearGain(params.gainDb));
  MapToGrey(intensity, gain, params.lowCut, table, out);
}

}  // namespace qef
