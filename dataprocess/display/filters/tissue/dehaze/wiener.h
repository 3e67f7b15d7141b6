// The adaptive Wiener filter: it smooths where a frame varies no more than its noise does.
#pragma once

#include <opencv2/core.hpp>

namespace qef {

struct LocalStatistics {
  cv::Mat1f mean;
  cv::Mat1f variance;
};

// Over the mask around each pixel, anchored at half its size, with replicated borders.
void MeasureLocalStatistics(const cv::Mat1f& frame, cv::Size mask, LocalStatistics& statistics);

// The noise power to assume when none is known.
float MeanVariance(const LocalStatistics& statistics);

// frame = mean + max(0, variance - noise) / max(variance, noise) * (frame - mean), in place.
void ApplyWiener(const LocalStatistics& statistics, float noisePower, cv::Mat1f& frame);

}  // namespace qef
