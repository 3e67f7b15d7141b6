/*
 * Widens greys to fixed point, extracts a limited high-pass detail, and adds plane and detail back
 * into greys. The row kernels do the arithmetic, while the functions below them choose the rows
 * and repeat those at the border.
 */
#include "speckle/wavelet/fixedpoint.h"

#include "common/hotkernel.h"
#include "speckle/wavelet/neighbourhood.h"

namespace qef::wavelet {
namespace {

QEF_HOT_KERNEL void WidenRow(const std::uint8_t* greys, int width, Fixed* __restrict out) noexcept {
  for (int x = 0; x < width; ++x) out[x] = Wrap(greys[x] * kFixedPerGrey);
}

QEF_HOT_KERNEL void DetailRow(RowTriple rows, int width, Fixed limit,
                              Fixed* __restrict out) noexcept {
  out[0] = out[width - 1] = 0;
  for (int x = 1; x < width - 1; ++x) {
    // Eight neighbours of at most 1,020 sum to 8,160, so nothing wraps for a plane of greys.
    const Fixed sum = Wrap(SumOverNeighbours(rows, x, [](Fixed value) { return value; }));
    out[x] = Clip(Wrap(rows.centre[x] - (sum >> 3)), limit);
  }
}

QEF_HOT_KERNEL void NarrowRow(const Fixed* values, const Fixed* detail, int width,
                              std::uint8_t* __restrict out) noexcept {
  for (int x = 0; x < width; ++x) {
    // The two halvings undo the factor of 4, rounding down: 403 and 10 average to 206, which gives
    // grey 103.
    const Fixed grey = Wrap(Mean(values[x], detail[x]) >> 1);
    out[x] = static_cast<std::uint8_t>(std::clamp<Fixed>(grey, 0, 255));
  }
}

}  // namespace

void ToFixedPoint(const cv::Mat1b& image, cv::Mat1s plane) {
  for (int y = 0; y < plane.rows; ++y) {
    Fixed* row = plane[y];
    WidenRow(image[std::min(y, image.rows - 1)], image.cols, row);
    // Copies the last widened element, so WidenRow must run first and the image needs at least one
    // column.
    std::fill(row + image.cols, row + plane.cols, row[image.cols - 1]);
  }
}

void ExtractDetail(const cv::Mat1s& plane, Fixed limit, cv::Mat1s detail) {
  for (int y = 0; y < plane.rows; ++y) {
    const RowTriple rows{plane[std::max(y - 1, 0)], plane[y],
                         plane[std::min(y + 1, plane.rows - 1)]};
    DetailRow(rows, plane.cols, limit, detail[y]);
  }
}

void ToGrey(const cv::Mat1s& plane, const cv::Mat1s& detail, cv::Mat1b image) {
  for (int y = 0; y < image.rows; ++y) NarrowRow(plane[y], detail[y], image.cols, image[y]);
}

}  // namespace qef::wavelet
