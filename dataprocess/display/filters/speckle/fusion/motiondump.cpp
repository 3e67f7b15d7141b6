/*
 * Writes raw records of the motion fusion to three fixed files. A new set-up starts all of them
 * afresh. After that, each call opens its file in append mode for a single record, so no handle
 * stays open between frames.
 */
#include "speckle/fusion/motiondump.h"

#include <cstdint>

#include "common/dumpfile.h"
#include "kcl/resourcemgr.h"

namespace qef {
namespace {

constexpr char kInputs[] = "d:/motionEstimat_inputs.bin";
constexpr char kOutputs[] = "d:/motionEstimat_outputs.bin";
constexpr char kConditions[] = "d:/motionEstimat_conditions.bin";

}  // namespace

bool MotionDumpIsOn() {
  return ResourceMgr::GetValue("DebugHelper", "DumpKfusionMotionEstimate", false);
}

void StartMotionDump(const SteeringSlots& slots, const FusionSettings& settings,
                     std::span<const cv::Mat1f> weightMaps) {
  constexpr std::int32_t kReserved = 0;
  // This file and the next are opened only to be truncated, which drops the records of an earlier
  // set-up.
  const DumpFile inputs(kInputs, DumpFile::Mode::kTruncate);
  const DumpFile outputs(kOutputs, DumpFile::Mode::kTruncate);
  DumpFile conditions(kConditions, DumpFile::Mode::kTruncate);
  // The header takes the size of the first map, so there must be at least one map.
  conditions.Write(weightMaps[0].cols, weightMaps[0].rows, slots.ofFrame, kReserved,
                   settings.motionCeiling, settings.motionFallFactor, settings.motionRiseFactor);
  for (const cv::Mat1f& map : weightMaps) conditions.WriteImage(map);
}

void DumpMotionInput(int frameIndex, const cv::Mat1f& frame) {
  DumpFile(kInputs, DumpFile::Mode::kAppend).Write(frameIndex).WriteImage(frame);
}

void DumpMotionOutput(float motion, const MotionShares& shares, const cv::Mat1f& fused) {
  DumpFile(kOutputs, DumpFile::Mode::kAppend).Write(motion, shares).WriteImage(fused);
}

}  // namespace qef
