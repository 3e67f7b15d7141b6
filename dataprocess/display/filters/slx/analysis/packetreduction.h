// Reductions of analysis packets. All images of a call have one size.
#pragma once

#include <array>
#include <vector>

#include <opencv2/core.hpp>

namespace qef::slx {

template <typename T>
struct AnalysisPlanes {
  cv::Mat_<T> weight;
  std::array<cv::Mat_<T>, 2> values;
  cv::Mat_<T> label;
};

using Packet = AnalysisPlanes<float>;
using PacketResult = AnalysisPlanes<double>;

// `packet` itself when all its values are finite numbers; otherwise a copy in which every pixel
// that holds a value that is not finite, in any plane, is 0 in all four: the packet is left out
// there, as one without flow.
Packet LeftOutWhereNotFinite(const Packet& packet);

// Fills all but the label: the sum of the weights, and where that is positive the weighted means.
void SumAndAverage(const std::vector<Packet>& packets, PacketResult& result);

// The most frequent truncated label other than 0, the smallest of equals, or -1; 0 where
// `totalWeight` is not positive. It runs on OpenCV's threads.
void labelModeParallel(const std::vector<Packet>& packets, const cv::Mat1d& totalWeight,
                       cv::Mat1d labels);

// The last label other than 0, or 0.
void LastLabel(const std::vector<Packet>& packets, cv::Mat1d labels);

}  // namespace qef::slx
