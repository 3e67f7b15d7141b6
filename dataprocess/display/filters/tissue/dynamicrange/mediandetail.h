#pragma once

#include <opencv2/core.hpp>

#include "tissue/dynamicrange/displaycurve.h"

namespace qef {

struct MedianBuffers {
  cv::Mat1b padded;
  cv::Mat1b median;
};

// The median over a mask of odd sides (an even one loses a pixel), with black beyond the frame. The
// result lies in the buffers.
cv::Mat1b MedianFilter(const cv::Mat1b& src, cv::Size mask, MedianBuffers& buffers);

// image = map[median] + detailWeight * (src - median), in whole greys. It may be smaller than
// `src`.
void MapMedianKeepDetail(const cv::Mat1b& src, const cv::Mat1b& median, const GreyMap& map,
                         double detailWeight, cv::Mat1f& image);

}  // namespace qef
