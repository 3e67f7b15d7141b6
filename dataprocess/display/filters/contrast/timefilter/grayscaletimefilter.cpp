/*
 * Routes a call to one of several ways of combining frames: a weighted blend, the start of a
 * motion sequence, an accumulation, a table look-up with an affine estimate, or a plain maximum.
 * Execute and SelectMax share one accumulator, whose sequence lasts from call to call. The look-up
 * and the plain maximum reset that sequence, while the blends leave it as it is. Which pointers
 * must be valid depends on the path taken.
 */
#include "contrast/timefilter/grayscaletimefilter.h"

#include <atomic>
#include <string_view>

#include "common/checks.h"
#include "common/frames.h"
#include "contrast/timefilter/persistence.h"
#include "kcl/log.h"

namespace qef {
namespace {

constexpr int kFramesPerCall = 2;
// Lies inside the range of blend modes, so Persist must test for it before it takes the mode as a
// weight.
constexpr int kTableWeightMode = 256;
constexpr int kLastBlendMode = 510;

// Atomic, since filters may be created and released on different threads.
std::atomic<int> liveFilters = 0;

template <typename Record>
bool IsActive(const Record& record) {
  // The ninth element is the bottom right one of the 3 x 3 motion, 1 in an affine matrix. A record
  // left at zero therefore counts as inactive even when enabled, and so does one with NaN there.
  return record.enable != 0 && record.motion[8] >= 0.5f;
}

cv::Mat1b PackedGrey(std::string_view name, const std::uint8_t* pixels, cv::Size size) {
  return Packed(name, pixels, size.width, size.height);
}

struct StridedFrames {
  cv::Mat1b previous;
  cv::Mat1b current;
  cv::Mat1b out;
};

// The strides come in the order previous, current, out.
StridedFrames WithStrides(const TimeFilterFrames& frames) {
  const auto [width, height] = frames.size;
  const std::int32_t* strides = NotNull("strides", frames.strides);
  return {Strided("previous", frames.previous, width, height, strides[0]),
          Strided("current", frames.current, width, height, strides[1]),
          Strided("out", frames.out, width, height, strides[2])};
}

void Persist(const TimeFilterFrames& frames, const TimeFilterControls& controls) {
  const auto [previous, current, out] = WithStrides(frames);
  if (controls.mode == kTableWeightMode) {
    BlendTableWeight(previous, current, NotNull("table", controls.table), out);
  } else {
    // Here the mode itself is the weight in 64ths: mode 16 takes 16/64 of the current frame and
    // 48/64 of the previous one.
    BlendFixedWeight(previous, current, controls.mode, out);
  }
}

}  // namespace

// The post-increment yields the count before this filter: 0 for the first, 1 for a second beside
// it. The census is declared ahead of the estimator and the accumulator, which need its number
// when they are built.
GrayScaleTimeFilter::Census::Census() : elders(liveFilters++) {}
GrayScaleTimeFilter::Census::~Census() { --liveFilters; }

// The order of the tests sets the precedence. A blend mode wins without a look at the start and
// mvi records, which may then be null; an active start wins over mvi, which is examined only when
// start is inactive.
bool GrayScaleTimeFilter::Execute(const TimeFilterFrames& frames, int frameCount,
                                  const TimeFilterControls& controls) {
  if (frameCount != kFramesPerCall) {
    LogError("Cat_10", frameCount == 3 || frameCount == 4
                           ? "GrayScaleTimeFilter: param error"
                           : "GrayScaleTimeFilter: frame number error");
    return false;
  }
  // Built on demand, so that a path which reads its frames by their strides does not also make
  // these packed views.
  const auto current = [&] { return PackedGrey("current", frames.current, frames.size); };
  const auto out = [&] { return PackedGrey("out", frames.out, frames.size); };
  if (controls.mode >= 0 && controls.mode <= kLastBlendMode) {
    Persist(frames, controls);
  } else if (IsActive(*NotNull("start", controls.start))) {
    m_accumulator.StartMvi(*controls.start, current(), out());
  } else if (IsActive(*NotNull("mvi", controls.mvi))) {
    m_accumulator.AccumulateMvi(*controls.mvi, current(), out(), /*motionOn=*/true);
  } else {
    LookUp(frames, controls);
  }
  return true;
}

void GrayScaleTimeFilter::SelectMax(const std::uint8_t* const* frames, int count, std::uint8_t* out,
                                    cv::Size size, const GrayScaleMviParam* mvi,
                                    const GrayScaleMviStartParam* start) {
  const auto first = [&] { return PackedGrey("frames[0]", *NotNull("frames", frames), size); };
  if (IsActive(*NotNull("start", start))) {
    // The sequence paths take the first frame alone; count and the other entries matter only to
    // the plain maximum.
    m_accumulator.StartMvi(*start, first(), PackedGrey("out", out, size));
  } else if (NotNull("mvi", mvi)->enable != 0) {
    // Being enabled is enough here. If the motion is inactive, the frame still joins the
    // accumulation, but unwarped.
    m_accumulator.AccumulateMvi(*mvi, first(), PackedGrey("out", out, size), IsActive(*mvi));
  } else {
    PlainMaximum(frames, count, out, size);
  }
}

void GrayScaleTimeFilter::LookUp(const TimeFilterFrames& frames,
                                 const TimeFilterControls& controls) {
  const auto [previous, current, out] = WithStrides(frames);
  NotNull("table", controls.table);
  NotNull("score", controls.score);
  // The last of the checks, all of which precede the reset, so that a refused call leaves the
  // running sequence intact.
  m_estimator.Check(*NotNull("affine", controls.affine), frames.size);

  m_accumulator.ResetMvi();
  LookUpPairs(previous, current, controls.table, out);
  m_estimator.EstimateAffine(*controls.affine, PackedGrey("current", frames.current, frames.size));
  *controls.score = out.empty() ? 0 : cv::norm(current, previous, cv::NORM_RELATIVE | cv::NORM_L1);
}

void GrayScaleTimeFilter::PlainMaximum(const std::uint8_t* const* frames, int count,
                                       std::uint8_t* out, cv::Size size) {
  const auto frame = [&](int i) -> cv::Mat {
    return PackedGrey("an entry of frames", NotNull("frames", frames)[i], size);
  };
  // Without frames, out is neither checked nor written, but the sequence is still reset.
  cv::Mat maximum = count > 0 ? PackedGrey("out", out, size) : cv::Mat1b();
  for (int i = 0; i < count; ++i) frame(i);  // refuses before anything changes

  m_accumulator.ResetMvi();
  if (maximum.empty()) return;
  // The maximum starts from what out already holds: a pixel of 90 there stays 90 against frames of
  // 40 and 70.
  for (int i = 0; i < count; ++i) cv::max(maximum, frame(i), maximum);
}

}  // namespace qef
