/*
 * Times the similarity measure on two scenes that differ in their seed, and keeps its result alive
 * so that the call cannot be optimised away.
 */
#include "benchmarks/harness.h"
#include "phantoms/bmode.h"
#include "qef_filters.h"

namespace qef::bench {
namespace {

void TimeSimilarity(benchmark::State& state) {
  const cv::Mat1b a = phantom::MakeBModeScene({.seed = 1}).image;
  const cv::Mat1b b = phantom::MakeBModeScene({.seed = 2}).image;
  for (auto _ : state)
    benchmark::DoNotOptimize(QEF_motionestimation(a.data, b.data, a.cols, a.rows));
}

const Row kSimilarity("frame similarity", 0.4, TimeSimilarity);

}  // namespace
}  // namespace qef::bench
