// The retinex model: a frame is a smooth illumination times a reflectance that carries the detail.
#pragma once

#include <opencv2/core.hpp>

namespace qef {

struct SeparableKernel {
  cv::Mat1f horizontal;
  cv::Mat1f vertical;
};

struct ReflectanceRange {
  float lower;
  float upper;
};

// Turns a reflectance into grey levels: (clamp(r, range) - range.lower) * greysPerUnit.
struct ReflectanceScale {
  ReflectanceRange range;
  float greysPerUnit;
};

// A normalised Gaussian. An even size is raised to the next odd one; a sigma of 0 does not blur.
SeparableKernel GaussianKernel(cv::Size size, float sigma);

// The frame blurred, with replicated borders.
void EstimateIllumination(const cv::Mat1f& frame, const SeparableKernel& blur,
                          cv::Mat1f& illumination);

// r = exp(ln(frame + 1) - ln(illumination + 1)) - 1, which is a plain quotient.
void ComputeReflectance(const cv::Mat1f& frame, const cv::Mat1f& illumination,
                        cv::Mat1f& reflectance);

// The scale that maps the limits' span to the mean illumination. Limits less than 0.1 apart ask for
// the reflectance's own extremes instead.
ReflectanceScale ScaleToIllumination(const cv::Mat1f& reflectance, ReflectanceRange limits,
                                     const cv::Mat1f& illumination);

// dst = frame * frameWeight - scaled reflectance * reflectanceWeight, truncated; NaN gives 255.
void WeightedDifference(const cv::Mat1f& frame, float frameWeight, const cv::Mat1f& reflectance,
                        const ReflectanceScale& scale, float reflectanceWeight, cv::Mat1b dst);

}  // namespace qef
