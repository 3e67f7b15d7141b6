/*
 * Turns the host's parameters and records into what the fusion works with: sizes, mode, frame
 * order, brightness and steering slots. The MarkNeedleFrames functions rewrite the records'
 * compound flags, which SteerMapOf and CheckSetUpValues then read, so marking has to come before
 * both. Brightness and slots are worked out from all records, whatever their flags. A FusionLayout
 * is taken once and later parameters are compared with it.
 */
#include "speckle/fusion/fusionsetup.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <string_view>

#include "common/checks.h"

namespace qef {
namespace {

constexpr double kSteepestCompoundedAngle = 0.19;  // radians
// Wider than the DBL_EPSILON in HasNeedleSteerAngle: a frame 1e-7 off the needle's angle gets no
// slot, yet does not count as needle-steered there.
constexpr double kSameSlotAngle = 1e-6;            // radians
constexpr float kLowestKnee = 1.0f;

// The map is already sorted by key, so walking it gives the frames in ascending order.
std::vector<int> FramesInOrder(const std::map<double, int>& framesByKey) {
  std::vector<int> frames;
  frames.reserve(framesByKey.size());
  for (const auto& [key, frame] : framesByKey) frames.push_back(frame);
  return frames;
}

void CheckUnchanged(std::string_view name, int value, int atInit) {
  if (value != atInit) Refuse(name, " is ", value, "; it must be ", atInit, " as at Init");
}

// Overwrites the flag both ways: a frame that the host left out comes back in if its angle is
// small enough. The two LeaveOut functions only clear flags.
void CompoundGentlySteered(std::span<FusionFrameRecord> records) {
  for (FusionFrameRecord& record : records) {
    record.compound = std::abs(record.steerAngle) <= kSteepestCompoundedAngle;
  }
}

void LeaveOutNeedleSteered(const FusionParams& params, std::span<FusionFrameRecord> records) {
  for (FusionFrameRecord& record : records) {
    if (HasNeedleSteerAngle(params, record)) record.compound = false;
  }
}

// The needle frames are counted back from the ninth, however many frames there are.
void LeaveOutLastOfNine(const FusionParams& params, std::span<FusionFrameRecord> records) {
  // With a needleFrameCount of 2, frames 7 and 8 are left out of nine. Of seven frames none is, as
  // the last has index 6 and 9 - 6 is 3.
  for (int i = 0; i < std::ssize(records); ++i) {
    if (QEF_FUSION_MAX_FRAMES - i <= params.needleFrameCount) records[i].compound = false;
  }
}

// The angle that a needle mode takes out of the compound is read while that mode is on.
void CheckSteerAngles(const FusionParams& params, std::span<const FusionFrameRecord> records) {
  if (params.detectedNeedleMode)
    Finite("params.detectedNeedleSteerAngle", params.detectedNeedleSteerAngle);
  if (params.givenNeedleMode) Finite("params.givenNeedleSteerAngle", params.givenNeedleSteerAngle);
  // Every call checks them, so a frame's name is only built for a refusal.
  for (int i = 0; i < std::ssize(records); ++i) {
    if (!std::isfinite(records[i].steerAngle)) {
      Finite(RecordField(i, "steerAngle"), records[i].steerAngle);
    }
  }
}

}  // namespace

std::string RecordField(int frame, std::string_view field) {
  return "records[" + std::to_string(frame) + "]." + std::string(field);
}

// Order keys are checked just for frames whose flag is set at this moment. Since marking can set
// flags, a check made before it could miss a NaN key.
void CheckSetUpValues(const FusionParams& params, std::span<const FusionFrameRecord> records,
                      const FusionSettings& settings) {
  CheckSteerAngles(params, records);
  for (int i = 0; i < std::ssize(records); ++i) {
    // An infinite key still has its place in the order; NaN has none.
    if (records[i].compound) Number(RecordField(i, "orderKey"), records[i].orderKey);
    if (params.positionMode == QEF_FUSION_POSITIONS_FROM_OFFSET) {
      Finite(RecordField(i, "referenceSteerAngle"), records[i].referenceSteerAngle);
      Finite(RecordField(i, "lateralOffset"), records[i].lateralOffset);
    }
  }
  Finite("params.radius", params.radius);
  Finite("params.originDepth", params.originDepth);
  Finite("settings.brightnessScale", settings.brightnessScale);
  Finite("settings.brightnessKnee", settings.brightnessKnee);
  if (FusionModeOf(settings) == FusionMode::kMotion) {
    Finite("settings.motionCeiling", settings.motionCeiling);
    Finite("settings.motionFallFactor", settings.motionFallFactor);
    Finite("settings.motionRiseFactor", settings.motionRiseFactor);
  }
  if (params.givenNeedleMode && std::ssize(records) == QEF_FUSION_MAX_FRAMES)
    FiniteAsFloat("params.defaultNeedleAngle", params.defaultNeedleAngle);
}

void CheckCallValues(const FusionParams& params, std::span<const FusionFrameRecord> records) {
  CheckSteerAngles(params, records);
}

FusionMode FusionModeOf(const FusionSettings& settings) {
  // The search stops at the array's end, so a name that fills modeName without a terminator is not
  // read beyond it.
  const std::string_view name(settings.modeName, std::find(std::begin(settings.modeName),
                                                           std::end(settings.modeName), '\0'));
  if (name == "Max") return FusionMode::kMax;
  if (name == "Cor") return FusionMode::kCor;
  if (name == "Motion") return FusionMode::kMotion;
  return FusionMode::kMean;  // "Brightness" too: the compensation has a switch of its own
}

// The width is checked before the height because it divides the height's limit. That limit keeps
// width * height within int: a width of 1024 allows at most 2097151 lines. The limit on frameCount
// keeps frame indices inside the PerSubFrame arrays.
FusionLayout FusionLayout::Of(const FusionParams& params) {
  InRange("params.frameCount", params.frameCount, 1, QEF_FUSION_MAX_FRAMES);
  AtLeast("params.width", params.width, 1);
  InRange("params.height", params.height, 1, std::numeric_limits<int>::max() / params.width);
  InRange("params.outputWidth", params.outputWidth, 1, params.width);
  return {{params.width, params.height}, params.outputWidth, params.frameCount};
}

void FusionLayout::CheckSameAs(const FusionParams& params) const {
  CheckUnchanged("params.width", params.width, frameSize.width);
  CheckUnchanged("params.height", params.height, frameSize.height);
  CheckUnchanged("params.outputWidth", params.outputWidth, outputWidth);
  CheckUnchanged("params.frameCount", params.frameCount, frameCount);
}

// emplace leaves an existing entry alone. Compounded frames with keys 0.2, -0.1, 0.2 give the map
// 1, 0, and frame 2 is dropped although its flag stays set.
std::vector<int> SteerMapOf(std::span<const FusionFrameRecord> records) {
  std::map<double, int> framesByKey;
  for (int i = 0; i < std::ssize(records); ++i) {
    if (records[i].compound) framesByKey.emplace(records[i].orderKey, i);
  }
  return FramesInOrder(framesByKey);
}

PerSubFrame<BrightnessCompensation> BrightnessTables(std::span<const FusionFrameRecord> records,
                                                     const FusionSettings& settings,
                                                     const float* levels) {
  // Frames outside the compound take a level too. For angles 0.1, -0.1, 0.1, levels[0] goes to
  // frame 1 and levels[1] to frame 0; frame 2 keeps the neutral defaults and levels[2] is not
  // read.
  std::map<double, int> framesByAngle;
  for (int i = 0; i < std::ssize(records); ++i) framesByAngle.emplace(records[i].steerAngle, i);

  // The floor keeps the knee positive, so dividing the offset by it below cannot fail or enlarge
  // it.
  const float knee = std::max(settings.brightnessKnee, kLowestKnee);
  PerSubFrame<BrightnessCompensation> tables{};
  const std::vector<int> frames = FramesInOrder(framesByAngle);
  for (int k = 0; k < std::ssize(frames); ++k) {
    const int frame = frames[k];
    const std::string name = "levels[" + std::to_string(k) + "]";
    const float level = Finite(name, levels[k]);
    // The product has its own check because two finite factors can still overflow.
    const float offset =
        Finite(name + " x settings.brightnessScale", level * settings.brightnessScale);
    // A negative level leaves knee 0 and gain 1, which shifts all greys alike. A level of 0 meets
    // neither condition and changes nothing.
    if (level < 0) tables[frame] = {.offset = offset};
    if (level > 0) tables[frame] = {.offset = offset, .knee = knee, .gain = 1 + offset / knee};
  }
  return tables;
}

// Steered frames each take a new slot, even at equal angles. Angles 0, 0.1, -0.1 give slots 0, 1,
// 2, while 0.1, 0, -0.1 give 0, 0, 1 and a count of 2.
void SteeringSlots::Assign(const FusionParams& params, std::span<const FusionFrameRecord> records) {
  count = 0;
  for (int i = 0; i < std::ssize(records); ++i) {
    const auto steeredBy = [&](double angle) {
      return std::abs(records[i].steerAngle - angle) < kSameSlotAngle;
    };
    // Tested before the unsteered case, so a frame at angle 0 gets no slot when the needle's angle
    // is 0 as well.
    if ((params.detectedNeedleMode && steeredBy(params.detectedNeedleSteerAngle)) ||
        (params.givenNeedleMode && steeredBy(params.givenNeedleSteerAngle))) {
      ofFrame[i] = kNone;
    } else if (steeredBy(0)) {
      ofFrame[i] = 0;
      // Reserves slot 0 if nothing has yet, without lowering a count that earlier steered frames
      // have raised.
      count = std::max(count, 1);
    } else {
      ofFrame[i] = count++;
    }
  }
}

bool HasNeedleSteerAngle(const FusionParams& params, const FusionFrameRecord& record) {
  // With both modes on, the detected needle's angle decides and the given one is ignored.
  const double angle =
      params.detectedNeedleMode ? params.detectedNeedleSteerAngle : params.givenNeedleSteerAngle;
  return InNeedleMode(params) && std::abs(record.steerAngle - angle) <= DBL_EPSILON;
}

void MarkNeedleFramesAtInit(const FusionParams& params, std::span<FusionFrameRecord> records) {
  if (records.size() != QEF_FUSION_MAX_FRAMES) return LeaveOutNeedleSteered(params, records);
  // This step must precede the next: it assigns all flags anew and would bring back frames that
  // LeaveOutLastOfNine had cleared. With both modes on, nine frames go through both.
  if (params.detectedNeedleMode) CompoundGentlySteered(records);
  if (params.givenNeedleMode) LeaveOutLastOfNine(params, records);
}

void MarkNeedleFramesAtCombine(const FusionParams& params, std::span<FusionFrameRecord> records) {
  // At most one rule applies here, and detection comes first. With both modes on and nine frames,
  // the last ones are judged by angle alone. In given mode a shorter set is still counted from the
  // ninth frame, whereas Init goes by the angle.
  if (params.detectedNeedleMode && records.size() == QEF_FUSION_MAX_FRAMES) {
    CompoundGentlySteered(records);
  } else if (params.detectedNeedleMode) {
    LeaveOutNeedleSteered(params, records);
  } else if (params.givenNeedleMode) {
    LeaveOutLastOfNine(params, records);
  }
}

}  // namespace qef
