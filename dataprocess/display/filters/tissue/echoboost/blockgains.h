#pragma once

#include <opencv2/core.hpp>

#include "tissue/echoboost/presets.h"

namespace qef {

struct GreyBounds {
  double low;
  double high;
};

// 255 above Otsu's threshold, opened and then widened along the rows. An even frame is all echo.
void FindEchoMask(const cv::Mat1b& src, cv::Mat1b& mask);

// One gain, in greys, for each whole block.
void ComputeBlockGains(const cv::Mat1b& src, const cv::Mat1b& mask, const EchoBoostPresets& presets,
                       GreyBounds bounds, cv::Mat1d& gains);

}  // namespace qef
