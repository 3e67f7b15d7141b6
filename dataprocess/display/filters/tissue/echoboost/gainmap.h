// From one gain a block to one gain a pixel, for frames of at least 3 x 3 blocks.
#pragma once

#include <opencv2/core.hpp>

namespace qef {

// Bilinear between the blocks' centres. `rowGains` is a work buffer.
void InterpolateGains(const cv::Mat1d& blockGains, cv::Size block, cv::Size frame,
                      cv::Mat1d& rowGains, cv::Mat1d& gainMap);

// Each side's band takes the mean of the three rows or columns next to it, and each corner a copy
// of what lies diagonally inside it.
void FillGainBorders(cv::Size block, cv::Mat1d& gainMap);

void AddGain(const cv::Mat1b& src, const cv::Mat1d& gainMap, cv::Mat1b dst);

}  // namespace qef
