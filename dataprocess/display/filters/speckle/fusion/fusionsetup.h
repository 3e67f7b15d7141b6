// What the host's records say about a set of sub-frames.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <opencv2/core.hpp>

#include "qef/speckle.h"
#include "speckle/fusion/combiners.h"

namespace qef {

inline constexpr char kFusionLogCategory[] = "Cat_28";

template <typename T>
using PerSubFrame = std::array<T, QEF_FUSION_MAX_FRAMES>;

enum class FusionMode { kMean, kMax, kCor, kMotion };

FusionMode FusionModeOf(const FusionSettings& settings);

struct FusionLayout {
  cv::Size frameSize;
  int outputWidth = 0;
  int frameCount = 0;

  // Refuses sizes that cannot work.
  static FusionLayout Of(const FusionParams& params);

  // Refuses a record with other sizes.
  void CheckSameAs(const FusionParams& params) const;
};

// Refuse a value that is not a finite number where Init reads it, and NaN as an order key. The
// weights check the values that only some geometries read.
void CheckSetUpValues(const FusionParams& params, std::span<const FusionFrameRecord> records,
                      const FusionSettings& settings);

// The same for the values of the records that every call of combine reads.
void CheckCallValues(const FusionParams& params, std::span<const FusionFrameRecord> records);

// The name of a field of records[frame], for a refusal.
std::string RecordField(int frame, std::string_view field);

// The indices of the compounded frames by ascending key. Of equal keys the first frame is kept.
std::vector<int> SteerMapOf(std::span<const FusionFrameRecord> records);

// `levels` belong to the frames by ascending steer angle. Of equal angles the first frame gets one.
PerSubFrame<BrightnessCompensation> BrightnessTables(std::span<const FusionFrameRecord> records,
                                                     const FusionSettings& settings,
                                                     const float* levels);

// Numbers the steering positions for the motion fusion.
struct SteeringSlots {
  static constexpr int kNone = -1;  // of a needle frame

  PerSubFrame<int> ofFrame{kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone};
  int count = 0;

  // An unsteered frame always gets slot 0, so it shares that with a steered frame before it.
  void Assign(const FusionParams& params, std::span<const FusionFrameRecord> records);
};

inline bool InNeedleMode(const FusionParams& params) {
  return params.detectedNeedleMode || params.givenNeedleMode;
}

// Whether a needle mode is on and the frame is steered by exactly that mode's angle.
bool HasNeedleSteerAngle(const FusionParams& params, const FusionFrameRecord& record);

// Take the needle frames out of the compound. The two calls' rules differ where there are fewer
// than nine frames or both needle modes are on.
void MarkNeedleFramesAtInit(const FusionParams& params, std::span<FusionFrameRecord> records);
void MarkNeedleFramesAtCombine(const FusionParams& params, std::span<FusionFrameRecord> records);

}  // namespace qef
