// One level of the integer 5/3 wavelet transform, by lifting.
#pragma once

#include <opencv2/core.hpp>

namespace qef::wavelet {

// Splits a region of even width and height in place: the approximation goes to its top-left
// quarter, horizontal detail to the right, vertical detail below. `scratch` is a continuous plane
// with at least as many elements.
void ForwardTransform(cv::Mat1s region, cv::Mat1s scratch);

// Undoes ForwardTransform to the bit.
void InverseTransform(cv::Mat1s region, cv::Mat1s scratch);

}  // namespace qef::wavelet
