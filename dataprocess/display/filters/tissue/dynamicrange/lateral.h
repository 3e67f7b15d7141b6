// The depth from which a frame holds only noise, which unlike speckle changes from frame to frame.
#pragma once

#include <span>
#include <vector>

#include <opencv2/core.hpp>

#include "tissue/dynamicrange/columngain.h"

namespace qef {

// For each column, the mean over its pixels of their variance over the frames, relative to their
// mean.
std::vector<float> TemporalVariance(std::span<const cv::Mat1f> frames);

// The start of the first bin of about `binColumns` columns in which more than 0.8 of them exceed
// the threshold; the number of columns when there is none.
int FirstNoisyColumn(const std::vector<float>& variance, float threshold, int binColumns);

// A gain that falls by `slope` a column from `start` on, for at most `length` columns, and stays.
ColumnGain BuildNoiseRamp(int width, int start, int length, float slope);

}  // namespace qef
