/*
 * Applies line operations to a synthetic scene and follows the persistence tables for colour flow.
 * LineByLine gives an operation one row at a time, Zoomed hands the whole image and a table of
 * sources and weights to one call, and PersistenceChart walks a generated table as a held power
 * decays.
 */
#include <cmath>
#include <vector>

#include "examples/demo/scene.h"
#include "phantoms/bmode.h"
#include "phantoms/measures.h"
#include "qef_filters.h"

namespace qef::demo {
namespace {

template <typename Operation>
cv::Mat1b LineByLine(const cv::Mat1b& src, Operation operation) {
  // Starts as a copy, so that an operation that works in place, such as the gain, finds the source
  // already in dst.
  cv::Mat1b dst = src.clone();
  for (int y = 0; y < src.rows; ++y) operation(src[y], dst[y], src.cols);
  return dst;
}

// The first half of every line, linearly interpolated to the full length.
cv::Mat1b Zoomed(const cv::Mat1b& src) {
  std::vector<IQInterpolationEntry> table;
  // Output 5 takes sample 3 twice at one half, and output 6 the mean of samples 3 and 4, so each
  // output moves on by half a sample.
  for (int output = 0; output <= src.cols; ++output) {
    table.push_back({{(output + 1) / 2, output / 2 + 1, 1, 1}, {0.5f, 0.5f, 0, 0}});
  }
  cv::Mat1b dst(src.size());
  QEF_IQSampleInterpolationTissue(src.data, src.cols, dst.data, dst.cols, src.rows, dst.cols, 1,
                                  table.data());
  return dst;
}

// The power that each level shows in the frames after a flash of flow.
cv::Mat3b PersistenceChart(Report& report, cv::Size size) {
  std::vector<uint8_t> table(QEF_FLOW_TABLE_ENTRIES);
  QEF_GenVelPow(table.data(), true, 1, 1, 4, 0.5, 1, 255, 1, 1, 1, 0, 1, 0, 255, 99);
  const uint8_t* powers = table.data() + QEF_FLOW_POWER_TABLES;
  // Has to come before the loop, which moves `powers` on to the later levels. 250 x exp(-0.2) is
  // 204.7.
  report.Near("held power 250 after a frame without flow", powers[250], 250 * std::exp(-0.2), 1);

  std::vector<Series> decays{
      {"level 0", {}, kOrange}, {"level 1", {}, kGreen}, {"level 2", {}, kBlue}};
  for (Series& decay : decays) {
    // The held power is plotted before it is looked up again, so each curve starts at 250. The
    // index stays below 256, within the level's first 256 entries, which answer for frames without
    // flow.
    for (int frame = 0, held = 250; frame < 16; ++frame, held = powers[held]) {
      decay.points.emplace_back(frame, held);
    }
    powers += 256 * 256;
  }
  return Plot(decays, size);
}

void Lines(Report& report) {
  const phantom::BModeScene scene = phantom::MakeBModeScene({.size = {480, 300}});
  const cv::Mat1b closed = LineByLine(scene.image, [](auto* src, auto* dst, int n) {
    QEF_TissueOperWrapAPI_ImageClosingOperation(src, dst, 9, 256, n);
  });
  const cv::Mat1b gained = LineByLine(scene.image, [](auto*, auto* line, int n) {
    // A factor of 0.5 is 20 log10(0.5) = -6 dB.
    QEF_TissueOperWrapAPI_OneDGainOperation(line, n, 0.5);
  });
  const cv::Mat1b sharpened = LineByLine(scene.image, [](auto* src, auto* dst, int n) {
    QEF_TissueOperWrapAPI_OneDEdgeEnhanceOperation(src, dst, 7, n);
  });
  report.Near("greys lost to a gain of -6 dB",
              phantom::Mean(scene.image(scene.lesion)) - phantom::Mean(gained(scene.lesion)), 42,
              0.5);
  report.Picture(
      "lines",
      {{"input", scene.image},
       {"closing over 9 samples", closed},
       {"gain of -6 dB", gained},
       {"second difference, level 7", sharpened},
       {"interpolated to twice the length", Zoomed(scene.image)},
       {"colour-flow power, frames after a flash", PersistenceChart(report, scene.image.size())}},
      3);
}

const Scene kScene("lines and colour-flow tables", Lines);

}  // namespace
}  // namespace qef::demo
