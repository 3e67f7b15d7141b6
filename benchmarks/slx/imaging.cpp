/*
 * Times the density maps, their drawing and the reduction of flow packets on planes of 1000 x 800
 * samples. The map and drawing rows share one set-up, which sends the planes and makes a first
 * picture before timing starts. The two reduction rows take equal input by two routes: one hands
 * the packets over singly to an object, the other passes them all in a single call.
 */
#include "benchmarks/harness.h"
#include "phantoms/slxscanner.h"
#include "qef_filters.h"

namespace qef::bench {
namespace {

const cv::Size kPlane(1000, 800);
const cv::Size kDisplay(640, 480);
constexpr int kPackets = 10;

// Send and Picture run here, outside the loops. TimeDrawing calculates no map itself and relies on
// the one pictured here.
host::SlxScanner Scanner(int mode) {
  host::SlxScanner scanner(host::FlowTreePlanes(kPlane), kDisplay);
  scanner.base.variant = 1;
  scanner.base.mode = mode;
  scanner.Send();
  scanner.Picture(QEF_SLX_MAP_DENSITY);
  return scanner;
}

void TimeDensity(benchmark::State& state, int mode) {
  host::SlxScanner scanner = Scanner(mode);
  for (auto _ : state) scanner.Calculate(QEF_SLX_MAP_DENSITY);
}

void TimeDrawing(benchmark::State& state) {
  host::SlxScanner scanner = Scanner(0);
  // Sets the top byte of each colour and keeps the rest: 0x00102030 becomes 0xFF102030.
  for (std::uint32_t& colour : scanner.table) colour |= 0xFF000000;
  scanner.display = host::SlxScanner::kTissue;
  for (auto _ : state) {
    QEF_DrawSLXImg(scanner.Handle(), QEF_SLX_MAP_DENSITY, scanner.table.data(), 2);
  }
}

void TimeVideo(benchmark::State& state) {
  constexpr int kFrames = 100;
  host::SlxScanner scanner = Scanner(0);
  scanner.PrepareVideo({3, 1, 3}, phantom::MakeFlowTracks(kPlane, kFrames));
  int frame = 0;
  for (auto _ : state) {
    // Frames are drawn in playing order and wrap round: turn 99 draws frame 99, turn 100 draws
    // frame 0.
    QEF_DrawSLXVideo(scanner.Handle(), frame++ % kFrames, scanner.table.data(), 0);
  }
}

void TimeCollectedPackets(benchmark::State& state) {
  const auto in = phantom::MakeFlowPackets(kPlane, kPackets);
  host::SlxPlanes out = host::FlowTreePlanes(kPlane, 1);
  const auto analysis =
      host::Own(QEF_CreateSLXAnalysisDataProcess(), QEF_SLXAnalysisDataProcess_Release);
  QEF_InitSLXVectors(analysis.get(), kPlane.width, kPlane.height, kPackets);
  for (auto _ : state) {
    // Handing over the packets is kept out of the time, which covers just the reduction.
    state.PauseTiming();
    // The packets lie one below another in each plane, so they start at rows 0, 800, 1600 and so
    // on.
    for (int top = 0; top < in[0].rows; top += kPlane.height) {
      QEF_SetSLXSrc(analysis.get(), in[0][top], in[1][top], in[2][top], in[3][top]);
    }
    state.ResumeTiming();
    QEF_SLXGetLastResult(analysis.get(), out[0][0], out[1][0], out[2][0], out[3][0]);
  }
}

void TimePackedPackets(benchmark::State& state) {
  const auto in = phantom::MakeFlowPackets(kPlane, kPackets);
  host::SlxPlanes out = host::FlowTreePlanes(kPlane, 1);
  for (auto _ : state) {
    QEF_SLXGetLastResultFromPackets(nullptr, in[0][0], in[1][0], in[2][0], in[3][0], kPackets,
                                    kPlane.width, kPlane.height, out[0][0], out[1][0], out[2][0],
                                    out[3][0]);
  }
}

const Row kVesselness("slx: density map, vesselness", 60,
                      [](auto& state) { TimeDensity(state, 0); });
const Row kSpeckle("slx: density map, speckle filter", 20,
                   [](auto& state) { TimeDensity(state, 1); });
const Row kDrawing("slx: drawing a map", 2, TimeDrawing);
const Row kVideo("slx: video frame with its tail", 15, TimeVideo);
const Row kCollected("slx: reducing 10 collected packets", 80, TimeCollectedPackets);
const Row kPacked("slx: reducing 10 packets of the host's", 80, TimePackedPackets);

}  // namespace
}  // namespace qef::bench
