// Synthetic contrast-agent scenes. The same seed gives the same scene.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace qef::phantom {

// An elliptic lesion that takes up the agent, around a core that does not, in faint tissue.
struct EnhancingLesion {
  static constexpr float kTissueIntensity = 100;
  static constexpr float kLesionIntensity = 3000;

  cv::Mat1f intensity;
  cv::Mat1b grey;   // as displayed
  cv::Mat4b rgba;   // the same, opaque
  cv::Mat1b truth;  // 255 in the lesion and its core
};

EnhancingLesion MakeEnhancingLesion(cv::Size size = {640, 480}, std::uint64_t seed = 1);

// The image moved right and down by `shift` pixels, with its border mirrored.
cv::Mat1b Shifted(const cv::Mat1b& image, cv::Point2d shift);

// Dim speckle with a bright vertical vessel in its middle.
cv::Mat1b VesselInSpeckle(cv::Size size, int vesselWidth, std::uint64_t seed = 1);

// A gamma-variate bolus over a baseline, 90 s at 10 Hz.
struct Bolus {
  static constexpr double kBaseline = 5;
  static constexpr double kHeight = 50;
  static constexpr double kArrivalSeconds = 10;
  static constexpr double kPeakSeconds = 25;

  std::vector<double> times;
  std::vector<double> intensities;
};

Bolus MakeBolus(double noise = Bolus::kHeight / 50, std::uint64_t seed = 1);

}  // namespace qef::phantom
