// Gains that depend on the column alone.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <opencv2/core.hpp>

namespace qef {

using ColumnGain = std::vector<float>;

// Writes `count` columns from `first` on, running from `from` to one step short of `to`. Columns
// outside the gain are left out.
void FillRamp(ColumnGain& gain, std::int64_t first, std::int64_t count, float from, float to);

// Joins points in dB, each in the middle of its share of the width, and gives dB / 20, or e to that
// power. Without points the result is empty.
ColumnGain SpreadGainPoints(std::span<const float> pointsDb, int width, bool exponential);

// An empty gain adds nothing.
void AddColumnGain(const ColumnGain& gain, cv::Mat1f& image);

void RoundToFrame(const cv::Mat1f& image, cv::Mat1b frame);

}  // namespace qef
