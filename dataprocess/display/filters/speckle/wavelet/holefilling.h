#pragma once

#include <opencv2/core.hpp>

namespace qef::wavelet {

struct HoleRules {
  int BlackHoleYuZhi = 0;         // greys by which a hole lies below its neighbours; 0 for off
  bool DoBlackHoleRemove = true;  // judge by four neighbours, or else by eight
};

// Copies `src` to `dst`, another buffer, and lifts single dark pixels to their neighbours.
void FillHoles(const cv::Mat1b& src, const HoleRules& rules, cv::Mat1b dst);

}  // namespace qef::wavelet
