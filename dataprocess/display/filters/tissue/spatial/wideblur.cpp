/*
 * Blurs an 8-bit frame with a Gaussian in two one-dimensional passes, along the rows into a float
 * buffer and then down the columns back to 8 bits. Both passes hand WeighLines a table of line
 * pointers: BlurAcross points into one padded row at successive offsets, BlurDown at whole rows.
 * Rounding happens once, at the end.
 */
#include "tissue/spatial/wideblur.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "common/hotkernel.h"

namespace qef {
namespace {

// `lines[i]` and `taps[i]` belong together, for i from -reach to reach; the taps are symmetric.
QEF_HOT_KERNEL void WeighLines(const float* const* lines, const float* taps, int reach,
                               float* __restrict sums, int width) noexcept {
  const auto pair = [=](int i, int x) { return taps[i] * (lines[-i][x] + lines[i][x]); };
  for (int x = 0; x < width; ++x) sums[x] = taps[0] * lines[0][x];
  int i = 1;
  for (; i + 3 <= reach; i += 4) {  // four pairs a pass spare most trips to the sums
    for (int x = 0; x < width; ++x) {
      sums[x] += (pair(i, x) + pair(i + 1, x)) + (pair(i + 2, x) + pair(i + 3, x));
    }
  }
  // Takes the pairs left over: for a reach of 6 the loop above does 1 to 4 and this one 5 and 6.
  for (; i <= reach; ++i) {
    for (int x = 0; x < width; ++x) sums[x] += pair(i, x);
  }
}

void BlurAcross(const cv::Mat1b& frame, const cv::Mat1f& taps, cv::Mat1f blurred) {
  const int reach = taps.rows / 2;
  std::vector<float> padded(std::size_t{2} * reach + blurred.cols);
  std::vector<const float*> shifted(taps.rows);
  // `shifted[reach + i][x]` is the padded row's sample i to the right of x.
  for (int i = 0; i < taps.rows; ++i) shifted[i] = &padded[i];
  for (int y = 0; y < frame.rows; ++y) {
    const auto first = std::fill_n(padded.begin(), reach, frame(y, 0));
    std::fill(std::copy_n(frame[y], frame.cols, first), padded.end(), frame(y, frame.cols - 1));
    WeighLines(&shifted[reach], taps[reach], reach, blurred[y], blurred.cols);
  }
}

void BlurDown(const cv::Mat1f& image, const cv::Mat1f& taps, cv::Mat1b blurred) {
  const int reach = taps.rows / 2;
  // The clamped index repeats the edge rows without copying them: 5 rows with a reach of 2 give 0
  // 0 0 1 2 3 4 4 4.
  std::vector<const float*> rows(std::size_t{2} * reach + image.rows);
  for (int i = 0; i < std::ssize(rows); ++i)
    rows[i] = image[std::clamp(i - reach, 0, image.rows - 1)];
  cv::Mat1f sums(1, image.cols);
  for (int y = 0; y < image.rows; ++y) {
    WeighLines(&rows[y + reach], taps[reach], reach, sums[0], image.cols);
    // The row header already has the right size and type, so convertTo writes into `blurred`
    // itself.
    sums.convertTo(blurred.row(y), CV_8U);
  }
}

}  // namespace

void BlurWidely(const cv::Mat1b& frame, int size, double sigma, cv::Mat1f& blurredRows,
                cv::Mat1b& blurred) {
  const cv::Mat1f taps = cv::getGaussianKernel(size, sigma, CV_32F);
  blurredRows.create(frame.size());
  blurred.create(frame.size());
  BlurAcross(frame, taps, blurredRows);
  BlurDown(blurredRows, taps, blurred);
}

}  // namespace qef
