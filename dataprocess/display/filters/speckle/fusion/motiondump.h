// The debug dumps of the motion fusion.
#pragma once

#include <span>

#include <opencv2/core.hpp>

#include "qef/speckle.h"
#include "speckle/fusion/fusionsetup.h"
#include "speckle/fusion/motionmemory.h"

namespace qef {

bool MotionDumpIsOn();

// Empties all three files and writes the conditions.
void StartMotionDump(const SteeringSlots& slots, const FusionSettings& settings,
                     std::span<const cv::Mat1f> weightMaps);

void DumpMotionInput(int frameIndex, const cv::Mat1f& frame);
void DumpMotionOutput(float motion, const MotionShares& shares, const cv::Mat1f& fused);

}  // namespace qef
