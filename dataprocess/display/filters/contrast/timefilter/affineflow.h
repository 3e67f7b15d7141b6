// The coarse-to-fine least-squares fit of an affine optical flow.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace qef {

struct AffineWorkImages {
  std::vector<cv::Mat1f> currentPyramid;
  std::vector<cv::Mat1f> referencePyramid;
  cv::Mat1f warped;
};

// The motion from `reference` to `current` inside `roi`. A level that has too little texture to fix
// all six parameters adds nothing to it.
cv::Matx33f AffineEstimate(const cv::Mat1f& reference, const cv::Mat1f& current, cv::Rect roi,
                           int levels, AffineWorkImages& work);

}  // namespace qef
