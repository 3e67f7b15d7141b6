#pragma once

#include <optional>
#include <span>

#include "speckle/needle/needleangle.h"

namespace qef {

// What the detector made of one needle frame.
struct NeedleSighting {
  float steerAngle;  // degrees
  std::optional<NeedleDetection> needle;
};

struct FusedNeedle {
  float angle;  // degrees
  int index;    // of the sighting that shows the needle best
};

// The angle on which the sightings agree, if they do. They come by falling steer angle.
// `previousIndex` is the last successful call's choice, or -1.
std::optional<FusedNeedle> FuseNeedleAngles(std::span<const NeedleSighting> sightings,
                                            int previousIndex);

}  // namespace qef
