#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

namespace qef {

// Refuses an area whose map would take more than about 2 s or 1 GB.
void CheckPerfusionMapCost(cv::Size area);

// The sums over an ellipse a tenth of the image's size, 0 outside the mask, stretched to 0 .. 255.
cv::Mat1b BuildPerfusionMap(const cv::Mat1b& perfused, const cv::Mat1b& mask);

// `out` has the map's size. A map value of 0 gives 0, not the table's entry.
void ColourPerfusionMap(const cv::Mat1b& map, const std::uint32_t* colourTable, std::uint32_t* out);

}  // namespace qef
