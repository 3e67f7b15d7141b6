// A host's record for the dynamic-range controller, and a controller to use it with.
#pragma once

#include <opencv2/core.hpp>

#include "phantoms/host.h"
#include "qef/tissue.h"

namespace qef::host {

// The default presets, for log-compressed input shown over 60 dB.
inline DynamicRangeParam DynamicRangeRecord(int curveMode) {
  DynamicRangeParam record{};
  QEF_DynamicRange_ReadAutoOptDataFromResource(Presets(), &record);
  record.marker = QEF_DYNAMIC_RANGE_MARKER;
  record.enable1 = record.enable2 = record.logInput = true;
  record.outputRangeDb = 60;
  record.curveMode = curveMode;
  record.gammaMeanDivisor = 30;
  record.gammaExponentScale = 255;
  record.gammaMax = 2;
  return record;
}

// A linear map that changes no grey, with the optimiser on one analysed frame and one boundary.
inline DynamicRangeParam OptimiserRecord(int boundary) {
  DynamicRangeParam record = DynamicRangeRecord(QEF_CURVE_LINEAR);
  record.logInput = false;
  record.grayMapSlope = 1;
  record.ContrastDycThresh = 0;
  record.autoOn = true;
  record.autoStartMode = 1;
  record.bandBoundaryCount = 1;
  record.bandBoundaries[0] = boundary;
  return record;
}

class DynamicRange {
 public:
  DynamicRange() = default;
  DynamicRange(const DynamicRangeParam& record, cv::Size size) { Initialize(record, size); }

  int Initialize(const DynamicRangeParam& record, cv::Size size) {
    const int32_t sides[] = {size.width, size.height};
    return QEF_DynamicRange_Initialize(Handle(), &record, sides, &low, &high);
  }

  bool Filter(const cv::Mat& src, const cv::Mat& dst) const {
    const ImageFrame in = FrameOf(src);
    ImageFrame out = FrameOf(dst);
    return QEF_DynamicRange_FilterFrame(Handle(), &in, &out);
  }

  cv::Mat1b operator()(const cv::Mat1b& src) const {
    cv::Mat1b dst = cv::Mat1b::zeros(src.size());
    Filter(src, dst);
    return dst;
  }

  QEF_DynamicRange* Handle() const { return m_handle.get(); }

  int32_t low = -1;
  int32_t high = -1;

 private:
  std::unique_ptr<QEF_DynamicRange, void (*)(QEF_DynamicRange*)> m_handle{
      QEF_DynamicRange_Create(nullptr, nullptr), QEF_DynamicRange_Release};
};

}  // namespace qef::host
