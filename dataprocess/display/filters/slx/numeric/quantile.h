#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace qef::slx {

// The q-quantile by linear interpolation. It reorders `values` and removes NaN from them. An empty
// list or a q outside 0 .. 1 gives -1 and a line on standard error.
double computeQuantile(std::vector<double>& values, double q);

// A robust maximum: the 0.98 quantile of the positive speeds, rounded up; -1 if there is none.
double TopSpeed(const cv::Mat1d& speeds);

}  // namespace qef::slx
