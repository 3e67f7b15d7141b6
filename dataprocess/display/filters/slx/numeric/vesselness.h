#pragma once

#include <opencv2/core.hpp>

namespace qef::slx {

// No blur of a map is wider, in pixels: beyond it one call would take minutes.
inline constexpr double kMaxSigma = 1000;

// Jerman's measure of bright tubes: about 1 on their centres and 0 on the background, the largest
// over the scales 0.1, 0.1 + sigmaStep, ... below sigmaMax. Scales are in pixels of a working copy
// that is 200 columns wide; an image too flat to give that two rows has no vessels. The response is
// 1 from `tau` times half a scale's strongest curvature. Refuses what CheckVesselnessWork refuses
// for one pass.
cv::Mat1d vesselnessJerman(const cv::Mat1d& src, double sigmaMax, double sigmaStep, double tau);

// Refuses, before a call that measures the vesselness of maps of `map`'s size `passes` times,
// scales that would not end, a map more than 20 times as tall as wide, and more than 2e9
// pixel-taps of work in all: the passes times the copy's pixels times the sum over the scales of
// 8 sigma + 18.
void CheckVesselnessWork(cv::Size map, double sigmaMax, double sigmaStep, int passes);

}  // namespace qef::slx
