// The Gaussian blur of the whole-frame pre-smoothing, over the plane's replicated border, for
// kernels of any width.
#pragma once

#include <opencv2/core.hpp>

namespace qef::wavelet {

// The taps of the kernel of `sigma`: (int)(6 sigma) made odd. A double, so that no sigma overflows.
double GaussianTaps(float sigma);

// Blurs `src` into `dst`, of the same size in other memory, with that kernel over the replicated
// border; `sigma` is positive and finite. OpenCV's blur serves a kernel of up to twice the plane's
// shorter side whose work is small, so that such planes keep the bytes they have always had;
// every other plane goes to FoldedGaussianBlur.
void ReplicatedGaussianBlur(const cv::Mat1f& src, float sigma, cv::Mat1f dst);

// The same blur, axis by axis. Every tap that reaches past an end of a line lands on the end pixel,
// so the taps beyond a line's own length fold onto its end pixels: a kernel far wider than the
// plane tends to the mean of its corners. An axis whose folded kernel is short is convolved with
// it; a longer one line by line in the frequency domain, with the end pixels' shares, the sums of
// the taps at or beyond each distance, added apart. Whatever the sigma, a pass costs a pixel at
// most 49 multiply-adds or a few times the logarithm of the line's length, and memory for some
// lines.
void FoldedGaussianBlur(const cv::Mat1f& src, float sigma, cv::Mat1f dst);

}  // namespace qef::wavelet
