// Resampling with a separable, tabulated 4-tap kernel. Neighbours outside the source take the
// nearest edge pixel; an output pixel without a usable source keeps its value.
#pragma once

#include <array>
#include <cstdint>

#include <opencv2/core.hpp>

namespace qef {

inline constexpr int kCubicPhases = 16;

// For each sixteenth of a pixel, the taps of the neighbours at -1, 0, +1 and +2.
template <typename Tap>
using CubicTaps = std::array<std::array<Tap, 4>, kCubicPhases>;

// Each output pixel's source, as (y << 16) | x.
struct FixedPointMap {
  cv::Mat1i position;  // of the top left neighbour; 0 defers to the coordinates, below 0 is none
  cv::Mat1i phase;     // may be empty if no position is above 0
};

// Each output pixel's source row and column.
struct CoordinateMap {
  cv::Mat1f y;
  cv::Mat1f x;
};

// `coordinates` may be empty if no position is 0. `tapsQ7` are in units of 1 / 128.
void RemapGrey(const cv::Mat1b& src, const FixedPointMap& positions,
               const CubicTaps<std::int16_t>& tapsQ7, const CoordinateMap& coordinates,
               const CubicTaps<float>& taps, cv::Mat1b dst);

// A coordinate of -1 marks a pixel without a source.
void RemapPairs(const cv::Mat2f& src, const CoordinateMap& coordinates,
                const CubicTaps<float>& taps, cv::Mat2f dst);

}  // namespace qef
