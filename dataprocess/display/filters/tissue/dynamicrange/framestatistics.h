#pragma once

#include <opencv2/core.hpp>

namespace qef {

struct FrameStatistics {
  double mean = 0;
  double deviation = 0;
  int floor = 0;  // the grey below which pixels were left out; 0 when none were
};

FrameStatistics PlainStatistics(const cv::Mat1f& image);

// From the histogram, leaving out ever more of its dark end until the mean lies three deviations
// above black. A floor becomes a bin as (floor - outputOffset) / outputScale.
FrameStatistics HistogramStatistics(const cv::Mat1f& image, float outputOffset, float outputScale);

// Measured again over the pixels from the floor up; unchanged when there are none.
FrameStatistics AboveFloor(const cv::Mat1f& image, FrameStatistics statistics);

}  // namespace qef
