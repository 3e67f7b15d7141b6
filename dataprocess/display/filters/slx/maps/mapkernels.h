// The steps from which the maps are built. Those without a result change their first image.
#pragma once

#include <opencv2/core.hpp>

#include "slx/numeric/planes.h"

namespace qef::slx {

// The grey of a signed map where nothing flows.
inline constexpr int kNoFlowGrey = 128;

// Multiplies by 1 - alpha + alpha * the response, that stretched to 0 .. 1. A constant response
// changes nothing.
void Attenuate(cv::Mat1d image, const cv::Mat1d& response, double alpha);

// Mixes in `alpha` of the response, that stretched from 0 to the width of the image's range. A
// constant response changes nothing.
void Blend(cv::Mat1d image, const cv::Mat1d& response, double alpha);

// Raises the positive values to `exponent` and zeroes the others.
void CompressPositivePart(cv::Mat1d image, double exponent);

// Zeroes the image where `before` held next to nothing.
void RestoreBackground(cv::Mat1d image, const cv::Mat1d& before);

// Multiplies by -1, 0 or 1. NaN in either image gives 0.
void ApplySign(cv::Mat1d magnitude, const cv::Mat1d& sense);

// Refuses a box that cannot work, if there is a pass. NaN counts as 0, and so does a mean whose
// window holds only zeros.
void BoxFilter(cv::Mat1d image, int boxPasses, int boxSize);

// Whether `value` is no more than the rounding error of sums of values up to `peak` in magnitude.
bool IsRoundingNoise(double value, double peak);

// The image's extremes become the two greys. It consumes the image, as the next two do.
cv::Mat1b StretchedToGrey(cv::Mat1d image, Limits greys);

// The limits become 0 and 255, and what lies beyond them saturates.
cv::Mat1b WindowedToGrey(cv::Mat1d image, Limits window);

// Spreads negative values down from 127 and positive ones up from 128. With both signs the stronger
// side is cut to the weaker and each takes `reach` greys. A lone sign takes one grey at least, and
// a constant image is 128.
cv::Mat1b SignedToGrey(cv::Mat1d image, double reach);

}  // namespace qef::slx
