#include "slxmeasure/perfusion.h"

#include <algorithm>
#include <functional>
#include <numeric>

#include <opencv2/imgproc.hpp>

#include "common/hotkernel.h"
#include "common/maskbounds.h"

namespace qef {
namespace {

constexpr int kWindowsAcross = 10;

// Entry x of a row is the sum of its first x pixels. Unsigned, since only differences matter.
cv::Mat1i RunningRowSums(const cv::Mat1b& image) {
  cv::Mat1i sums = cv::Mat1i::zeros(image.rows, image.cols + 1);
  for (int y = 0; y < image.rows; ++y) {
    std::inclusive_scan(image[y], image[y] + image.cols, sums.ptr<unsigned>(y) + 1, std::plus(),
                        0u);
  }
  return sums;
}

QEF_HOT_KERNEL void AddRuns(const unsigned* running, int length, unsigned* sums,
                            int width) noexcept {
  for (int x = 0; x < width; ++x) sums[x] += running[x + length] - running[x];
}

// In whole numbers, one run of the kernel's rows at a time. cv::filter2D would take a window this
// large through a DFT, whose noise the stretch would turn into a pattern on an even area.
cv::Mat1i SumOverRuns(const cv::Mat1b& image, const cv::Mat1b& kernel) {
  const cv::Point anchor(kernel.cols / 2, kernel.rows / 2);
  cv::Mat1b padded;
  cv::copyMakeBorder(image, padded, anchor.y, anchor.y, anchor.x, anchor.x,
                     cv::BORDER_REFLECT_101 | cv::BORDER_ISOLATED);
  const cv::Mat1i running = RunningRowSums(padded);

  cv::Mat1i sums = cv::Mat1i::zeros(image.size());
  for (int row = 0; row < kernel.rows; ++row) {
    const cv::Rect run = MaskBounds(kernel.row(row));
    for (int y = 0; y < image.rows; ++y) {
      AddRuns(running.ptr<unsigned>(y + row) + run.x, run.width, sums.ptr<unsigned>(y), image.cols);
    }
  }
  return sums;
}

// Each row and each column of the ellipse is one run, so the sums may go along either axis: along
// the one that crosses fewer of its runs, which keeps a tall thin area as cheap as a wide one.
cv::Mat1i SumOverEllipse(const cv::Mat1b& image, cv::Size window) {
  const cv::Mat1b ellipse = cv::getStructuringElement(cv::MORPH_ELLIPSE, window);
  if (window.height <= window.width) return SumOverRuns(image, ellipse);
  const cv::Mat1i transposed = SumOverRuns(image.t(), ellipse.t());
  return transposed.t();
}

}  // namespace

cv::Mat1b BuildPerfusionMap(const cv::Mat1b& perfused, const cv::Mat1b& mask) {
  cv::Mat1i sums = SumOverEllipse(perfused, {std::max(perfused.cols / kWindowsAcross, 1),
                                             std::max(perfused.rows / kWindowsAcross, 1)});
  sums.setTo(0, mask == 0);
  cv::Mat1b map;
  cv::normalize(sums, map, 0, 255, cv::NORM_MINMAX, CV_8U);
  return map;
}

void ColourPerfusionMap(const cv::Mat1b& map, const std::uint32_t* colourTable,
                        std::uint32_t* out) {
  for (int y = 0; y < map.rows; ++y) {
    out = std::transform(map[y], map[y] + map.cols, out,
                         [&](std::uint8_t value) { return value == 0 ? 0 : colourTable[value]; });
  }
}

}  // namespace qef
