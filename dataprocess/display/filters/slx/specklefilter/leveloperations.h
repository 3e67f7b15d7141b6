// The speckle filter's operations on one pyramid level. Images are packed, in grey levels, and
// changed in place.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "fexmor/imagefilters.h"

namespace qef::slx {

// How a level is sharpened against its own edges.
struct SpeckleLevelDefaults {
  int forward = 5;                         // smoothing passes over the edge map
  int backward = 3;                        // most sharpening passes; below 0 for no limit
  std::vector<int> dist{4, 2};             // pixels to the neighbours, for each sharpening pass
  double diffu = 0.2;                      // step of a smoothing pass
  std::vector<float> enhance{0.1f, 0.1f};  // strength of each sharpening pass
  double power = 0.45;                     // exponent of the edge weight

  int BackwardPasses() const;
};

// The slope in grey levels per pixel.
cv::Mat1f SobelGradient(const cv::Mat1f& image);

// Deepens the valleys beside edges.
void EnhanceLevel(cv::Mat1f image, const SpeckleLevelDefaults& params);

// Darkens slopes, which narrows vessels. A positive `strength` scales one subtraction of the steep
// slopes; a negative one subtracts the smoothed slope ceil(-strength) - 1 times.
void SuppressGradient(cv::Mat1f image, double strength, int smoothingPasses, double diffu);

// The band-passed texture of `detailed`, which is `smooth` with its finest detail.
cv::Mat1f DogNoiseComponent(const cv::Mat1f& detailed, const cv::Mat1f& smooth,
                            const fex::NoiseParams& params);

// Adds the noise, damped where the slope is steep.
void MixNoise(cv::Mat1f image, const cv::Mat1f& noise, const cv::Mat1f& slope,
              const fex::NoiseParams& params);

void UnsharpMaskContrast(cv::Mat1f image, const fex::UsmParams& params);

}  // namespace qef::slx
