// A host of the SLX imaging calls: its planes, display and records around one handle.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

#include <opencv2/core.hpp>

#include "phantoms/flowtree.h"
#include "phantoms/host.h"
#include "qef/slx.h"

namespace qef::host {

using SlxPlanes = std::array<cv::Mat1d, 4>;  // density, signed, speed, direction

// The flow tree's packets, reduced by the library.
inline SlxPlanes FlowTreePlanes(cv::Size size, int packetCount = 4) {
  const auto packets = phantom::MakeFlowPackets(size, packetCount);
  const auto analysis = Own(QEF_CreateSLXAnalysisDataProcess(), QEF_SLXAnalysisDataProcess_Release);
  QEF_InitSLXVectors(analysis.get(), size.width, size.height, packetCount);
  for (int top = 0; top < packets[0].rows; top += size.height) {
    QEF_SetSLXSrc(analysis.get(), packets[0][top], packets[1][top], packets[2][top],
                  packets[3][top]);
  }
  SlxPlanes planes;
  for (cv::Mat1d& plane : planes) plane.create(size);
  QEF_SLXGetLastResult(analysis.get(), planes[0][0], planes[1][0], planes[2][0], planes[3][0]);
  return planes;
}

// Change the records, then Send() them. Track units are plane pixels.
struct SlxScanner {
  static constexpr int kTissue = static_cast<int>(0xFF202020);

  SlxScanner(const SlxPlanes& source, cv::Size displaySize)
      : planes(source), mask(source[0].size(), 1), display(displaySize, kTissue) {
    base = {planes[0][0], planes[1][0], planes[2][0], planes[3][0], mask[0], mask.cols,
            mask.rows,    10,           10,           10,           0,       0};
    draw.display = reinterpret_cast<std::uint32_t*>(display[0]);
    draw.width = draw.roiPixelWidth = displaySize.width;
    draw.height = draw.roiPixelHeight = displaySize.height;
    std::iota(table.begin(), table.end(), 0);
  }

  QEF_SLXProcess* Handle() const { return process.get(); }

  void Send() {
    QEF_SetSLXImgBaseParams(Handle(), &base);
    QEF_SetSLXParam(Handle(), &param);
    QEF_SetSLXImgDrawParams(Handle(), &draw);
    QEF_CalSLXTraceMaskImg(Handle(), draw.width, draw.height, nullptr, 0);
  }

  void SetRegion(cv::Rect2d fractions) {
    draw.roiEnable = 1;
    draw.roiX = fractions.x;
    draw.roiY = fractions.y;
    draw.roiWidth = fractions.width;
    draw.roiHeight = fractions.height;
  }

  bool Calculate(int map) { return QEF_CalSLXImg(Handle(), &upper, &lower, map); }

  // Computes a map and draws it over fresh tissue.
  cv::Mat1i Picture(int map, int drawMode = 0) {
    display = kTissue;
    Calculate(map);
    QEF_DrawSLXImg(Handle(), map, table.data(), drawMode);
    return display.clone();
  }

  void PrepareVideo(const SLXVideoParams& params, const phantom::FlowTracks& tracks) {
    QEF_PreSLXVideo(Handle(), &params, tracks.points.data(), static_cast<int>(tracks.counts.size()),
                    tracks.counts.data(), &upper, &lower);
  }

  cv::Mat1i VideoFrame(int frame) {
    QEF_DrawSLXVideo(Handle(), frame, table.data(), 0);
    return display.clone();
  }

  SlxPlanes planes;
  cv::Mat1b mask;
  cv::Mat1i display;
  // At first each colour is its own index, so that the display shows the map's values.
  std::vector<std::uint32_t> table = std::vector<std::uint32_t>(360);
  SLXParam param{3, 0.3, 0.25, 0.8, 0.6, 1, 0, 1, 0, 5, 0.1, 10, 0};
  SLXImgBaseParams base{};
  SLXImgDrawParams draw{};
  double upper = 0;
  double lower = 0;
  Presets presets;
  std::unique_ptr<QEF_SLXProcess, void (*)(QEF_SLXProcess*)> process{QEF_CreateSLXProcess(presets),
                                                                     QEF_SLXMain_Release};
};

}  // namespace qef::host
