/*
 * Splits a frame into its median and the detail around it, so that the grey map acts on the median
 * alone and the detail is added back with a weight. MedianFilter pads the frame and leaves square
 * masks to OpenCV; for the others it slides a RunningMedian along each row.
 */
#include "tissue/dynamicrange/mediandetail.h"

#include <array>

#include <opencv2/imgproc.hpp>

#include "common/saturate.h"

namespace qef {
namespace {

// The histogram of a sliding mask, with a median that moves little from one pixel to the next.
class RunningMedian {
 public:
  void Count(const cv::Mat1b& rows, int column, int change) {
    for (int y = 0; y < rows.rows; ++y) {
      m_counts[rows(y, column)] += change;
      // m_below is the number of counted pixels darker than m_median. Count and At both keep it
      // so, which lets At step on from the last median instead of searching from 0.
      m_below += rows(y, column) < m_median ? change : 0;
    }
  }

  // The grey with `rank` others below it.
  std::uint8_t At(int rank) {
    while (m_below > rank) m_below -= m_counts[--m_median];
    while (m_below + m_counts[m_median] <= rank) m_below += m_counts[m_median++];
    return static_cast<std::uint8_t>(m_median);
  }

 private:
  std::array<int, 256> m_counts{};
  int m_median = 0;
  int m_below = 0;
};

// `rows` are the mask's rows, padded on both sides.
void MedianRow(const cv::Mat1b& rows, cv::Size mask, std::uint8_t* median, int width) {
  RunningMedian running;
  // One column short of a mask; the loop below adds the missing one, reads the median and drops
  // the oldest.
  for (int x = 0; x < mask.width - 1; ++x) running.Count(rows, x, 1);
  for (int x = 0; x < width; ++x) {
    running.Count(rows, x + mask.width - 1, 1);
    // For a mask of 3 x 5 the rank is 7, the eighth of 15 greys.
    median[x] = running.At(mask.area() / 2);
    running.Count(rows, x, -1);
  }
}

}  // namespace

cv::Mat1b MedianFilter(const cv::Mat1b& src, cv::Size mask, MedianBuffers& buffers) {
  // A side of 4 gives a reach of 1 and so a mask side of 3.
  const cv::Point reach((mask.width - 1) / 2, (mask.height - 1) / 2);
  const cv::Size odd(2 * reach.x + 1, 2 * reach.y + 1);
  cv::copyMakeBorder(src, buffers.padded, reach.y, reach.y, reach.x, reach.x,
                     cv::BORDER_CONSTANT | cv::BORDER_ISOLATED);
  if (odd.width == odd.height) {  // the only masks that OpenCV has
    cv::medianBlur(buffers.padded, buffers.median, odd.width);
    // Cuts the padding off again. The result is a view of the buffer, which the next call
    // overwrites.
    return buffers.median(cv::Rect(reach, src.size()));
  }
  buffers.median.create(src.size());
  for (int y = 0; y < src.rows; ++y) {
    MedianRow(buffers.padded.rowRange(y, y + odd.height), odd, buffers.median[y], src.cols);
  }
  return buffers.median;
}

void MapMedianKeepDetail(const cv::Mat1b& src, const cv::Mat1b& median, const GreyMap& map,
                         double detailWeight, cv::Mat1f& image) {
  for (int y = 0; y < image.rows; ++y) {
    const std::uint8_t* greys = src[y];
    const std::uint8_t* medians = median[y];
    float* row = image[y];
    for (int x = 0; x < image.cols; ++x) {
      row[x] = RoundToGrey(map[medians[x]] + detailWeight * (greys[x] - medians[x]));
    }
  }
}

}  // namespace qef
