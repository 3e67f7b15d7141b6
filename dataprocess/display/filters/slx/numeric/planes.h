// Element-wise operations on the physical planes and the maps made from them.
#pragma once

#include <string_view>

#include <opencv2/core.hpp>

namespace qef::slx {

// Replaces every value of `image` by `change` of it and of the other images' values at that place.
template <typename T, typename Change, typename... Others>
void Update(cv::Mat_<T> image, Change change, const Others&... others) {
  const auto updateRow = [change, cols = image.cols](T* row, const auto*... otherRows) {
    for (int x = 0; x < cols; ++x) row[x] = change(row[x], otherRows[x]...);
  };
  for (int y = 0; y < image.rows; ++y) updateRow(image[y], others[y]...);
}

struct Limits {
  double lower = 0;
  double upper = 0;

  double Width() const { return upper - lower; }
  double LargerMagnitude() const;
  double SmallerMagnitude() const;
  // Whether the width is no more than rounding errors give a constant image.
  bool IsFlat() const;
};

// The size of a work image. Refuses an empty one, and one that would exhaust the memory.
cv::Size WorkSize(std::string_view name, double cols, double rows);

// The smallest and largest value, NaN left out; zeros if there is none.
Limits Extremes(const cv::Mat1d& image);

// Whether every value is finite.
bool IsFinite(const cv::Mat1d& image);
bool IsFinite(const cv::Mat1f& image);

// The largest magnitude of the image's values: infinite if one of them is NaN or infinite.
float LargestMagnitude(const cv::Mat1f& image);

// Values below `threshold` become 0.
void Floor(cv::Mat1d image, double threshold);

// Cuts at the upper limit and then at the lower, which wins if they cross. NaN stays.
void Clamp(cv::Mat1d image, Limits limits);

// Unlike cv::pow, it keeps 0 at exactly 0.
void Power(cv::Mat1d image, double exponent);

void ZeroNaNs(cv::Mat1d image);

// Maps the image's extremes to the two bounds, the minimum to the smaller one. NaN and a constant
// image become the smaller bound.
void Stretch(cv::Mat1d image, Limits bounds);

// Rounds and saturates; NaN becomes 0.
cv::Mat1b ToGrey(const cv::Mat1d& image);

}  // namespace qef::slx
