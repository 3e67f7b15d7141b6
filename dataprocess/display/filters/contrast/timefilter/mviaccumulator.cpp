#include "contrast/timefilter/mviaccumulator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "common/checks.h"
#include "common/saturate.h"

namespace qef {
namespace {

bool SetsAnotherAccumulation(const GrayScaleMviParam& a, const GrayScaleMviParam& b) {
  using Param = GrayScaleMviParam;
  constexpr double kTolerance = 1e-6;
  constexpr float Param::*kFields[] = {
      &Param::expWeight,      &Param::sigmoidGain,    &Param::frameRate,      &Param::gain,
      &Param::scaleTolerance, &Param::shearTolerance, &Param::shiftTolerance, &Param::windowSeconds,
      &Param::detailRadius,   &Param::smoothSize,     &Param::detailSpan};
  return std::any_of(std::begin(kFields), std::end(kFields), [&](float Param::*field) {
    return std::abs(a.*field - b.*field) > kTolerance ||
           std::isnan(a.*field) != std::isnan(b.*field);
  });
}

// A tolerance that is not finite would hold the transform nowhere, or everywhere at infinity.
template <typename Record>
MotionTolerances TolerancesOf(const Record& record) {
  return {Finite("scaleTolerance", record.scaleTolerance),
          Finite("shearTolerance", record.shearTolerance),
          Finite("shiftTolerance", record.shiftTolerance)};
}

// The frames of the sliding window: at least one.
int WindowFrames(const GrayScaleMviParam& mvi) {
  return std::max(RoundTo<int>(mvi.windowSeconds * mvi.frameRate), 1);
}

// The window keeps a frame for each of its frames, frames of the current block and maxima of the
// last, which may take at most this much, counted as what they really cost.
constexpr double kMaxWindowBytes = 1 << 30;

// Refuses a record whose frames would come out black, white or unchanged for a value that is not
// finite, or whose window would never end or not fit in memory.
void CheckAccumulation(const GrayScaleMviParam& mvi, bool motionOn, cv::Size frame) {
  Finite("expWeight", mvi.expWeight);
  Finite("sigmoidGain", mvi.sigmoidGain);
  Finite("frameRate", mvi.frameRate);
  Finite("gain", mvi.gain);
  Finite("windowSeconds", mvi.windowSeconds);
  const double largestWindow = SlidingMaximum::LongestWithin(kMaxWindowBytes, frame.area());
  if (WindowFrames(mvi) > largestWindow) {
    Refuse("windowSeconds is ", mvi.windowSeconds, " at a frameRate of ", mvi.frameRate,
           "; a window of frames of ", frame.width, " x ", frame.height, " may hold at most ",
           static_cast<std::int64_t>(largestWindow), " frames in 1 GiB");
  }
  if (motionOn) TolerancesOf(mvi);
  if (mvi.useDetailMap != 0) CheckDetailMap(mvi);
}

}  // namespace

void MviAccumulator::StartMvi(const GrayScaleMviStartParam& start, const cv::Mat1b& current,
                              cv::Mat1b out) {
  if (current.empty()) return;
  if (m_sequence.begun) {
    m_sequence.transform = WarpAccumulated(current, start.motion, out);
  } else {
    m_sequence.tolerances = TolerancesOf(start);
    m_sequence.begun = true;
    current.copyTo(out);
  }
}

void MviAccumulator::AccumulateMvi(const GrayScaleMviParam& mvi, const cv::Mat1b& current,
                                   cv::Mat1b out, bool motionOn) {
  if (current.empty()) return;
  CheckAccumulation(mvi, motionOn, current.size());
  cv::Mat1b& frame = m_sequence.frame;
  if (frame.size() != current.size() || SetsAnotherAccumulation(mvi, m_sequence.record)) {
    BeginAccumulation(mvi);
  }
  auto dump = m_dump.Open([&](DumpFile& file) {
    file.Write(current.cols, current.rows, mvi.expWeight, mvi.sigmoidGain, mvi.frameRate, mvi.gain,
               mvi.scaleTolerance, mvi.shearTolerance, mvi.shiftTolerance, mvi.windowSeconds);
  });
  if (dump) dump->Write(mvi.motion).WriteImage(current);

  cv::Matx33f transform = m_sequence.transform;
  if (motionOn) {
    transform = WarpAccumulated(current, mvi.motion, frame);
  } else {
    current.copyTo(frame);
  }
  mvi.useDetailMap != 0 ? MviDetailMap(frame, mvi, m_sequence.detail) : MviWeightMap(frame, mvi);
  m_sequence.window.Push(frame, out);
  m_sequence.transform = transform;

  if (dump) dump->WriteImage(out).Write(StreamDump::kEndOfRecord);
}

void MviAccumulator::ResetMvi() {
  m_sequence = {};
  m_dump.Restart();
}

void MviAccumulator::BeginAccumulation(const GrayScaleMviParam& mvi) {
  ResetMvi();
  m_sequence.begun = true;
  m_sequence.tolerances = {mvi.scaleTolerance, mvi.shearTolerance, mvi.shiftTolerance};
  m_sequence.record = mvi;
  m_sequence.window = SlidingMaximum(WindowFrames(mvi));
}

// Returns the new transform, for the caller to keep once its frame has succeeded.
cv::Matx33f MviAccumulator::WarpAccumulated(const cv::Mat1b& in, const float* motion,
                                            cv::Mat1b& out) const {
  const cv::Matx33f transform =
      UndoMotion(m_sequence.transform, cv::Matx33f(motion), m_sequence.tolerances);
  Warp(in, transform, out);
  return transform;
}

}  // namespace qef
