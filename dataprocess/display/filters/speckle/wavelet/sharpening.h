// Directional sharpening: raises the difference between the average along the local edge and the
// average all round, which steepens edges without bringing the speckle back.
#pragma once

#include <limits>

#include <opencv2/core.hpp>

namespace qef::wavelet {

struct SharpeningRules {
  float EdgeYuzhi = 2.0f;      // greys; smaller differences, and all negative ones, count half
  bool DoSameEnhance = false;  // no difference counts half
  int EdgeTiQuYuzhi = 0;       // a second direction joins in if it is within half of this
  int EdgeGuaiDian = 255;      // the grey from which the gain tapers to 0 at white
};

struct SharpeningBuffers {
  cv::Mat1s ring;
  cv::Mat1s rows;
};

// The largest gain, which the pass takes in sixteenths as an int.
inline constexpr double kLargestGain = std::numeric_limits<int>::max() / 16.0;

// One pass, in place. A region of more than 4095 columns stays as it is.
void Sharpen(cv::Mat1s region, float gain, const SharpeningRules& rules,
             SharpeningBuffers& buffers);

}  // namespace qef::wavelet
