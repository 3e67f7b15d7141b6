#pragma once

#include <optional>
#include <span>

#include <opencv2/core.hpp>

#include "qef/speckle.h"
#include "speckle/needle/anglefusion.h"

namespace qef {

inline constexpr float kNoNeedleAngle = -9999.0f;

// The angle that the latest search of any filter in the process reported, in degrees.
float LastNeedleAngle();

// Refuses what the detector cannot work with.
void CheckNeedleSearch(const FusionParams& params);

// Runs a fresh detector on a sub-frame whose rows are scan lines. `steerAngle` is in radians.
NeedleSighting SearchNeedleFrame(const cv::Mat1b& frame, double steerAngle,
                                 const FusionParams& params);

// The needle memory: steadies the angle, and bridges the frames in which the needle is lost.
class NeedleTracker {
 public:
  // Puts the host's defaults in force until a needle is found.
  void StartFromDefaults(const FusionParams& params);

  // Sets LastNeedleAngle, and returns the index of the sighting whose frame is to be shown.
  std::optional<int> Follow(std::span<const NeedleSighting> sightings, const FusionParams& params);

 private:
  bool m_defaultsInForce = false;
  int m_previousIndex = -1;
  float m_previousAngle = kNoNeedleAngle;  // before it is limited for the host
};

}  // namespace qef
