/*
 * Checks the compounding of steered frames on synthetic scenes. Each scene fills a set's frames,
 * calls Init, lets Combine merge them and transposes the result for display. The first measures
 * the speckle and maps one frame's weight; the second draws a needle and compares the result with
 * its enhancement on and off.
 */
#include <cmath>
#include <string>
#include <vector>

#include "examples/demo/scene.h"
#include "phantoms/bmode.h"
#include "phantoms/compound.h"
#include "phantoms/measures.h"

namespace qef::demo {
namespace {

const cv::Size kSize(480, 480);

// The filter's rows are scan lines; the pictures show depth downwards.
void FillWithScene(phantom::CompoundSet& set) {
  // A new seed gives every frame its own speckle; averaging five such frames divides the deviation
  // by the root of 5, while equal speckle would stay as it is.
  std::uint64_t seed = 1;
  for (cv::Mat1b& frame : set.frames) {
    frame = phantom::MakeBModeScene({.size = kSize, .seed = seed++, .attenuationDb = 0}).image.t();
  }
}

void Compounding(Report& report) {
  phantom::CompoundSet set(kSize, {0, -0.1, 0.1, -0.2, 0.2});
  FillWithScene(set);
  set.Init();
  // The transposes make new matrices, so overwriting the frames below leaves both pictures alone.
  const cv::Mat1b single = set.frames[0].t();
  const cv::Mat1b compound = set.Combine().t();

  for (cv::Mat1b& frame : set.frames) frame = 0;
  // With this frame alone at 255 the output shows its share at each pixel: one fifth gives 51,
  // drawn as 153.
  set.frames[4] = 255;
  const cv::Mat1b weights = 3 * set.Combine().t();

  const cv::Rect overlap(180, 20, 120, 150);
  report.Near(
      "speckle left by five sub-frames",
      phantom::StandardDeviation(compound(overlap)) / phantom::StandardDeviation(single(overlap)),
      1 / std::sqrt(5.0), 0.04);
  report.Picture("compounding",
                 {{"one sub-frame", single},
                  {"mean of five", compound},
                  {"weights of the frame at 0.2 rad, x 3", weights}},
                 3);
}

void Needle(Report& report) {
  std::vector<Panel> panels;
  for (const int side : {1, -1}) {
    const double degrees = 32 * side;
    phantom::CompoundSet set = phantom::NeedleSet(kSize, side);
    FillWithScene(set);
    // A needle mirrors the beam: only the frames that are steered towards it see it well.
    for (int i = 0; i < set.params.frameCount; ++i)
      phantom::DrawNeedle(set.frames[i], degrees, i < 6 ? 140 : 250);
    set.Init();
    // Combined, and the angle read, before the two flags below switch the enhancement off for the
    // comparison.
    const cv::Mat1b enhanced = set.Combine().t();
    const std::string from = side > 0 ? "from the right" : "from the left";
    report.Near("angle of a needle " + from + ", degrees", set.NeedleAngle(), degrees, 2);

    set.params.needlePathOff = set.params.needleBlendOff = true;
    panels.push_back({"needle frame, " + from, set.frames[7].t()});
    panels.push_back({"compound", set.Combine().t()});
    panels.push_back({"compound with the needle enhanced", enhanced});
  }
  report.Picture("needle", panels, 3);
}

const Scene kCompounding("compounding", Compounding);
const Scene kNeedle("needle", Needle);

}  // namespace
}  // namespace qef::demo
