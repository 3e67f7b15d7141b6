// The speckle filter's Laplacian pyramid, and the ways of putting its detail back.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "fexmor/imagefilters.h"

namespace qef::slx {

struct Pyramid {
  std::vector<cv::Mat1f> details;  // from full size down; each is half the one before, rounded up
  cv::Mat1f coarsest;              // one level below the last detail
};

// The map is stretched to 0 .. 255 first, with NaN taken as 0. `kernel` is the blur's column.
Pyramid BuildPyramid(const cv::Mat1d& map, int levels, const cv::Mat1d& kernel);

cv::Mat1f Enlarged(const cv::Mat1f& level, cv::Size size);

// Enlarges and blurs: what the finer level's detail is the rest of.
cv::Mat1f Expanded(const cv::Mat1f& level, cv::Size size, const cv::Mat1d& kernel);

// 0 up to a mid grey, rising to 1 at the level's brightest.
cv::Mat1f BrightnessWeights(const cv::Mat1f& level);

// In 0 .. 1: the larger of the two edge strengths that the platform's diffusion measures.
cv::Mat1f DiffusionEdges(const cv::Mat1f& level);

// Keeps the weights where this level has edges too; `edgeShare` of the result is the edges alone.
void CarryWeights(cv::Mat1f weights, const cv::Mat1f& edges, float edgeShare);

void Diffuse(cv::Mat1f detail, fex::PDEParams& schedule);

// Adds the detail, times 1 + `boost` * weight.
void AddWeightedDetail(cv::Mat1f level, const cv::Mat1f& detail, const cv::Mat1f& weights,
                       float boost);

// Adds the detail times `factor`. Amplified detail stays within the range of the plain one.
void AddScaledDetail(cv::Mat1f level, const cv::Mat1f& detail, float factor);

}  // namespace qef::slx
