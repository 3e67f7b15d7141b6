// Two forms of Otsu's threshold, the grey that best parts an image into two classes. Clinicians'
// reference values rest on each as it is.
#pragma once

#include <opencv2/core.hpp>

namespace qef {

// The first best level, with pixels of grey 255 in neither class; 0 when no level parts the rest.
int OtsuThreshold(const cv::Mat1b& image);

// 255 above the mean of all the best levels, or above 0 in an image of one grey.
cv::Mat1b binarizeOtsu(const cv::Mat1b& image);

}  // namespace qef
