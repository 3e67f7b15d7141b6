/*
 * Declares the fusion filter in three layers: the interface the host calls, a base with the state
 * common to filters, and the filter itself. Init prepares settings, steering slots, weights and
 * buffers, which combine then has at hand for each compound frame. The buffers are grouped in one
 * struct, so that a set-up can build them aside and swap them in as a whole. Motion memory and
 * needle tracker stand apart from that group because they can outlast a set-up.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <opencv2/core.hpp>

#include "qef/speckle.h"
#include "speckle/fusion/combineplan.h"
#include "speckle/fusion/combiners.h"
#include "speckle/fusion/fusionsetup.h"
#include "speckle/fusion/motionmemory.h"
#include "speckle/fusion/weightmaps.h"
#include "speckle/needle/needleenhancement.h"
#include "speckle/needle/needletracker.h"

namespace qef {

// The host's arrays arrive as pointers: only the filter can tell which of them a call needs.
class KFusionAlgorithmAPI {
 public:
  virtual ~KFusionAlgorithmAPI() = default;

  virtual bool combine(const std::uint8_t* const* frames, std::uint8_t* dst,
                       const FusionParams* params, FusionFrameRecord* records,
                       std::uint8_t* aux) = 0;
  // The records are both input and output, with one entry per frame of the layout. False means
  // that the set-up was refused; values that fail a check can also end in an exception.
  virtual bool Init(const FusionParams& params, FusionFrameRecord* records,
                    const FusionSettings& settings, const ScanLineInputs& lines,
                    const float* levels) = 0;
  virtual float GetNeedleEnhanceAngle() const = 0;
};

class KFusionAlgorithm : public KFusionAlgorithmAPI {
 public:
  virtual bool IsInitialized() const { return m_initialised; }

 protected:
  // Set at the end of a successful Init and cleared when the buffers are released. A refused
  // window returns earlier and leaves it unchanged.
  bool m_initialised = false;
  // Init compares a new layout with this one to decide whether the motion history may stay.
  FusionLayout m_layout;
  CNeedleEnhancement m_needleEnhancer;
};

// Set-up is in xremean.cpp, the work on each compound frame in xremeancombine.cpp.
class XreMean final : public KFusionAlgorithm {
 public:
  bool combine(const std::uint8_t* const* frames, std::uint8_t* dst, const FusionParams* params,
               FusionFrameRecord* records, std::uint8_t* aux) override;
  bool Init(const FusionParams& params, FusionFrameRecord* records, const FusionSettings& settings,
            const ScanLineInputs& lines, const float* levels) override;
  float GetNeedleEnhanceAngle() const override { return LastNeedleAngle(); }

 private:
  struct Images {
    FusionWeights weights;
    cv::Mat1f runningSum;        // the fused frame, before the window
    std::vector<SubFrame> held;  // by frame index: what the mean was last given
    // Starts as true because the sum and the held frames are all zero after a set-up.
    bool sumIsMean = true;       // and so is the weighted sum of `held`
    cv::Mat1f conversion;
    cv::Mat1b needleBuffer;
  };

  // Static, so it cannot touch the filter's state while the outcome of a set-up is still open.
  static std::optional<Images> BuildImages(const FusionParams& params,
                                           const FusionSettings& settings,
                                           std::span<FusionFrameRecord> records,
                                           const ScanLineInputs& lines);
  // Leaves m_layout and the settings as they are; only the images, the motion memory and the
  // initialised flag are reset.
  void ReleaseBuffers();

  CombinePlan Plan(const std::uint8_t* const* frames, std::uint8_t* dst, const FusionParams& params,
                   const FusionFrameRecord* records) const;
  Combiner ChooseCombiner(const FusionParams& params) const;
  bool NeedsRestart(const CombinePlan& plan) const;
  std::vector<WeightedSubFrame> CompoundedFrames(const CombinePlan& plan) const;
  std::vector<int> NeedleFrames(const CombinePlan& plan) const;

  void CombineFull(const CombinePlan& plan);
  void CombinePartial(const CombinePlan& plan);
  void RestartAccumulation();

  // Returns whether the needle buffer holds a frame to blend.
  bool Fuse(const CombinePlan& plan);
  void FuseMean(std::span<const WeightedSubFrame> frames);
  void FuseMax(std::span<const WeightedSubFrame> frames);
  void FuseCor(std::span<const WeightedSubFrame> frames);
  void FuseMotion(const CombinePlan& plan);
  bool MotionWeights(const WeightedSubFrame& frame);
  std::vector<SlotShare> SlotShares(const MotionShares& shares) const;
  std::optional<int> FuseNeedleFrame(const CombinePlan& plan);
  void KeepNeedleFrame(const cv::Mat1b& frame);

  void OutputWindow(cv::Mat1b dst) const;

  FusionSettings m_settings{};
  // Derived from m_settings in Init, so the two must change together.
  FusionMode m_mode = FusionMode::kMean;
  std::vector<int> m_steerMap;
  PerSubFrame<BrightnessCompensation> m_brightness{};
  SteeringSlots m_slots;
  Images m_images;

  CombineState m_state = CombineState::kNew;
  // Survives an Init that keeps frame size and count, but loses its completeness if the new slots
  // include one without a frame.
  MotionMemory m_motion;
  // Init starts it from the defaults only in the given needle mode with the full number of frames.
  NeedleTracker m_needle;
};

}  // namespace qef
