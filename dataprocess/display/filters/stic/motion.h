// Movement of the fetus or the probe. Neighbouring slices of a volume are a heartbeat apart, so
// movement shows as a displacement between them.
#pragma once

#include "stic/shifts.h"
#include "stic/sweep.h"

namespace qef {

// Mean greys of the volumes' middle slices.
struct Brightness {
  float whole = 0;
  float leftEdge = 0;
};

// The bounds, exclusive, of the shifts to try: 10 pixels for every 550 of the slice.
cv::Size SearchBlock(cv::Size slice);

Brightness MeasureBrightness(const Sweep& sweep, const VolumeTable& sliceIndex, int edgeWidth);

// For each cycle, how much its slices' correlation with their neighbours varies over the volumes,
// as a standard deviation. Movement within a cycle raises it.
cv::Mat1f CoherenceSpread(const Sweep& sweep, const VolumeTable& sliceIndex);

// The shift on each axis that makes a slice correlate best with its two neighbours.
SliceShift SticBlockMatch(const cv::Mat1b& current, const cv::Mat1b& previous,
                          const cv::Mat1b& next, cv::Size block);

// Fills one cycle's column of `codes`.
void AlignCycle(const Sweep& sweep, const VolumeTable& sliceIndex, int cycle, cv::Size block,
                VolumeTable& codes);

}  // namespace qef
