/*
 * Scans and rewrites whole images row by row. The scans for extremes, finiteness and magnitude
 * hand each row to a small kernel. The rewrites pass a lambda to Update and change the caller's
 * pixels in place, because a cv::Mat passed by value still shares its data. Stretch needs both: it
 * takes the extremes first, then maps each pixel with them.
 */
#include "slx/numeric/planes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "common/checks.h"
#include "common/hotkernel.h"
#include "common/saturate.h"

namespace qef::slx {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Widens each column's extremes by one row. A comparison with NaN is false, which skips it.
QEF_HOT_KERNEL void WidenExtremes(const double* row, double* lowest, double* highest,
                                  int count) noexcept {
  for (int x = 0; x < count; ++x) {
    const double value = row[x];
    // The running extreme must stay the first argument: std::min and std::max return the first
    // when the comparison is false, so swapping them would let NaN in.
    lowest[x] = std::min(lowest[x], value);
    highest[x] = std::max(highest[x], value);
  }
}

// Whether a row holds a value that is not finite: infinity and NaN have every exponent bit set.
template <typename Bits, typename Real>
bool HoldsNonFiniteOf(const Real* row, int count, Bits exponent) noexcept {
  Bits found = 0;
  for (int x = 0; x < count; ++x) {
    // ORs the matches together instead of leaving the loop early; AllRowsFinite stops between
    // rows. As a float, 1.0 is 0x3F800000, which lacks an exponent bit and so doesn't match.
    found |= static_cast<Bits>((std::bit_cast<Bits>(row[x]) & exponent) == exponent);
  }
  return found != 0;
}

QEF_HOT_KERNEL bool HoldsNonFinite(const double* row, int count) noexcept {
  return HoldsNonFiniteOf(row, count, std::uint64_t{0x7FF0000000000000});
}

QEF_HOT_KERNEL bool HoldsNonFinite(const float* row, int count) noexcept {
  return HoldsNonFiniteOf(row, count, std::uint32_t{0x7F800000});
}

// The largest magnitude's bits: those of a float's magnitude order as its values do, and NaN's
// above infinity's.
QEF_HOT_KERNEL std::uint32_t LargestMagnitudeBits(const float* row, int count,
                                                  std::uint32_t largest) noexcept {
  constexpr std::uint32_t kMagnitude = 0x7FFFFFFF;
  for (int x = 0; x < count; ++x) {
    // Clearing the sign bit makes -2.0 (0xC0000000) count as 2.0 (0x40000000).
    largest = std::max(largest, std::bit_cast<std::uint32_t>(row[x]) & kMagnitude);
  }
  return largest;
}

template <typename T>
bool AllRowsFinite(const cv::Mat_<T>& image) {
  for (int y = 0; y < image.rows; ++y) {
    if (HoldsNonFinite(image[y], image.cols)) return false;
  }
  return true;
}

}  // namespace

double Limits::LargerMagnitude() const { return std::max(std::abs(lower), std::abs(upper)); }

double Limits::SmallerMagnitude() const { return std::min(std::abs(lower), std::abs(upper)); }

bool Limits::IsFlat() const {
  constexpr double kRelativeNoise = 1e-13;
  // The negated comparison also makes NaN, crossed and infinitely wide limits flat. At a magnitude
  // of 1000 a width up to 1e-10 is flat; below about 0.002 the epsilon takes over.
  return !(Width() >
           std::max(kRelativeNoise * LargerMagnitude(), std::numeric_limits<double>::epsilon()));
}

cv::Size WorkSize(std::string_view name, double cols, double rows) {
  constexpr int kMaxPixels = 1 << 26;  // 512 MB of doubles
  // The product is taken in doubles, so it can't overflow an int, and NaN fails the test. The
  // casts below drop fractions: 99.7 rows become 99.
  if (!(cols >= 1 && rows >= 1 && cols * rows <= kMaxPixels)) {
    Refuse(name, " is ", cols, " x ", rows, "; it must have 1 .. ", kMaxPixels, " pixels");
  }
  return {static_cast<int>(cols), static_cast<int>(rows)};
}

Limits Extremes(const cv::Mat1d& image) {
  if (image.empty()) return {};
  std::vector<double> lowest(image.cols, kInfinity);
  std::vector<double> highest(image.cols, -kInfinity);
  for (int y = 0; y < image.rows; ++y) {
    WidenExtremes(image[y], lowest.data(), highest.data(), image.cols);
  }
  const Limits found{*std::min_element(lowest.begin(), lowest.end()),
                     *std::max_element(highest.begin(), highest.end())};
  // Without a single number the limits are still +infinity and -infinity, which fail this test.
  return found.lower <= found.upper ? found : Limits{};
}

bool IsFinite(const cv::Mat1d& image) { return AllRowsFinite(image); }

bool IsFinite(const cv::Mat1f& image) { return AllRowsFinite(image); }

float LargestMagnitude(const cv::Mat1f& image) {
  constexpr auto kInfinityBits =
      std::bit_cast<std::uint32_t>(std::numeric_limits<float>::infinity());
  std::uint32_t largest = 0;
  for (int y = 0; y < image.rows; ++y) {
    largest = LargestMagnitudeBits(image[y], image.cols, largest);
  }
  // NaN's bits lie above infinity's, so the cap reports it as infinity. An empty image gives 0.
  return std::bit_cast<float>(std::min(largest, kInfinityBits));
}

void Floor(cv::Mat1d image, double threshold) {
  // NaN compares false and stays.
  Update(image, [=](double value) { return value < threshold ? 0 : value; });
}

void Clamp(cv::Mat1d image, Limits limits) {
  Update(image,
         [=](double value) { return std::max(std::min(value, limits.upper), limits.lower); });
}

void Power(cv::Mat1d image, double exponent) {
  // This is 0 only for a positive exponent: exponent 0 gives 1, a negative one infinity. Negative
  // values with a fractional exponent become NaN.
  const double ofZero = std::pow(0.0, exponent);  // most of a plane is background
  Update(image, [=](double value) { return value == 0 ? ofZero : std::pow(value, exponent); });
}

void ZeroNaNs(cv::Mat1d image) {
  Update(image, [](double value) { return std::isnan(value) ? 0 : value; });
}

void Stretch(cv::Mat1d image, Limits bounds) {
  const Limits range = Extremes(image);
  const double lowest = std::min(bounds.lower, bounds.upper);
  // A gain of 0 avoids dividing by a vanishing width. With extremes 2 and 6 and bounds 0 and 255
  // the gain is 63.75, so 4 becomes 127.5.
  const double gain = range.IsFlat() ? 0 : std::abs(bounds.Width()) / range.Width();
  Update(image, [=](double value) {
    const double rise = (value - range.lower) * gain;
    return lowest + (rise > 0 ? rise : 0);
  });
}

cv::Mat1b ToGrey(const cv::Mat1d& image) {
  cv::Mat1b grey(image.size());
  // The new image's pixels are uninitialised, so the lambda ignores its first argument.
  Update(
      grey, [](uchar, double value) { return RoundToGrey(value); }, image);
  return grey;
}

}  // namespace qef::slx
