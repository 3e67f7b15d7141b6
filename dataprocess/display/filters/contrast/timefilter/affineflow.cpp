#include "contrast/timefilter/affineflow.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/hotkernel.h"
#include "contrast/timefilter/motion.h"

namespace qef {
namespace {

constexpr int kMargin = 2;  // pixels of each level that the fit leaves out
constexpr int kUnknowns = 6;

// With the gradient (gy, gx), a pixel's equation is u . d = gt, where u = (r gy, c gy, r gx, c gx,
// gy, gx) at row r and column c, and d is the motion's departure from the identity.
struct NormalEquations {
  cv::Matx66d matrix;
  cv::Vec6d rightSide;
};

// Within a row r is constant, which leaves the four terms (c gy, c gx, gy, gx) and gt.
using RowTerms = cv::Vec<double, 5>;
using RowProducts = cv::Matx<double, 5, 5>;

float Binomial(float before, float centre, float after) {
  return 0.5f * centre + 0.25f * (before + after);
}

// `smoothed` has room for a zero on either side of the row.
QEF_HOT_KERNEL void ReduceRow(const float* above, const float* centre, const float* below,
                              float* smoothed, float* reduced, int width) noexcept {
  for (int x = 0; x < width; ++x) smoothed[x + 1] = Binomial(above[x], centre[x], below[x]);
  for (int x = 0; x < (width + 1) / 2; ++x) {
    reduced[x] = Binomial(smoothed[2 * x], smoothed[2 * x + 1], smoothed[2 * x + 2]);
  }
}

// Smooths with [1 2 1] / 4 against a black border and keeps the even rows and columns.
void Reduce(const cv::Mat1f& image, cv::Mat1f& reduced) {
  reduced.create((image.rows + 1) / 2, (image.cols + 1) / 2);
  const std::vector<float> black(image.cols);
  std::vector<float> smoothed(image.cols + 2);
  const auto row = [&](int y) { return y >= 0 && y < image.rows ? image[y] : black.data(); };
  for (int y = 0; y < reduced.rows; ++y) {
    ReduceRow(row(2 * y - 1), row(2 * y), row(2 * y + 1), smoothed.data(), reduced[y], image.cols);
  }
}

void BuildPyramid(const cv::Mat1f& image, int topLevel, std::vector<cv::Mat1f>& pyramid) {
  if (std::ssize(pyramid) <= topLevel) pyramid.resize(topLevel + 1);
  pyramid[0] = image;
  for (int level = 1; level <= topLevel; ++level) Reduce(pyramid[level - 1], pyramid[level]);
}

// The levels above these have no pixel inside their margins.
int UsefulLevels(cv::Size size) {
  int levels = 0;
  for (int side = std::min(size.width, size.height); side > 2 * kMargin; side = (side + 1) / 2) {
    ++levels;
  }
  return levels;
}

// The pixels of a level that were sampled inside `roi` and lie inside its margins.
cv::Rect FittedRegion(cv::Rect roi, int level, cv::Size levelSize) {
  const auto reduced = [=](int position) { return ((position - 1) >> level) + 1; };
  const cv::Rect sampled(cv::Point(reduced(roi.x), reduced(roi.y)),
                         cv::Point(reduced(roi.br().x), reduced(roi.br().y)));
  return sampled &
         cv::Rect(kMargin, kMargin, levelSize.width - 2 * kMargin, levelSize.height - 2 * kMargin);
}

// The sums of the terms' products over a row. The derivatives are taken on 2 x 2 pixels: gy and gx
// of the two images' mean, gt as their difference, all three halved.
RowProducts SumRow(const cv::Mat1f& reference, const cv::Mat1f& current, int row,
                   cv::Range columns) {
  const float* referenceTop = reference[row];
  const float* referenceBottom = reference[row + 1];
  const float* currentTop = current[row];
  const float* currentBottom = current[row + 1];
  const auto top = [&](int c) { return referenceTop[c] + currentTop[c]; };
  const auto bottom = [&](int c) { return referenceBottom[c] + currentBottom[c]; };
  const auto change = [&](int c) {
    return (referenceTop[c] - currentTop[c]) + (referenceBottom[c] - currentBottom[c]);
  };

  RowProducts sums;
  for (int c = columns.start; c < columns.end; ++c) {
    const double gy = 0.125f * ((bottom(c) - top(c)) + (bottom(c + 1) - top(c + 1)));
    const double gx = 0.125f * ((top(c + 1) - top(c)) + (bottom(c + 1) - bottom(c)));
    const double gt = 0.125f * (change(c) + change(c + 1));
    const RowTerms terms(c * gy, c * gx, gy, gx, gt);
    for (int i = 0; i < RowTerms::channels - 1; ++i) {
      for (int j = i; j < RowTerms::channels; ++j) sums(i, j) += terms[i] * terms[j];
    }
  }
  return sums;
}

void AddRow(const RowProducts& sums, double row, NormalEquations& equations) {
  constexpr int kTerm[kUnknowns] = {2, 0, 3, 1, 2, 3};
  constexpr int kChange = 4;
  const double factor[kUnknowns] = {row, 1, row, 1, 1, 1};
  for (int i = 0; i < kUnknowns; ++i) {
    for (int j = 0; j < kUnknowns; ++j) {
      const auto [first, second] = std::minmax(kTerm[i], kTerm[j]);
      equations.matrix(i, j) += factor[i] * factor[j] * sums(first, second);
    }
    equations.rightSide[i] += factor[i] * sums(kTerm[i], kChange);
  }
}

// Scaled to a unit diagonal first, so that the test for singularity is free of size and contrast.
std::optional<cv::Vec6d> Solve(const NormalEquations& equations) {
  cv::Matx66d scale;
  for (int i = 0; i < kUnknowns; ++i) {
    if (!(equations.matrix(i, i) > 0)) return std::nullopt;
    scale(i, i) = 1 / std::sqrt(equations.matrix(i, i));
  }
  cv::Vec6d scaled;
  if (!cv::solve(scale * equations.matrix * scale, scale * equations.rightSide, scaled)) {
    return std::nullopt;
  }
  return scale * scaled;
}

// The motion between two images of one level, with its shift in pixels of the frame.
std::optional<cv::Matx33f> AffineSolveNormal(const cv::Mat1f& reference, const cv::Mat1f& current,
                                             cv::Rect roi, int level) {
  const cv::Rect region = FittedRegion(roi, level, current.size());
  NormalEquations equations;
  for (int row = region.y; row < region.br().y; ++row) {
    AddRow(SumRow(reference, current, row, {region.x, region.br().x}), row, equations);
  }
  const std::optional<cv::Vec6d> departure = Solve(equations);
  if (!departure) return std::nullopt;
  const cv::Vec6d& d = *departure;
  return cv::Matx33d(1 + d[0], d[1], std::ldexp(d[4], level),  //
                     d[2], 1 + d[3], std::ldexp(d[5], level),  //
                     0, 0, 1);
}

}  // namespace

cv::Matx33f AffineEstimate(const cv::Mat1f& reference, const cv::Mat1f& current, cv::Rect roi,
                           int levels, AffineWorkImages& work) {
  const int topLevel = std::min(levels, UsefulLevels(current.size())) - 1;
  cv::Matx33f motion = cv::Matx33f::eye();
  if (topLevel < 0) return motion;

  BuildPyramid(current, topLevel, work.currentPyramid);
  BuildPyramid(reference, topLevel, work.referencePyramid);
  for (int level = topLevel; level >= 0; --level) {
    const std::optional<cv::Matx33f> increment =
        AffineSolveNormal(work.referencePyramid[level], work.currentPyramid[level], roi, level);
    if (!increment || !IsFinite(motion * *increment)) continue;
    motion = motion * *increment;
    if (level > 0) {
      Warp(reference, motion, work.warped);
      BuildPyramid(work.warped, level - 1, work.referencePyramid);
    }
  }
  return motion;
}

}  // namespace qef
