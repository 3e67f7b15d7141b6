/*
 * Fuses one call's set of steered frames into a single grey output image. combine first builds a
 * plan, in which values are checked and the state, the combiner and the frames are chosen, and
 * changes members only afterwards. Fuse then brings the running sum up to date and keeps a copy of
 * the needle frame, if there is one; the sum is windowed into the output and the needle is
 * enhanced on top of it. The running sum, the held frames and the sumIsMean flag live on from call
 * to call and have to stay in step with each other.
 */
#include <algorithm>
#include <cstddef>
#include <iterator>

#include "common/checks.h"
#include "common/frames.h"
#include "kcl/log.h"
#include "speckle/fusion/motiondump.h"
#include "speckle/fusion/xremean.h"

namespace qef {
namespace {

constexpr double kUnsearchedNeedleGainFactor = 1.2;
constexpr std::size_t kAuxHeaderBytes = 4;

// Works only in givenNeedleMode without detectedNeedleMode. The buffer must then hold the header
// and one byte for each output pixel, so a 100 x 50 output needs 5004 bytes.
void ClearAux(const FusionParams& params, std::uint8_t* aux, std::size_t outputPixels) {
  if (aux == nullptr || params.detectedNeedleMode || !params.givenNeedleMode) return;
  std::fill_n(aux, kAuxHeaderBytes + outputPixels, 0);
  // The fill zeroes the header as well, so this byte has to be set after it.
  aux[0] = 1;
}

// The host may pass the reference frame's own buffer as the output.
void ShowReference(const cv::Mat1b& reference, cv::Mat1b dst) {
  if (reference.empty()) {
    dst.setTo(0);
  } else {
    CopyFrameRows(dst.data, dst.cols, reference.data, reference.cols, 1, dst.size());
  }
}

}  // namespace

bool XreMean::combine(const std::uint8_t* const* frames, std::uint8_t* dst,
                      const FusionParams* params, FusionFrameRecord* records, std::uint8_t* aux) {
  // The only case that returns false; the output, the records and aux are left untouched.
  if (!IsInitialized()) {
    LogError(kFusionLogCategory, "KFU ERR 010");
    return false;
  }
  const CombinePlan plan =
      Plan(frames, dst, *NotNull("params", params), NotNull("records", records));

  // Planning marks the needle frames in its own copy of the records. The caller's array is written
  // only here, once the plan is complete.
  if (InNeedleMode(plan.params)) std::copy(plan.records.begin(), plan.records.end(), records);
  ClearAux(plan.params, aux, plan.dst.total());
  // CombineFull reads m_state, so the new state must be stored before either path runs.
  m_state = plan.state;
  if (plan.restarts) RestartAccumulation();
  m_state == CombineState::kPartial ? CombinePartial(plan) : CombineFull(plan);
  return true;
}

// ---- Planning ----

CombinePlan XreMean::Plan(const std::uint8_t* const* frames, std::uint8_t* dst,
                          const FusionParams& params, const FusionFrameRecord* records) const {
  // This comes first because the lines below use the frame count and the image size of params to
  // reach into the caller's buffers.
  m_layout.CheckSameAs(params);
  CombinePlan plan{params,
                   frames,
                   {records, records + params.frameCount},
                   Packed("dst", dst, params.outputWidth, params.height)};
  CheckCallValues(params, plan.records);
  MarkNeedleFramesAtCombine(params, plan.records);
  plan.state =
      NextCombineState(m_state, std::ssize(m_steerMap) == params.frameCount, params.forcePartial);
  // The order matters: NeedsRestart reads the state and the combiner, and CompoundedFrames reads
  // whether the call restarts.
  plan.combiner = ChooseCombiner(params);
  plan.restarts = NeedsRestart(plan);
  if (plan.combiner != Combiner::kNone) {
    plan.compounded = CompoundedFrames(plan);
    plan.needleFrames = NeedleFrames(plan);
  }
  // The gain is needed only where a needle can be enhanced, and kReferenceOnly returns before that
  // step.
  if (!plan.needleFrames.empty() && plan.state != CombineState::kReferenceOnly)
    Finite("params.needleGainDb", params.needleGainDb);
  // Reported while no needle has been found.
  if (plan.combiner == Combiner::kNeedle)
    FiniteAsFloat("params.defaultNeedleAngle", params.defaultNeedleAngle);
  if (plan.state == CombineState::kReferenceOnly) {
    const int index =
        InRange("params.referenceFrame", params.referenceFrame, 0, params.frameCount - 1);
    // A frame that is not compound leaves the reference empty, and the output is then set to 0.
    if (plan.records[index].compound) plan.reference = plan.Frame(index);
  }
  return plan;
}

// The needle search takes precedence over m_mode, but it needs the full QEF_FUSION_MAX_FRAMES
// frames. Otherwise the mode decides, and for the remaining modes the number of steering slots.
Combiner XreMean::ChooseCombiner(const FusionParams& params) const {
  if (InNeedleMode(params) && !params.needlePathOff && params.frameCount == QEF_FUSION_MAX_FRAMES) {
    return Combiner::kNeedle;
  }
  if (m_mode == FusionMode::kMax) return Combiner::kMax;
  if (m_mode == FusionMode::kCor) return Combiner::kCor;
  if (m_mode == FusionMode::kMean) return Combiner::kMean;
  if (m_slots.count == 0 || m_slots.count == 8) return Combiner::kNone;
  // With 3 or 5 slots and the motion test on, this gives kMotion; 4 slots give kMean.
  const bool testsMotion = (m_slots.count == 3 || m_slots.count == 5) && !params.motionTestOff;
  return testsMotion ? Combiner::kMotion : Combiner::kMean;
}

// A mean takes a frame's old share out of the sum, which it cannot if another fusion made the sum.
bool XreMean::NeedsRestart(const CombinePlan& plan) const {
  if (plan.state == CombineState::kRestarted) return true;
  // Only a mean that is about to take in a new compound frame forces a restart. If no such frame
  // was updated, a sum made by another combiner stays as it is.
  const bool updatesMean =
      (plan.combiner == Combiner::kMean || plan.combiner == Combiner::kNeedle) &&
      std::any_of(m_steerMap.begin(), m_steerMap.end(),
                  [&](int i) { return plan.records[i].compound && plan.records[i].updated; });
  return updatesMean && !m_images.sumIsMean;
}

std::vector<WeightedSubFrame> XreMean::CompoundedFrames(const CombinePlan& plan) const {
  std::vector<WeightedSubFrame> frames;
  for (const int i : m_steerMap) {
    const FusionFrameRecord& record = plan.records[i];
    // Normally only updated frames enter the fusion. A restart clears the share of each frame, so
    // the unchanged ones have to enter again too.
    if (!record.compound || !(record.updated || plan.restarts)) continue;
    const auto brightness =
        plan.params.compensateBrightness ? m_brightness[i] : BrightnessCompensation();
    frames.push_back(
        {i, {plan.Frame(i), brightness}, m_images.weights.maps[i], record.steerAngle == 0});
  }
  return frames;
}

std::vector<int> XreMean::NeedleFrames(const CombinePlan& plan) const {
  const FusionParams& params = plan.params;
  std::vector<int> frames;
  // The search gets all frames that are not compound, in the order of the steer map, and its
  // settings are checked only if there are such frames.
  if (plan.combiner == Combiner::kNeedle) {
    std::copy_if(m_steerMap.begin(), m_steerMap.end(), std::back_inserter(frames),
                 [&](int i) { return !plan.records[i].compound; });
    if (!frames.empty()) CheckNeedleSearch(params);
  } else if (!(params.needlePathOff && params.needleBlendOff)) {
    // Without a search there is nothing to compare, so the last frame in the steer map that has a
    // needle steer angle is taken. Setting both needlePathOff and needleBlendOff gives no needle
    // at all.
    const auto last = std::find_if(m_steerMap.rbegin(), m_steerMap.rend(), [&](int i) {
      return HasNeedleSteerAngle(params, plan.records[i]);
    });
    if (last != m_steerMap.rend()) frames.push_back(*last);
  }
  for (const int i : frames) plan.Frame(i);  // refuses a missing one
  return frames;
}

// ---- The two paths ----

void XreMean::CombineFull(const CombinePlan& plan) {
  // The fusion runs in kReferenceOnly too, so the sum keeps up while the reference is shown. It
  // also has to read the frames before the output is written, as the two may share a buffer.
  const bool hasNeedle = Fuse(plan);
  if (m_state == CombineState::kReferenceOnly) return ShowReference(plan.reference, plan.dst);
  OutputWindow(plan.dst);
  if (!hasNeedle) return;
  const FusionParams& params = plan.params;
  // A needle that was not searched for gets a stronger gain: 10 dB becomes 12 dB.
  const double gainDb =
      params.needleGainDb * (params.needlePathOff ? kUnsearchedNeedleGainFactor : 1);
  m_needleEnhancer.Enhance(m_images.needleBuffer, plan.dst, gainDb, params.needleAlpha);
}

void XreMean::CombinePartial(const CombinePlan& plan) {
  const bool hasNeedle = Fuse(plan);
  OutputWindow(plan.dst);
  if (!hasNeedle) return;
  // The gain goes in as given; the factor for an unsearched needle belongs to the full path.
  m_needleEnhancer.Enhance(m_images.needleBuffer, plan.dst, plan.params.needleGainDb,
                           plan.params.needleAlpha);
}

// The sum and the held frames must be cleared together. The mean takes a frame's held share out of
// the sum, so a share left behind would be subtracted from a sum that no longer contains it.
void XreMean::RestartAccumulation() {
  m_images.runningSum.setTo(0);
  for (SubFrame& held : m_images.held) {
    held.pixels.setTo(0);
    held.brightness = {};
  }
  m_images.sumIsMean = true;
  m_motion.Restart();
}

void XreMean::OutputWindow(cv::Mat1b dst) const {
  ApplyGreyWindow(m_images.runningSum, m_settings.windowLow, m_settings.windowHigh, dst);
}

// ---- The combiners ----

bool XreMean::Fuse(const CombinePlan& plan) {
  std::optional<int> needleFrame;
  if (!plan.needleFrames.empty()) needleFrame = plan.needleFrames.back();
  switch (plan.combiner) {
    case Combiner::kMean:
      FuseMean(plan.compounded);
      break;
    case Combiner::kMax:
      FuseMax(plan.compounded);
      break;
    case Combiner::kCor:
      FuseCor(plan.compounded);
      break;
    case Combiner::kMotion:
      FuseMotion(plan);
      break;
    case Combiner::kNeedle:
      // This replaces the default choice, so a search without a result shows no needle even though
      // there were needle frames.
      needleFrame = FuseNeedleFrame(plan);
      break;
    case Combiner::kNone:
      // The sum is not changed here, and the caller goes on to show it as it stands.
      LogError(kFusionLogCategory, "motion_level_ is %d", m_slots.count);
      break;
  }
  if (needleFrame) KeepNeedleFrame(plan.Frame(*needleFrame));
  return needleFrame.has_value();
}

void XreMean::FuseMean(std::span<const WeightedSubFrame> frames) {
  UpdateMean(frames, m_images.held, m_images.runningSum);
}

void XreMean::FuseMax(std::span<const WeightedSubFrame> frames) {
  // A maximum does not consist of shares that can be taken out again. Clearing the flag makes the
  // next mean with an updated frame start afresh.
  m_images.sumIsMean = false;
  TakeMaximum(frames, m_images.runningSum);
}

void XreMean::FuseCor(std::span<const WeightedSubFrame> frames) {
  m_images.sumIsMean = false;
  Correlate(frames, m_images.weights.sum, m_images.runningSum);
}

// A mean until every slot has a reference.
void XreMean::FuseMotion(const CombinePlan& plan) {
  for (const WeightedSubFrame& frame : plan.compounded) {
    // A frame that was not updated is listed only after a restart. It is not used to measure
    // motion and joins the mean as long as references are missing.
    const bool settled =
        plan.records[frame.index].updated ? MotionWeights(frame) : m_motion.ReferencesComplete();
    if (!settled) FuseMean({&frame, 1});
  }
}

// Returns false if the frame is still to enter the mean.
bool XreMean::MotionWeights(const WeightedSubFrame& frame) {
  const bool dumps = MotionDumpIsOn();
  CompensateBrightness(frame.frame, m_images.conversion);
  if (dumps) DumpMotionInput(frame.index, m_images.conversion);

  const int slot = m_slots.ofFrame[frame.index];
  // A frame without a slot cannot be tracked, so it counts as settled once the references are
  // complete.
  if (slot == SteeringSlots::kNone) return m_motion.ReferencesComplete();
  if (!m_motion.ReferencesComplete()) {
    m_motion.Acquire(m_images.conversion, slot, m_slots.count);
    // The frame that supplies a reference still enters the mean, even if it completes the set.
    return false;
  }
  const std::optional<float> motion = m_motion.Track(m_images.conversion, slot, m_settings);
  if (!motion) {
    LogError(kFusionLogCategory, "isnan(motion_vector)");
    // Counts as settled, so the sum keeps its last content and the frame is not averaged in.
    return true;
  }

  const MotionShares shares = SharesForMotion(*motion, m_slots.count, frame.index);
  m_images.sumIsMean = false;
  AverageSlots(SlotShares(shares), m_images.runningSum);
  if (dumps) DumpMotionOutput(*motion, shares, m_images.runningSum);
  return true;
}

std::vector<SlotShare> XreMean::SlotShares(const MotionShares& shares) const {
  std::vector<SlotShare> slots;
  for (int i = 0; i < m_layout.frameCount; ++i) {
    const int slot = m_slots.ofFrame[i];
    if (slot == SteeringSlots::kNone) continue;
    // Slot 0 has a share of its own and the following slots go in pairs: 1 and 2 use share 1, 3
    // and 4 use share 2.
    slots.push_back({m_motion.Reference(slot), m_images.weights.maps[i], shares[(slot + 1) / 2]});
  }
  return slots;
}

// Returns the index of the frame that shows the needle best.
std::optional<int> XreMean::FuseNeedleFrame(const CombinePlan& plan) {
  FuseMean(plan.compounded);
  std::vector<NeedleSighting> sightings;
  sightings.reserve(plan.needleFrames.size());
  for (const int i : plan.needleFrames) {
    sightings.push_back(SearchNeedleFrame(plan.Frame(i), plan.records[i].steerAngle, plan.params));
  }
  const std::optional<int> chosen = m_needle.Follow(sightings, plan.params);
  if (!chosen) return std::nullopt;
  // Follow answers with a position among the sightings, which run parallel to needleFrames. With
  // needle frames 5, 7 and 9, position 1 means frame 7.
  return plan.needleFrames[*chosen];
}

// A copy, because the output may be written over the frame.
void XreMean::KeepNeedleFrame(const cv::Mat1b& frame) { frame.copyTo(m_images.needleBuffer); }

}  // namespace qef
