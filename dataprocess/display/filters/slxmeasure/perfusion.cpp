#include "slxmeasure/perfusion.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "common/checks.h"
#include "common/hotkernel.h"
#include "common/maskbounds.h"

namespace qef {
namespace {

constexpr int kWindowsAcross = 10;

// About 14 bytes a pixel of the area, and 0.15 ns for each addition of a run's sum, on one core.
constexpr std::int64_t kLargestArea = std::int64_t{1} << 25;  // pixels
constexpr double kMostAdditions = 1e10;

cv::Size EllipseWindow(cv::Size area) {
  return {std::max(area.width / kWindowsAcross, 1), std::max(area.height / kWindowsAcross, 1)};
}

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

  std::vector<cv::Rect> runs;
  for (int row = 0; row < kernel.rows; ++row) runs.push_back(MaskBounds(kernel.row(row)));

  // Row by row of the sums, so that the rows that one of them reads stay in the cache.
  cv::Mat1i sums = cv::Mat1i::zeros(image.size());
  for (int y = 0; y < image.rows; ++y) {
    for (int row = 0; row < kernel.rows; ++row) {
      AddRuns(running.ptr<unsigned>(y + row) + runs[row].x, runs[row].width, sums.ptr<unsigned>(y),
              image.cols);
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

void CheckPerfusionMapCost(cv::Size area) {
  const cv::Size window = EllipseWindow(area);
  const double additions = static_cast<double>(area.area()) * std::min(window.width, window.height);
  if (area.area() > kLargestArea || additions > kMostAdditions) {
    Refuse("the perfusion area of ", area.width, " x ", area.height, " pixels takes ", additions,
           " additions; it may have at most ", kLargestArea, " pixels and take ", kMostAdditions);
  }
}

cv::Mat1b BuildPerfusionMap(const cv::Mat1b& perfused, const cv::Mat1b& mask) {
  cv::Mat1i sums = SumOverEllipse(perfused, EllipseWindow(perfused.size()));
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
