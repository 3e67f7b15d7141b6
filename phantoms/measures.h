// Figures of image quality.
#pragma once

#include <cmath>

#include <opencv2/core.hpp>

namespace qef::phantom {

inline double Mean(const cv::Mat& region) { return cv::mean(region)[0]; }

inline double StandardDeviation(const cv::Mat& region) {
  cv::Scalar mean;
  cv::Scalar deviation;
  cv::meanStdDev(region, mean, deviation);
  return deviation[0];
}

inline cv::Mat1d ColumnMeans(const cv::Mat& image) {
  cv::Mat1d means;
  cv::reduce(image, means, 0, cv::REDUCE_AVG, CV_64F);
  return means;
}

// The difference of two regions' means over the root of the sum of their variances.
inline double ContrastToNoise(const cv::Mat& image, cv::Rect target, cv::Rect background) {
  return std::abs(Mean(image(target)) - Mean(image(background))) /
         std::hypot(StandardDeviation(image(target)), StandardDeviation(image(background)));
}

}  // namespace qef::phantom
