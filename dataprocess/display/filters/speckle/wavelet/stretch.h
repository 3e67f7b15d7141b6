// The grey-scale stretch. Despeckling lifts the dark floor of an image; the stretch cuts it off at
// the black level at which the histogram best matches that of the unfiltered image.
#pragma once

#include <array>

#include <opencv2/core.hpp>

namespace qef::wavelet {

// A stretch drops `cutOff` greys, 1 .. 254 of them: `blackLevel` at the bottom, the rest at the
// top.
inline constexpr int kMaxCutOff = 254;

// Bins of two greys.
using CoarseHistogram = std::array<int, 128>;

// Counts every third pixel of every third row in the central 60 % of both directions.
CoarseHistogram SampleHistogram(const cv::Mat1b& image);

// Whether the bins differ by more than 10 counts on average.
bool DiffersNoticeably(const CoarseHistogram& a, const CoarseHistogram& b);

int FindBlackLevel(const cv::Mat1b& image, const CoarseHistogram& reference, int cutOff);

// Spreads the greys that remain over 0 .. 255, in place, and writes 1 for 0.
void Stretch(cv::Mat1b image, int blackLevel, int cutOff);

}  // namespace qef::wavelet
