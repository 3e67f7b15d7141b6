// Nonlinear diffusion: each element moves by the mean influence of its eight neighbours, and large
// differences, which are edges, have little influence.
#pragma once

#include <array>
#include <cstdint>

#include <opencv2/core.hpp>

#include "speckle/wavelet/fixedpoint.h"

namespace qef::wavelet {

// The influence of a difference k, with t the noise level in fixed point.
struct Influence {
  enum class Form {
    kClip,      // weight * clamp(k, -t, t)
    kGaussian,  // weight * k * exp(-k^2 / (2 t^2))
  };

  Form form = Form::kClip;
  float noiseLevel = 0;  // greys
  float weight = 0;

  bool operator==(const Influence&) const = default;
};

// Entry kMaxDifference + k holds the influence of k in units of 2^-13, with an eighth of the offset
// that rounds the mean of eight. Larger differences take the outermost entries.
inline constexpr int kMaxDifference = 2048;
using InfluenceTable = std::array<std::int32_t, 2 * kMaxDifference>;

void Tabulate(const Influence& influence, InfluenceTable& table);

// The largest magnitude of weight for which the sum of eight entries of the table stays within
// int32, where the diffusion adds them.
double LargestWeight(Influence::Form form, float noiseLevel);

// One iteration, in place. `ring` is work memory.
void Diffuse(cv::Mat1s region, const InfluenceTable& table, cv::Mat1s& ring);

// One iteration on the full-size level, where most columns do without the table: differences are
// clipped at `noiseLevel` greys and weigh 3/32 each. The first column and some 15 at the right end
// take the table.
void DiffuseFinestLevel(cv::Mat1s region, const InfluenceTable& table, float noiseLevel,
                        cv::Mat1s& ring);

}  // namespace qef::wavelet
