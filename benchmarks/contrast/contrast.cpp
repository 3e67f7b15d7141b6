/*
 * Times the contrast filters on synthetic 640 x 480 pictures, and the curve fit on a synthetic
 * bolus. The rows at the end register themselves with the harness during static initialisation,
 * and main runs their bodies later. A body prepares its inputs before its loop, so that just the
 * loop is measured. Where a filter carries state from frame to frame, the calls before the loop
 * and their order decide what is measured.
 */
#include "phantoms/contrast.h"

#include <vector>

#include "benchmarks/harness.h"
#include "phantoms/bmode.h"
#include "phantoms/contrasthost.h"
#include "phantoms/host.h"
#include "qef_filters.h"

namespace qef::bench {
namespace {

const cv::Size kSize(640, 480);
// Must state the same size as kSize: one allocates the buffers, the other tells the filters how
// far to go.
constexpr CbiFrameSize kFrameSize{640, 480, {}};

void TimeBoost(benchmark::State& state, int smoothing) {
  phantom::EnhancingLesion lesion = phantom::MakeEnhancingLesion(kSize);
  const CbiBoostParams params{0, 300, 1, 0, 1, 0, smoothing, smoothing, 0, 0, 0, 0};
  cv::Mat1b out(kSize);
  for (auto _ : state) {
    PDA_CBIboost_FilterFrame(nullptr, lesion.intensity[0], lesion.grey.data, out.data, kFrameSize,
                             &params);
  }
}

void TimeLog(benchmark::State& state) {
  phantom::EnhancingLesion lesion = phantom::MakeEnhancingLesion(kSize);
  const auto table = host::Own(PDA_CBIboost_Create(), PDA_CBIboost_Release);
  cv::Mat1b out(kSize);
  for (auto _ : state) {
    PDA_CBILog_FilterFrame(table.get(), lesion.intensity[0], out.data, kFrameSize, 0.99f, 1000, 0,
                           20, 50, 0);
  }
}

void TimeGuideEdge(benchmark::State& state) {
  const phantom::EnhancingLesion lesion = phantom::MakeEnhancingLesion(kSize);
  cv::Mat1b edge(kSize);
  cv::Mat1b mask(kSize);
  uint8_t threshold = 0;
  for (auto _ : state) {
    qef_cbi_guide_get_edge(lesion.rgba.data, kSize.width, kSize.height, 6, 200, 5, 3, edge.data,
                           &threshold, mask.data);
  }
}

void TimePersistence(benchmark::State& state, int mode) {
  host::TimeFilter filter;
  cv::randu(filter.table, 0, 65);
  const cv::Mat1b previous = phantom::UniformSpeckle(kSize, 1);
  const cv::Mat1b current = phantom::UniformSpeckle(kSize, 2);
  cv::Mat1b out;
  for (auto _ : state) filter.Execute(previous, current, out, mode);
}

void TimeSlidingMaximum(benchmark::State& state) {
  constexpr int kFrames = 60;
  host::TimeFilter filter;
  filter.mvi = host::PlainAccumulation(kFrames);
  filter.mvi.motion[8] = 0;
  const cv::Mat1b frame = phantom::UniformSpeckle(kSize, 1);
  cv::Mat1b out;
  // As many untimed calls as the accumulation is set up for, so that the timed ones run after all
  // 60 frames are in.
  for (int i = 0; i < kFrames; ++i) filter.SelectMax(frame, out);
  for (auto _ : state) filter.SelectMax(frame, out);
}

void TimeAffineEstimate(benchmark::State& state) {
  host::TimeFilter filter;
  filter.EnableEstimate(3, {{}, kSize});
  cv::Mat1b previous = phantom::UniformSpeckle(kSize, 1);
  cv::Mat1b current = phantom::Shifted(previous, {1.5, -1});
  cv::Mat1b out = filter.Feed(current);
  // Fed last, because the first timed call names this picture as its previous one.
  filter.Feed(previous);
  for (auto _ : state) {
    filter.Execute(previous, current, out, host::TimeFilter::kLookUpMode);
    // The picture that was current becomes the previous one of the next turn, so the motion
    // alternates between one shift and its reverse.
    cv::swap(previous, current);
  }
}

void TimeCurveFit(benchmark::State& state) {
  const phantom::Bolus bolus = phantom::MakeBolus();
  host::CurveFit fit;
  for (auto _ : state) fit.Run(bolus, 0);
}

// Names must be unique: they key the harness's map, where a repeated name replaces the earlier
// row. The map also sets the running order, which is by name and not as listed here. With a
// yardstick of 2 ms, a budget of 0.7 allows 1.4 ms.
const Row kRows[] = {
    {"contrast boost: plain, 640 x 480", 3, [](auto& state) { TimeBoost(state, 0); }},
    {"contrast boost: 5 x 5 box, 640 x 480", 3, [](auto& state) { TimeBoost(state, 5); }},
    {"contrast log: 640 x 480", 4, TimeLog},
    {"contrast guide: edge, 640 x 480", 15, TimeGuideEdge},
    {"contrast persistence: fixed, 640 x 480", 0.7,
     [](auto& state) { TimePersistence(state, 24); }},
    {"contrast persistence: table, 640 x 480", 0.7,
     [](auto& state) { TimePersistence(state, 256); }},
    {"contrast maximum: 60 frames, 640 x 480", 2.5, TimeSlidingMaximum},
    {"contrast motion: 3 levels, 640 x 480", 35, TimeAffineEstimate},
    {"contrast curve fit: 5 models, 900 samples", 300, TimeCurveFit},
};

}  // namespace
}  // namespace qef::bench
