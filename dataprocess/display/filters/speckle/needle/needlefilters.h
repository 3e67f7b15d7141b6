// The image operations that bring a needle out of the speckle.
#pragma once

#include <array>

#include <opencv2/core.hpp>

#include "speckle/needle/gaincurve.h"

namespace qef {

// What each grey becomes, plus one half, so that truncating rounds it.
using StretchTable = std::array<double, 256>;

// Keeps the greys that `grayMap` places near the top of the image's range, and fades the others
// with the fourth power of their distance from there.
StretchTable NeedleStretch(const cv::Mat1b& image, const GrayMap& grayMap);

void ApplyStretch(const StretchTable& stretch, cv::Mat1b image);

// Moves each pixel of `dst` the share `alpha` of the way up to the stretched pixel of `src`.
void BlendWhereBrighter(const cv::Mat1b& src, const StretchTable& stretch, double alpha,
                        cv::Mat1b dst);

// Perona-Malik diffusion with four neighbours. The outermost pixels do not change.
void AnisotropicDiffusion(const cv::Mat1b& src, cv::Mat1b& dst, int iterations, float lambda);

struct HatKernels {
  cv::Mat1f hat;    // a Mexican hat of 15 taps that sum to 0
  cv::Mat1f delta;  // leaves the other axis as it is
};

HatKernels MakeHatKernels();

// The strength of bright ridges in any direction, scaled so that the strongest is 255.
void LineResponse(const cv::Mat1b& src, cv::Mat1b& dst);

}  // namespace qef
