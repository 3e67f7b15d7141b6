// One frame through each of the tissue filters that presets set up, as a host would call them.
#pragma once

#include <opencv2/core.hpp>

#include "phantoms/host.h"
#include "qef/tissue.h"

namespace qef::host {

struct EchoBoostFilter {
  EchoBoostFilter(Tovrand* presets, const char* probe, int level = 1)
      : handle(QEF_EchoBoost_CreateFilter(level, presets, probe), QEF_EchoBoost_Delete) {}

  void Filter(const cv::Mat1b& src, const cv::Mat1b& dst, double lowOffset = 0,
              double highGray = 255) {
    // No row stride is passed, so the callee knows the layout from the rows and columns alone. The
    // const on dst covers only the matrix header; its pixels are written.
    result = QEF_EchoBoost_doFilterFrame(handle.get(), src.data, dst.data, src.rows, src.cols,
                                         lowOffset, highGray);
  }

  Owned<QEF_EchoBoost> handle;
  bool result = false;
};

struct SpatialFilter {
  SpatialFilter(Tovrand* presets, const char* type, int level = 0, const char* preset = "")
      : handle(QEF_SpatialFilter_Create(type, presets, preset), QEF_SpatialFilter_Release) {
    // Level 0 keeps whatever level the creation call chose.
    if (level != 0) QEF_SpatialFilter_UpdateLevel(handle.get(), level);
  }

  void Filter(const cv::Mat1b& src, const cv::Mat1b& dst) {
    ImageFrame in = FrameOf(src);
    ImageFrame out = FrameOf(dst);
    result = QEF_SpatialFilter_FilterFrame(handle.get(), &in, &out);
  }

  Owned<QEF_SpatialFilter> handle;
  bool result = false;
};

struct EdgeFilter {
  EdgeFilter(const std::string& type, Presets::Entries entries, int level)
      : presets(type, entries) {
    // The creation call has no argument for the type, so the type must be in the presets before
    // the handle is made.
    presets.Set("EdgeEhanceFilterType", "AlgorithmType", type);
    handle.reset(QEF_KEdge_CreateEdgeEhanceFilter(0, 0, presets));
    if (handle) QEF_KEdge_UpdateFilterLevel(handle.get(), level);
  }

  void Filter(const cv::Mat1b& src, const cv::Mat1b& dst) const {
    // A single stride serves both images, so dst must have the same step as src, which Filtered()
    // arranges.
    QEF_KEdge_FrameProcess(handle.get(), src.data, dst.data, src.rows, src.cols,
                           static_cast<int32_t>(src.step));
  }

  // Declared before the handle, so the presets are destroyed after it.
  Presets presets;
  Owned<QEF_KEdge> handle{nullptr, QEF_KEdge_Release};
};

// A contrast enhancement at level 1 in which every step acts.
inline EdgeFilter ContrastEnhancement() {
  return {"RBlockEdgeEnhance",
          {{"VarianceThresh", "0,1.5"},
           {"CorrelationThresh", "0,0.4"},
           {"MaxGrayscale", "0,0.2"},
           {"TurnGrayscale", "0,0.5"}},
          1};
}

// Pixels that the filter leaves alone come back as 77.
template <typename Filter, typename... Rest>
cv::Mat1b Filtered(Filter&& filter, const cv::Mat1b& src, Rest... rest) {
  // The backing matrix is as wide as the source's stride: a view of 100 columns with a step of 128
  // bytes gets 128 columns here, and dst is the first 100 of them. The view shares ownership of
  // this memory, so it stays valid after the return.
  const cv::Mat1b rows(src.rows, static_cast<int>(src.step), 77);
  const cv::Mat1b dst = rows.colRange(0, src.cols);
  filter.Filter(src, dst, rest...);
  return dst;
}

}  // namespace qef::host
