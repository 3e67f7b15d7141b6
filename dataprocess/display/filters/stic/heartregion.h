// Where the heart lies in a sweep, and how its brightness pulses there.
#pragma once

#include <array>
#include <vector>

#include "stic/sweep.h"

namespace qef {

// Positions among a slice's bytes, counted from 1.
using SampleList = std::vector<int>;

inline constexpr int kPatternCount = 4;

// The pixels, as 255, that are connected to the seed and at most `threshold` brighter than it.
// Pixels in the first three and the last rows and columns can join but do not spread.
cv::Mat1b SticRegionGrow(const cv::Mat1b& image, cv::Point seed, float threshold);

// A rectangle around the darkest central region of the middle slice, the blood in the chambers,
// that covers about 0.6 of the slice. Its coordinates count from 1.
cv::Rect2f SticDetectRoi(const Sweep& sweep);

// A star and columns in the heart's rectangle; rays and columns over the whole slice.
std::array<SampleList, kPatternCount> SticSamplingPatterns(cv::Size size, cv::Rect2f heart);

// The mean grey of the samples in each slice, less its mean over the sweep.
Signal SticRoiSignal(const Sweep& sweep, const SampleList& samples);

}  // namespace qef
