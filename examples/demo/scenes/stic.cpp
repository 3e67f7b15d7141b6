/*
 * Checks the heart rate and the cycle length found in synthetic heart sweeps, then pictures one
 * sweep before and after its slices are regrouped by volume.
 */
#include <opencv2/imgproc.hpp>

#include "examples/demo/scene.h"
#include "phantoms/sticsplit.h"

namespace qef::demo {
namespace {

// The middle row of each of `count` slices, one below the other: a cut along the sweep.
template <typename IndexOf>
cv::Mat1b Cut(const phantom::HeartSweep& sweep, int count, IndexOf indexOf) {
  const cv::Size size = sweep.Slice(0).size();
  cv::Mat1b cut;
  // Each slice adds one row, so the cut is count rows high until it is stretched to 400.
  for (int i = 0; i < count; ++i) cut.push_back(sweep.Slice(indexOf(i)).row(size.height / 2));
  cv::resize(cut, cut, {size.width, 400}, 0, 0, cv::INTER_LINEAR);
  return cut;
}

void Stic(Report& report) {
  // Here x is the beats a minute and y the slices a second: 123 at 25 makes about 12.2 slices a
  // beat.
  for (const cv::Point2d& heart : {cv::Point2d(123, 25), {147, 50}, {178, 40}}) {
    const phantom::HeartSweepOptions options{.frameRate = heart.y, .bpm = heart.x};
    const host::SticSplit split(phantom::HeartSweep(options), options);
    report.Near(cv::format("beats a minute, at %g slices a second", options.frameRate),
                split.heartRate, options.bpm, 2);
  }

  // At 30 slices a second this gives about 149.5 beats a minute, and the split must settle on
  // exactly 12 volumes.
  constexpr double kSlicesPerCycle = 12.04;
  const phantom::HeartSweepOptions options{
      .size = {320, 240}, .frameRate = 30, .bpm = 60 * 30 / kSlicesPerCycle};
  const phantom::HeartSweep sweep(options);
  const host::SticSplit split(sweep, options);
  report.Near("volumes to a cycle", split.volumeCount, 12, 0);

  // Holds the volume and steps through the cycles, so the rows share one heart phase.
  const auto volumeCut = [&](int volume) {
    return Cut(sweep, static_cast<int>(split.sliceCount),
               [&](int cycle) { return split.SliceOf(volume, cycle); });
  };
  report.Picture("stic",
                 {{"the middle slice", sweep.Slice(options.count / 2)},
                  {"cut along the raw sweep", Cut(sweep, options.count, [](int i) { return i; })},
                  {"the same cut, heart full", volumeCut(11)},
                  {"the same cut, heart contracted", volumeCut(5)}},
                 4);
}

const Scene kScene("stic", Stic);

}  // namespace
}  // namespace qef::demo
