// Filling dark holes. `out` holds a copy of `in` beforehand, which stands within two pixels of the
// border and wherever there is no hole.
#pragma once

#include <opencv2/core.hpp>

namespace qef {

struct HoleWeighting {
  float threshold;      // the grey at which a pixel's darkness weighs a half
  float diffThreshold;  // the depth at which the hole's depth does
  int order;            // the steepness of both
  float mix;            // the share of the darkness
};

struct HoleTable {
  int cutoff = 0;    // greys from here up are no holes
  cv::Mat1b lifted;  // by grey and by the depth below the neighbours' mean
};

HoleTable BuildWeightTable(const HoleWeighting& weighting);

// Lifts each pixel towards the mean of its four neighbours.
void LiftHoles(const cv::Mat1b& in, const HoleTable& table, cv::Mat1b out);

// The threshold filler of the public header. A later pixel's writes replace earlier ones.
void FillHoles(const cv::Mat1b& in, bool isRect, bool isBlock, double threshold, cv::Mat1b out);

}  // namespace qef
