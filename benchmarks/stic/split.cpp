#include "benchmarks/harness.h"
#include "phantoms/sticsplit.h"

namespace qef::bench {
namespace {

phantom::HeartSweepOptions Options(bool restless) {
  // A restless fetus jerks in every cycle, and never at the same phase as in the one before.
  const auto jerks = [restless](int slice) {
    return restless && slice % 8 < 2 ? cv::Point(8, 6) : cv::Point();
  };
  return {.size = {640, 480}, .count = 500, .frameRate = 50, .bpm = 147, .displacement = jerks};
}

template <bool kRestless>
void TimeSplit(benchmark::State& state) {
  const phantom::HeartSweepOptions options = Options(kRestless);
  static const phantom::HeartSweep sweep(options);
  for (auto _ : state) host::SticSplit(sweep, options);
}

const Row kStill("stic: 500 slices of 640 x 480, no search", 300, TimeSplit<false>);
const Row kSearch("stic: 500 slices of 640 x 480, every cycle searched", 10000, TimeSplit<true>);

}  // namespace
}  // namespace qef::bench
