/*
 * Drives the fusion filter with sets of steered frames that start out workable and drift field by
 * field towards hostile values. Fusion runs the loop: it changes the CompoundSet, sometimes calls
 * Init, then calls Combine with the same set. Filter and set both last from call to call, so
 * Combine can meet a filter that was initialised from older settings. Init and Combine hand over
 * copies of the parameters and records, which keeps the set's own sizes true to its buffers.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/harness.h"
#include "phantoms/compound.h"
#include "qef_filters.h"

namespace qef::fuzz {
namespace {

using phantom::CompoundSet;

const cv::Size kRoomForNeedle(120, 144);  // in a smaller frame the detector finds none
constexpr int kPixelsPerInput = 30000;    // keeps an input quick: few calls if the frames are large

void Vary(Input& input, double& field, double lowest, double highest) {
  field = input.HostileReal(lowest, highest);
}

// A float cannot bind to the double& above, so it needs its own overload.
void Vary(Input& input, float& field, double lowest, double highest) {
  field = static_cast<float>(input.HostileReal(lowest, highest));
}

void Vary(Input& input, std::int32_t& field, int lowest, int highest) {
  field = input.HostileInt(lowest, highest);
}

// The fields in one list must share a type, which is why the callers group them by type as well as
// by range. The result refers to the caller's own field, so writing to it changes the set.
template <typename Field>
Field& AnyOf(Input& input, std::initializer_list<Field*> fields) {
  return *input.OneOf(fields);
}

// Changes one of the fields that combine reads.
void VarySwitch(Input& input, FusionParams& p) {
  // Draws 6 to 9 fall to the default, so the flags are changed more often than the other groups.
  switch (input.Int(0, 9)) {
    case 0:
      return Vary(input, AnyOf(input, {&p.referenceFrame, &p.defaultNeedleFrame}), 0, 8);
    case 1:
      return Vary(input, p.needleFrameCount, 0, 9);
    case 2:
      return Vary(input, AnyOf(input, {&p.needleGainDb, &p.defaultNeedleAngle}), -60, 60);
    case 3:
      return Vary(input, AnyOf(input, {&p.needlePasses, &p.needleSigma, &p.needleAlpha}), -1, 4);
    case 4:
      return Vary(input, p.needleThreshold, 0, 255);
    case 5:
      return Vary(input, AnyOf(input, {&p.lateralSpan, &p.startDepth, &p.endDepth}), 0, 85);
    default:
      // XOR with 1 turns 0 into 1 and 1 into 0, so a flag keeps to these two values.
      AnyOf(input, {&p.forcePartial, &p.compensateBrightness, &p.detectedNeedleMode,
                    &p.givenNeedleMode, &p.motionTestOff, &p.needlePathOff, &p.needleBlendOff}) ^=
          1;
  }
}

void VaryRecord(Input& input, CompoundSet& set) {
  // The index is in range because frameCount is altered only in the copies that RarelyMissized
  // returns.
  FusionFrameRecord& r = set.records[input.Int(0, set.params.frameCount - 1)];
  switch (input.Int(0, 4)) {
    case 0:
      AnyOf(input, {&r.updated, &r.compound}) ^= 1;
      return;
    case 1:
      return Vary(input, AnyOf(input, {&r.steerAngle, &r.referenceSteerAngle}), -1.7, 3.4);
    case 2:
      return Vary(input, AnyOf(input, {&r.orderKey, &r.lateralOffset, &r.apexOffset}), -85, 170);
    // Makes a needle angle equal to the steering angle of an existing record, a match that
    // independent draws would hardly hit.
    default:
      AnyOf(input, {&set.params.detectedNeedleSteerAngle, &set.params.givenNeedleSteerAngle}) =
          r.steerAngle;
  }
}

void VaryGeometry(Input& input, CompoundSet& set) {
  FusionParams& p = set.params;
  switch (input.Int(0, 5)) {
    case 0:
      AnyOf(input, {&p.linearArray, &p.intersectionGeometry, &p.forceGeneralGeometry}) ^= 1;
      return;
    case 1:
      return Vary(input, AnyOf(input, {&p.radius, &p.originDepth}), -85, 170);
    case 2:
      return Vary(input, p.positionMode, 0, 2);
    case 3:
      return Vary(input, set.positions[input.Int(0, std::ssize(set.positions) - 1)], -20, 20);
    case 4: {
      auto& counts = set.validCounts[input.Int(0, p.frameCount - 1)];
      const auto first = counts.begin() + input.Int(0, p.height - 1);
      // Overwrites either one row's count or those of all rows from there down: with 48 rows and a
      // start at 10, row 10 alone or rows 10 to 47.
      return std::fill(first, input.Flag() ? counts.end() : first + 1,
                       input.HostileInt(0, p.width));
    }
    default:
      // A negative reach swaps the ends: -1 spreads the lines from 1 to -1.
      const double reach = input.HostileReal(-1.5, 1.5);
      set.SpreadLines(-reach, reach);
  }
}

void VarySettings(Input& input, CompoundSet& set) {
  FusionSettings& s = set.settings;
  switch (input.Int(0, 5)) {
    case 0:
      return Vary(
          input, AnyOf(input, {&s.brightnessScale, &s.brightnessKnee, &s.windowLow, &s.windowHigh}),
          0, 255);
    case 1:
      return Vary(input, AnyOf(input, {&s.motionCeiling, &s.motionFallFactor, &s.motionRiseFactor}),
                  0, 1);
    case 2:
      return Vary(input, AnyOf(input, {&s.rampStart, &s.rampWidth}), 0, 1);
    case 3: {
      double* gains = input.OneOf<double*>({s.depthGainsCentre, s.depthGainsEdge, s.depthGainsLeft,
                                            s.depthGainsRight, s.depthGainsStraight});
      return Vary(input, gains[input.Int(0, 2)], 0, 1);
    }
    case 4:
      // Each knot is drawn on its own, so the knots need not ascend.
      for (double& knot : s.depthKnots) Vary(input, knot, 0, 51);
      return;
    default:
      for (float& level : set.levels) Vary(input, level, -17, 34);
  }
}

void ChooseArray(Input& input, CompoundSet& set) {
  FusionParams& p = set.params;
  p.linearArray = !input.Flag();
  // A radius of 0 on an array that is not linear is what Init treats as a sector.
  p.radius = input.OneOf({0, -50});
  p.intersectionGeometry = input.Int(0, 3) == 3;
  p.positionMode = input.Int(0, 2);
  p.compensateBrightness = input.Flag();
  if (!p.linearArray) set.SpreadLines(-0.6, 0.6);
  // Ties the apex to the steering, so the geometry stays consistent: an angle of 0.1 gives an
  // offset of 50.
  for (FusionFrameRecord& record : set.records) record.apexOffset = 500 * record.steerAngle;
}

// A working set-up; the calls then change it field by field.
CompoundSet NewSet(Input& input) {
  const cv::Size size{input.Int(1, 24), input.Int(1, 48)};
  // One draw in four takes a needle set, which returns early and so keeps the phantom's array and
  // mode. Only the enlarged ones, at least 121 by 145, have room for the detector.
  if (input.Int(0, 3) == 3) {
    return phantom::NeedleSet(input.Int(0, 3) == 3 ? size + kRoomForNeedle : size,
                              input.OneOf({1, -1}));
  }
  std::vector<double> angles{0, -0.1, 0.1, -0.18, 0.18, -0.3, 0.3, 0.5, 0.6};
  // Resizing cuts from the end, so 3 leaves 0, -0.1 and 0.1.
  angles.resize(input.Flag() ? input.Int(1, QEF_FUSION_MAX_FRAMES) : input.OneOf({3, 5}));
  CompoundSet set(size, angles);
  set.params.outputWidth = input.Int(1, size.width);
  set.SetMode(input.OneOf({"", "Max", "Cor", "Motion"}));
  // Fills the name to its last byte, leaving no terminating zero.
  if (input.Rarely()) std::memset(set.settings.modeName, 'M', sizeof set.settings.modeName);
  ChooseArray(input, set);
  return set;
}

// The motion test takes its margins from the lines that a frame leaves black.
void Repaint(Input& input, cv::Mat1b frame, double needleDegrees) {
  // The frame is passed by value, but the copy shares its pixels, so a repaint lasts into later
  // calls. Kind 0 leaves the frame as it is.
  const int kind = input.Int(0, 3);
  if (kind == 1) std::ranges::copy(input.Greys(frame.cols, frame.rows), frame.data);
  if (kind == 2) phantom::DrawNeedle(frame, needleDegrees + input.Real(0, 8));
  if (kind == 3) frame.rowRange(0, input.Int(1, frame.rows)) = 0;
}

// Sizes that are smaller than the buffers, or impossible.
FusionParams RarelyMissized(Input& input, FusionParams p) {
  if (!input.Rarely()) return p;
  std::int32_t& size = AnyOf(input, {&p.width, &p.height, &p.outputWidth, &p.frameCount});
  size = input.Extent(size);
  return p;
}

void Init(Input& input, QEF_KFusionFilter* filter, const CompoundSet& set) {
  const host::ScopedSetting flat("Product-GeneralSpecification", "KFusionMax",
                                 input.Rarely() ? "1" : "0");
  const FusionParams params = RarelyMissized(input, set.params);
  auto records = set.records;
  std::vector<const std::int32_t*> counts;
  for (const auto& ofFrame : set.validCounts) counts.push_back(input.RarelyNull(ofFrame.data()));
  // Drops spare capacity, so that a read past the last entry leaves the allocation, where a memory
  // checker can notice it.
  counts.shrink_to_fit();

  // Only a sector array has a block of positions for each frame.
  const bool sector = !params.linearArray && std::abs(params.radius) < 0.001;
  // The positions are split evenly among the blocks: 240 of them for 5 sector frames make 48 a
  // frame.
  const int blocks = sector ? set.params.frameCount : 1;
  const int most = static_cast<int>(set.positions.size()) / blocks;
  const int count = input.Rarely() ? input.Extent(most) : input.OneOf({set.params.height, most});
  // The copy holds just what count promises, so count times blocks must not exceed the set's
  // positions. A negative count gives an empty copy but is still passed on as it is.
  const std::vector<double> positions(set.positions.begin(),
                                      set.positions.begin() + std::max(count, 0) * blocks);
  QEF_KFusionFilter_Init(filter, input.RarelyNull(&params), input.RarelyNull(records.data()),
                         input.RarelyNull(&set.settings), input.RarelyNull(positions.data()), count,
                         input.RarelyNull(counts.data()), input.RarelyNull(set.levels.data()));
}

void Combine(Input& input, QEF_KFusionFilter* filter, CompoundSet& set) {
  const FusionParams params = RarelyMissized(input, set.params);
  auto records = set.records;
  std::vector<const std::uint8_t*> frames;
  const double needleDegrees = input.Real(-70, 70);
  for (const cv::Mat1b& frame : set.frames) {
    Repaint(input, frame, needleDegrees);
    frames.push_back(frame.data);
  }
  frames.shrink_to_fit();
  if (input.Rarely()) frames[input.Int(0, set.params.frameCount - 1)] = nullptr;
  // Sized from the set and not from params, which may have been missized.
  std::vector<std::uint8_t> dst(set.params.outputWidth * set.params.height);
  std::vector<std::uint8_t> aux(dst.size() + 4);
  QEF_KFusionFilter_combine(filter, input.RarelyNull(frames.data()), nullptr,
                            input.RarelyNull(input.Rarely() ? set.frames[0].data : dst.data()),
                            input.RarelyNull(&params), input.RarelyNull(records.data()),
                            input.RarelyNull(aux.data()));
  // The angle itself is not used; the call is there to be run after a combine.
  QEF_GetNeedleEnhanceAngle(filter);
}

void Fusion(Input& input) {
  std::srand(1);  // the needle search draws from rand(), and a finding must repeat
  const auto filter =
      host::Own(QEF_KFusionFilter_Create(input.Rarely() ? input.RarelyNull("Xre") : "XreMean"),
                QEF_KFusionFilter_Release);
  CompoundSet set = NewSet(input);
  // Counts pixels, not calls: frames of 24 by 48 allow up to 27 calls, needle frames of 144 by 192
  // only 2.
  for (int pixels = 0; pixels < kPixelsPerInput && input.AnotherCall();
       pixels += set.frames[0].size().area()) {
    if (input.Rarely()) set = NewSet(input);
    for (int changes = input.Int(0, 7); changes > 0; --changes) {
      const auto vary = input.OneOf({VaryRecord, VaryGeometry, VarySettings});
      input.Flag() ? vary(input, set) : VarySwitch(input, set.params);
    }
    const bool first = pixels == 0;
    // The first round initialises unless the draw is 3, and later rounds only if it is 3. So a few
    // inputs combine on a filter that was not initialised, and most later calls reuse the earlier
    // state.
    if (first != (input.Int(0, 3) == 3)) Init(input, input.RarelyNull(filter.get()), set);
    Combine(input, input.RarelyNull(filter.get()), set);
  }
}

const Driver kDriver("fusion", Fusion);

}  // namespace
}  // namespace qef::fuzz
