#pragma once

#include <array>
#include <cstdint>

#include <opencv2/core.hpp>

namespace qef {

// The grey of each whole intensity level.
using CbiLogTable = std::array<std::uint8_t, 1 << 20>;

struct CbiLogParams {
  float percentile;  // 0 .. 1
  int minUpperLevel;
  int baseLevel;
  float curvature;
  float lowCut;
  float gainDb;
};

// Refuses a percentile before the first of `pixels` values, a curvature that gives no curve, and
// a cut or gain that is not finite or whose gain a float cannot hold.
void CheckLogParams(const CbiLogParams& params, int pixels);

// Rebuilds `table`, and replaces the intensities by their magnitudes.
void CbiLogFilterFrame(CbiLogTable& table, cv::Mat1f intensity, cv::Mat1b out,
                       const CbiLogParams& params);

}  // namespace qef
