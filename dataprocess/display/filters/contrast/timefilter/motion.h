// Motions are 3 x 3 matrices that act on (row, column, 1).
#pragma once

#include <opencv2/core.hpp>

namespace qef {

// How far a transform may lie from the identity.
struct MotionTolerances {
  float scale = 0;
  float shear = 0;
  float shift = 0;  // pixels
};

bool IsFinite(const cv::Matx33f& motion);

// `transform` times the inverse of `motion`, held within the tolerances. A motion without a finite
// inverse counts as none.
cv::Matx33f UndoMotion(const cv::Matx33f& transform, const cv::Matx33f& motion,
                       const MotionTolerances& tolerances);

// Moves an image by `motion`, with cubic interpolation and black beyond its border.
void Warp(const cv::Mat& image, const cv::Matx33f& motion, cv::Mat& warped);

}  // namespace qef
