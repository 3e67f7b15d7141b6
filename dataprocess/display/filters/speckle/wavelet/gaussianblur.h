// The Gaussian blur of the whole-frame pre-smoothing, over the plane's replicated border, for
// kernels of any width.
#pragma once

#include <opencv2/core.hpp>

namespace qef::wavelet {

// The taps of the kernel of `sigma`: (int)(6 sigma) made odd. A double, so that no sigma overflows.
double GaussianTaps(float sigma);

// Blurs `src` into `dst`, of the same size in other memory, with that kernel over the replicated
// border; `sigma` is positive and finite. Every tap that reaches past an end of a line lands on the
// end pixel, so the taps fold onto the line's own pixels: a pass costs one multiply-add for each
// pair of pixels in a line, whatever the sigma, and a kernel far wider than the plane tends to the
// mean of its corners.
void FoldedGaussianBlur(const cv::Mat1f& src, float sigma, cv::Mat1f dst);

}  // namespace qef::wavelet
