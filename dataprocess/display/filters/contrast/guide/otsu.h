#pragma once

#include <array>
#include <cstdint>

#include <opencv2/core.hpp>

namespace qef {

constexpr int kOtsuThresholdCount = 10;
using OtsuThresholds = std::array<std::uint8_t, kOtsuThresholdCount>;

// Ascending thresholds that split the greys into eleven classes with a large variance between them:
// the local optimum that a simplex search finds from even spacing. An image of up to ten greys gets
// those, filled up with the lowest free ones.
OtsuThresholds multiLevelOtsu(const cv::Mat1b& image);

}  // namespace qef
