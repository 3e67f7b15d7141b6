#pragma once

#include <array>
#include <optional>

#include <opencv2/core.hpp>

#include "qef/speckle.h"
#include "speckle/fusion/fusionsetup.h"
#include "speckle/fusion/motionestimate.h"

namespace qef {

// The share of slot 0, of slots 1 and 2 each, of slots 3 and 4 each, and so on.
using MotionShares = std::array<float, 5>;

// For three or five slots. With five, the pairs change places unless the new frame is of the outer.
MotionShares SharesForMotion(float motion, int slotCount, int frameIndex);

// The lines that a steered frame leaves black on its wider side, per sample of depth, at the
// deepest sample that holds an echo.
std::optional<float> SlotSlope(const cv::Mat1f& frame);

// The latest frame of each steering slot, and how much the scene has been moving.
class MotionMemory {
 public:
  void Restart() { *this = {}; }

  // A new set-up may have slots that are still without a frame.
  void AdoptSlotCount(int slotCount);

  bool ReferencesComplete() const { return m_complete; }
  const cv::Mat1f& Reference(int slot) const { return m_references[slot]; }

  // Takes a frame while references are missing.
  void Acquire(const cv::Mat1f& frame, int slot, int slotCount);

  // Compares a frame with its slot's reference and takes it as the new one. Returns the smoothed
  // motion, or nothing if this frame's could not be told.
  std::optional<float> Track(const cv::Mat1f& frame, int slot, const FusionSettings& settings);

 private:
  bool HasReferences(int slotCount) const;
  float Measure(const cv::Mat1f& frame, const cv::Mat1f& reference, float ceiling);

  PerSubFrame<cv::Mat1f> m_references;
  bool m_complete = false;
  PerSubFrame<float> m_slopes{1, 1, 1, 1, 1, 1, 1, 1, 1};
  float m_ratio = 1;      // the slope that the estimate's margins allow for
  float m_smoothed = -1;  // below 0 until there is one
  MotionEstimator m_estimator;
};

}  // namespace qef
