/*
 * Offers the guide's two steps, outlining a region and scoring a grey image against the
 * thresholded region, to the exported functions.
 */
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "contrast/guide/region.h"

namespace qef {

struct GuideEdgeParams {
  std::int32_t thresholdIndex;  // 1 .. 10
  std::int32_t minArea;
  std::int32_t medianRadius;
  std::int32_t diskRadius;
};

// Returns the threshold.
std::uint8_t CbiGuideGetEdge(const cv::Mat4b& rgba, const GuideEdgeParams& params, cv::Mat1b edge,
                             cv::Mat1b mask);

// These two share process-wide work images.
GuideScore CbiGuideGetScore(const cv::Mat4b& rgba, std::uint8_t threshold, int minArea,
                            const cv::Mat1b& grey);
// Drops the images; the next score allocates them again.
void CbiGuideRelease();

}  // namespace qef
