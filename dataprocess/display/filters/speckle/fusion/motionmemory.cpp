/*
 * Keeps the last frame of each steering slot and turns the change within a slot into a smoothed
 * motion level, from which the shares of the slots follow. Acquire fills the slots and learns from
 * the black wedges how wide the estimate's margins must be. Track needs its slot's reference to be
 * there already. More motion shifts weight towards slot 0.
 */
#include "speckle/fusion/motionmemory.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qef {
namespace {

constexpr float kSlightMotion = 0.2f;
constexpr float kStrongMotion = 0.7f;
constexpr double kEqualSlopes = 0.01;

MotionShares SharesOfThree(float motion) {
  if (motion <= kSlightMotion) return {0.35f, 0.325f};
  // The shares of all slots add up to 1: motion 0.6 gives slot 0 a share of 0.6 and the two others
  // 0.2 each.
  const float unsteered = 0.5f * motion + 0.3f;
  return {unsteered, (0.8f - unsteered) * 0.5f + 0.1f};
}

MotionShares SharesOfFive(float motion) {
  if (motion <= kSlightMotion) return {0.3f, 0.2f, 0.15f};
  const float unsteered = 0.5f * motion + 0.2f;
  if (motion > kStrongMotion) return {unsteered, (0.95f - unsteered) * 0.5f, 0.025f};
  const float larger = (0.7f - unsteered) * 0.5f + 0.1f;
  // Motion 0.5 gives 0.45, 0.225 and 0.05, and 0.45 + 2 * 0.225 + 2 * 0.05 = 1.
  return {unsteered, larger, ((0.9f - unsteered) - 2 * larger) * 0.5f + 0.05f};
}

DynArray<const float, 2> ArrayOver(const cv::Mat1f& image) {
  return DynArray<const float, 2>::wrap(image[0], {image.cols, image.rows});
}

}  // namespace

MotionShares SharesForMotion(float motion, int slotCount, int frameIndex) {
  if (slotCount == 3) return SharesOfThree(motion);
  MotionShares shares = SharesOfFive(motion);
  if (frameIndex < 3) std::swap(shares[1], shares[2]);
  return shares;
}

std::optional<float> SlotSlope(const cv::Mat1f& frame) {
  for (int x = frame.cols - 1; x >= 0; --x) {
    int fromTop = frame.rows;
    int fromBottom = frame.rows;
    // The first lit line sets fromTop and the last one fromBottom. With 100 lines, lit from 20 to
    // 99 at x = 200, they are 21 and 1, and the slope is 21 / 200 = 0.105.
    for (int y = 0; y < frame.rows; ++y) {
      if (frame(y, x) <= 0) continue;
      fromTop = std::min(fromTop, y + 1);
      fromBottom = frame.rows - y;
    }
    if (fromTop < frame.rows)
      return static_cast<float>(std::max(fromTop, fromBottom)) / static_cast<float>(x);
  }
  return std::nullopt;
}

void MotionMemory::AdoptSlotCount(int slotCount) {
  // This can withdraw completeness but not grant it. Going from three slots to five with slots 3
  // and 4 empty clears the flag, and Acquire has to set it again.
  m_complete = m_complete && HasReferences(slotCount);
}

bool MotionMemory::HasReferences(int slotCount) const {
  return std::none_of(m_references.begin(), m_references.begin() + slotCount,
                      [](const cv::Mat1f& reference) { return reference.empty(); });
}

void MotionMemory::Acquire(const cv::Mat1f& frame, int slot, int slotCount) {
  frame.copyTo(m_references[slot]);
  // An all-black frame has no slope and leaves the earlier value in place.
  m_slopes[slot] = SlotSlope(frame).value_or(m_slopes[slot]);
  m_complete = HasReferences(slotCount);
  if (!m_complete) return;

  // The flattest is the unsteered frame's. The next two are trusted if they mirror each other.
  std::sort(m_slopes.begin(), m_slopes.begin() + slotCount);
  // Slopes of 0.005, 0.300 and 0.305 set the ratio to 0.305. If the two differ by more, the ratio
  // stays as it was.
  if (slotCount > 2 && m_slopes[2] - m_slopes[1] < kEqualSlopes) m_ratio = m_slopes[2];
}

std::optional<float> MotionMemory::Track(const cv::Mat1f& frame, int slot,
                                         const FusionSettings& settings) {
  const float motion = Measure(frame, m_references[slot], settings.motionCeiling);
  // Also after a failed estimate: a featureless reference would otherwise fail every later one.
  frame.copyTo(m_references[slot]);

  const float previous = m_smoothed < 0 ? motion : m_smoothed;
  // The factor is the weight of the past: previous 0.4, motion 0.2 and a fall factor of 0.75 give
  // 0.25 * 0.2 + 0.75 * 0.4 = 0.35. The first level is its own past and passes unchanged.
  const float kept = previous > motion ? settings.motionFallFactor : settings.motionRiseFactor;
  const float smoothed = (1 - kept) * motion + kept * previous;
  // A NaN motion ends here, before it can reach m_smoothed, so the next good frame continues from
  // the last valid level.
  if (std::isnan(smoothed)) return std::nullopt;
  m_smoothed = smoothed;
  return smoothed;
}

float MotionMemory::Measure(const cv::Mat1f& frame, const cv::Mat1f& reference, float ceiling) {
  // The wedges of both sides at full depth must leave some lines between them: 400 samples at
  // ratio 0.105 need more than 84 lines.
  const bool roomForMargins =
      static_cast<float>(frame.rows) > 2 * static_cast<float>(frame.cols) * m_ratio;
  if (!roomForMargins) return kUnmeasuredMotion;
  return estimateMotionNcc(m_estimator, ArrayOver(reference), ArrayOver(frame), m_ratio, ceiling)
      .motion;
}

}  // namespace qef
