// Sharpening by a high-pass image. A low-pass image has one replicated column more on either side.
#pragma once

#include <opencv2/core.hpp>

namespace qef {

struct SharpeningWeights {
  double threshold;  // pixels whose high pass is not above this keep their grey
  double source;
  double high;
  double low;
};

// A 5 x 5 Gaussian of sigma 1 with replicated borders. `padded` is a work buffer.
void GaussianLowPass(const cv::Mat1b& src, cv::Mat1b& padded, cv::Mat1d& lowPass);

// The frame as it is.
void AsLowPass(const cv::Mat1b& src, cv::Mat1b& padded, cv::Mat1d& lowPass);

// The weighted sum of the frame, its low pass and a high pass, truncated. The high pass is the
// frame less the low pass with `unsharpMask`, and the low pass's negative Laplacian without.
void Sharpen(const cv::Mat1b& src, const cv::Mat1d& lowPass, bool unsharpMask,
             const SharpeningWeights& weights, cv::Mat1b dst);

}  // namespace qef
