/*
 * Times the dynamic range filter on one attenuated speckle picture in three curve modes, and in
 * one of them with gamma as well.
 */
#include "phantoms/dynamicrange.h"

#include "benchmarks/harness.h"
#include "phantoms/bmode.h"

namespace qef::bench {
namespace {

// The settings are template arguments, so that each combination is a plain function, which is what
// a Row takes.
template <int kCurveMode, bool kGamma = false>
void TimeFrame(benchmark::State& state) {
  constexpr int kAnalysedFrames = 7;
  DynamicRangeParam record = host::DynamicRangeRecord(kCurveMode);
  record.depthGainCount = 8;
  record.autoOn = true;
  record.bandBoundaryCount = 1;
  record.bandBoundaries[0] = 400;
  record.gammaOn = kGamma;
  const cv::Mat1b src = phantom::AttenuatedSpeckle({1024, 512}, 12, 1);
  const cv::Mat1b dst(src.size());
  const host::DynamicRange filter(record, src.size());
  // These frames pass before timing starts, so that the loop measures the filter after its
  // analysed frames.
  for (int frame = 0; frame < kAnalysedFrames; ++frame) filter.Filter(src, dst);
  for (auto _ : state) filter.Filter(src, dst);
}

const Row kLog("dynamic range: log law", 1.5, TimeFrame<QEF_CURVE_LOG>);
const Row kPower("dynamic range: power law", 1.5, TimeFrame<QEF_CURVE_POWER>);
const Row kMap("dynamic range: linear map or S-curve", 1.5, TimeFrame<QEF_CURVE_S>);
const Row kGamma("dynamic range: S-curve and gamma", 4, TimeFrame<QEF_CURVE_S, true>);

}  // namespace
}  // namespace qef::bench
