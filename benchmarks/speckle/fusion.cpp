/*
 * Times the fusion of several sub-frames into one picture of 1024 x 512. The set-ups fill a set
 * and hand it to one shared loop.
 */
#include "benchmarks/harness.h"
#include "phantoms/compound.h"

namespace qef::bench {
namespace {

const cv::Size kSize(1024, 512);

void TimeCombine(benchmark::State& state, phantom::CompoundSet& set, bool oneAtATime) {
  cv::Mat1b dst(kSize);
  // This first pass is untimed, and it ends the row with an error if the set cannot be combined.
  if (!set.Init() || !set.CombineInto(dst)) return state.SkipWithError("the filter failed");
  int turn = 0;
  for (auto _ : state) {
    // Takes the sub-frames in turn: with five of them 0, 1, 2, 3, 4, then 0 again.
    if (oneAtATime) set.UpdateOnly(turn++ % set.params.frameCount);
    set.CombineInto(dst);
  }
}

void TimeMean(benchmark::State& state, bool oneAtATime) {
  phantom::CompoundSet set(kSize, {0, -0.1, 0.1, -0.2, 0.2});
  set.FillWithSpeckle(1);
  TimeCombine(state, set, oneAtATime);
}

void TimeNeedle(benchmark::State& state) {
  phantom::CompoundSet set = phantom::NeedleSet(kSize, 1);
  for (const int frame : {6, 7, 8}) phantom::DrawNeedle(set.frames[frame], 30);
  TimeCombine(state, set, false);
}

const Row kAllNew("fusion: mean of five new sub-frames", 3,
                  [](auto& state) { TimeMean(state, false); });
const Row kOneNew("fusion: mean of one new among five", 1.2,
                  [](auto& state) { TimeMean(state, true); });
const Row kNeedle("fusion: nine sub-frames, three needle frames", 60, TimeNeedle);

}  // namespace
}  // namespace qef::bench
