/*
 * Measures edges and ridges on a copy of the frame reduced to a third, then brings them back to
 * full size. The median goes into a float image, which is resampled into the inner part of
 * `reduced`; derivatives of that give the small edge and ridge images, and the enlarged ridges are
 * multiplied by the source and averaged. The steps pass their results through the shared buffers,
 * so each relies on the one before it.
 */
#include "tissue/edge/edgemask.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "common/cubic.h"
#include "common/hotkernel.h"

namespace qef {
namespace {

constexpr int kReduction = 3;

constexpr std::array<float, 5> kSmooth{1, 4, 6, 4, 1};
constexpr std::array<float, 5> kSlope{-1, -2, 0, 2, 1};
// The negated second derivative: 0 0 10 0 0 gives 20, so a bright line is positive, a dark one
// negative and a flat area 0.
constexpr std::array<float, 5> kBend{-1, 0, 2, 0, -1};

cv::Rect InsideRim(cv::Size size) { return {1, 1, size.width - 2, size.height - 2}; }

struct CubicTaps {
  std::array<int, 4> index;
  std::array<float, 4> weight;
};

CubicTaps CatmullRom(int pixel, int srcLength, int dstLength) {
  // Reducing 9 pixels to 3 puts pixel 1 at 1.5 * 3 - 0.5 = 4, the centre of the middle block.
  const double position = (pixel + 0.5) * srcLength / dstLength - 0.5;
  const int before = cvFloor(position);
  CubicTaps taps{};
  for (int tap = 0; tap < 4; ++tap) {
    // Only the index is clamped; the weight keeps the true distance. Enlarging 3 to 9, pixel 0
    // lies at -0.33 and its taps -2 .. 1 read 0, 0, 0 and 1, which replicates the border.
    taps.index[tap] = std::clamp(before + tap - 1, 0, srcLength - 1);
    taps.weight[tap] = static_cast<float>(CubicWeight(position - (before + tap - 1), kCatmullRom));
  }
  return taps;
}

QEF_HOT_KERNEL void BlendRows(const float* rows, std::ptrdiff_t width, CubicTaps taps,
                              float* dst) noexcept {
  for (std::ptrdiff_t x = 0; x < width; ++x) {
    // The tap's row is found by multiplying with the width, so the rows must lie back to back.
    const auto term = [&](int tap) { return rows[taps.index[tap] * width + x] * taps.weight[tap]; };
    dst[x] = term(0) + term(1) + term(2) + term(3);
  }
}

QEF_HOT_KERNEL void ProductRow(const float* ridges, const std::uint8_t* src, double* product,
                               int width) noexcept {
  for (int x = 0; x < width; ++x) product[x] = double{ridges[x]} * src[x];
}

QEF_HOT_KERNEL void BoxMean3x3(const double* above, const double* row, const double* below,
                               double* mean, int width) noexcept {
  for (int x = 1; x < width - 1; ++x) {
    mean[x] = (above[x - 1] + above[x] + above[x + 1] + row[x - 1] + row[x] + row[x + 1] +
               below[x - 1] + below[x] + below[x + 1]) /
              9;
  }
}

}  // namespace

cv::Mat1f EdgeMaskBuffers::Reduced(cv::Size frame) {
  // The frame's third, rounded up, plus the rim: a height of 100 gives 34 + 2 = 36.
  reduced.create((frame.height - 1) / kReduction + 3, (frame.width - 1) / kReduction + 3);
  // Draws only the outline. The resize fills just the inside, but the derivatives read the rim
  // too, and new memory is not cleared.
  cv::rectangle(reduced, cv::Rect({}, reduced.size()), 0);
  return reduced(InsideRim(reduced.size()));
}

cv::Mat1f EdgeMaskBuffers::Ridges(cv::Size frame) {
  ridges.create(frame);
  return ridges;
}

void MedianInside(const cv::Mat1b& frame, EdgeMaskBuffers& buffers) {
  // Converts the whole frame first, so that the rim, and a frame too narrow to have an inside,
  // keep their own values.
  frame.convertTo(buffers.median, CV_32F);
  const cv::Rect inside = InsideRim(frame.size());
  if (inside.empty()) return;
  // Without BORDER_ISOLATED OpenCV would take the frame's real rim from around the region instead
  // of black. The result has the frame's size again, so `inside` fits it too.
  cv::copyMakeBorder(frame(inside), buffers.blackRimmed, 1, 1, 1, 1,
                     cv::BORDER_CONSTANT | cv::BORDER_ISOLATED);
  cv::medianBlur(buffers.blackRimmed, buffers.medianGreys, 3);
  buffers.medianGreys(inside).convertTo(buffers.median(inside), CV_32F);
}

void ResizeCubic(const cv::Mat1f& src, cv::Mat1f& widened, cv::Mat1f dst) {
  std::vector<CubicTaps> columns(dst.cols);
  for (int x = 0; x < dst.cols; ++x) columns[x] = CatmullRom(x, src.cols, dst.cols);
  // Columns are resampled first, for every source row; the rows are then blended from this image.
  widened.create(src.rows, dst.cols);
  for (int y = 0; y < src.rows; ++y) {
    std::ranges::transform(columns, widened[y], [row = src[y]](const CubicTaps& taps) {
      const auto term = [&](int tap) { return row[taps.index[tap]] * taps.weight[tap]; };
      return term(0) + term(1) + term(2) + term(3);
    });
  }
  for (int y = 0; y < dst.rows; ++y)
    BlendRows(widened[0], dst.cols, CatmullRom(y, src.rows, dst.rows), dst[y]);
}

void MeasureEdgesAndRidges(EdgeMaskBuffers& buffers) {
  const auto derive = [&](const auto& alongX, const auto& alongY, cv::Mat1f& derivative) {
    cv::sepFilter2D(buffers.reduced, derivative, CV_32F, alongX, alongY, {-1, -1}, 0,
                    cv::BORDER_CONSTANT);
  };
  derive(kSlope, kSmooth, buffers.slopeX);
  derive(kSmooth, kSlope, buffers.slopeY);
  derive(kBend, kSmooth, buffers.bendX);
  derive(kSmooth, kBend, buffers.bendY);
  derive(kSlope, kSlope, buffers.twist);

  const cv::Rect inside = InsideRim(buffers.reduced.size());
  // Must come before the magnitudes, which overwrite bendX and lose its sign. Leaving out the rim
  // gives both small images the same size.
  buffers.smallRidges = cv::max(cv::Mat(buffers.bendX, inside), cv::Mat(buffers.bendY, inside));
  cv::magnitude(buffers.slopeX, buffers.slopeY, buffers.slopeX);
  cv::magnitude(buffers.bendX, buffers.bendY, buffers.bendX);
  // A bend of 10, a slope of 4 and a twist of 1 give 20 - 12 + 1 = 9, so line centres score high
  // and the flanks of a step low.
  cv::addWeighted(buffers.bendX, 2, buffers.slopeX, -3, 0, buffers.measure);
  buffers.measure += buffers.twist;
  cv::medianBlur(buffers.measure, buffers.measureMedian, 3);
  buffers.smallEdges = buffers.measureMedian(inside);
}

void BoxMeanOfProduct(const cv::Mat1f& ridges, const cv::Mat1b& src, cv::Mat1d mask) {
  cv::Mat1d recent(3, src.cols);  // the products of the last three rows, in turn
  for (int y = 0; y < src.rows; ++y) {
    ProductRow(ridges[y], src[y], recent[y % 3], src.cols);
    // The plain product stays in the first and last rows and columns; elsewhere the mean replaces
    // it one row later.
    std::copy_n(recent[y % 3], src.cols, mask[y]);
    if (y >= 2)
      BoxMean3x3(recent[(y - 2) % 3], recent[(y - 1) % 3], recent[y % 3], mask[y - 1], src.cols);
  }
}

}  // namespace qef
