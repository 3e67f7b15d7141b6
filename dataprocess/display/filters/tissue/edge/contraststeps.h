// The pixel work of the contrast enhancement, but for the edge mask. All images are packed.
#pragma once

#include <array>

#include <opencv2/core.hpp>

namespace qef {

// The greys at 2.5, 60 and 99 percent.
struct GreyLandmarks {
  int low;
  int mid;
  int high;
};

// Values of the normalised planes. They are truncated to 0 or 1, and hosts pass them on as that.
struct EdgeLandmarks {
  int mode;
  int low;
  int top;
};

// Four passes of a four-neighbour diffusion that stops at edges; the border stays. `before` is a
// work buffer.
void Diffuse(const cv::Mat1b& src, cv::Mat1b& before, cv::Mat1b diffused);

GreyLandmarks Sync1Stats(const cv::Mat1b& diffused);

// Two sigmoids over the diffused grey: one rises from 1 - darkWeight to about 1 between the low and
// the middle grey, the other from there on, by more the darker the frame is.
std::array<float, 256> GreyWeights(GreyLandmarks greys, double darkWeight, double brightGain);

void WeighByGrey(const cv::Mat1b& diffused, const cv::Mat1b& src,
                 const std::array<float, 256>& weights, cv::Mat1f out);

// Stretch the values to 0 .. 1; the maximum is taken as at least 0.
void Normalization32f(cv::Mat1f plane);
void Normalization64f(cv::Mat1d plane);

// The mode and the low value of the edge plane, and the top value of the mask.
EdgeLandmarks Sync2_32f(const cv::Mat1f& edge);
int Sync2_64f(const cv::Mat1d& mask);

void DimDarkEnd(const cv::Mat1f& edge, EdgeLandmarks edges, double strength, cv::Mat1f weighted);
void BoostRidges(const cv::Mat1d& mask, int top, double boost, cv::Mat1f weighted);

void TruncateToFrame(const cv::Mat1f& weighted, cv::Mat1b dst);

}  // namespace qef
