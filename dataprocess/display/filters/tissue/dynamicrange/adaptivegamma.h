// A gamma that grows with the darkness around each pixel, which clears cavities of noise.
#pragma once

#include <opencv2/core.hpp>

namespace qef {

struct GammaBuffers {
  cv::Mat1b table;
  cv::Mat1b darkness;
};

// The root of the non-zero pixels' mean over the divisor.
double GammaBase(const cv::Mat1b& frame, int meanDivisor);

// table(darkness, grey) = 255 * (grey / 255) ^ (base ^ (darkness / exponentScale)), truncated.
void BuildGammaTable(double base, int exponentScale, cv::Mat1b& table);

// The frame's complement, blurred.
void MeasureDarkness(const cv::Mat1b& frame, cv::Mat1b& darkness);

void ApplyGammaTable(const cv::Mat1b& table, const cv::Mat1b& darkness, cv::Mat1b frame);

}  // namespace qef
