/*
 * Turns source frames into display greys. Initialize checks the settings and prepares the gains
 * and curves that FilterFrame then uses on each frame. A frame is mapped into m_workImage, where
 * the depth and lateral analyses correct it in place, then rounded into the destination and, if
 * wanted, darkened by the adaptive gamma. The automatic gains carry over from frame to frame until
 * Initialize or StartAuto starts them anew.
 */
#include "tissue/dynamicrange/controller.h"

#include <algorithm>
#include <span>
#include <utility>

#include "common/checks.h"
#include "common/frames.h"
#include "kcl/log.h"
#include "tissue/dynamicrange/record.h"

namespace qef {

bool DynamicRangeControlImpl::Initialize(const DynamicRangeParam& param, cv::Size size, int& outLow,
                                         int& outHigh) {
  if (param.marker != QEF_DYNAMIC_RANGE_MARKER) {
    LogError("Cat_10", "Invalid data mask, please check struct definition");
    return false;
  }
  CheckRecord(param, size);
  // Without the flag or a new width, the gain points are neither checked nor read, and the former
  // gain stays.
  const bool takesGain = param.gainCurveDirty || size.width != m_size.width;
  const std::span points(param.depthGainDb, param.depthGainCount);
  if (takesGain) CheckGainPoints(points);
  const DynamicRangeParam params = WithDerivedFields(param);
  const int mode = params.curveMode;

  // Whatever can fail is built beside the object, which then changes all at once.
  DynamicRangeAutoOpt autoOpt;
  autoOpt.Init(params, size);
  ColumnGain hostGain =
      takesGain ? SpreadGainPoints(points, size.width, mode != QEF_CURVE_LOG) : m_hostGain;
  // Modes below QEF_CURVE_LINEAR keep the map of the last call that built one, which is all zeros
  // at first.
  const GreyMap grayMap = mode >= QEF_CURVE_LINEAR ? BuildGreyMap(params) : m_grayMap;
  DisplayCurve curve = BuildDisplayCurve(params, grayMap);
  ColumnGain columnGain = hostGain.empty() ? ColumnGain(size.width, NoGain(curve)) : hostGain;
  const GreyMap shown = ShownGreys(curve);

  m_params = params;
  m_size = size;
  m_hostGain = std::move(hostGain);
  m_columnGain = std::move(columnGain);
  m_grayMap = grayMap;
  m_curve = std::move(curve);
  m_autoOpt = std::move(autoOpt);
  // Written only on success; a wrong marker leaves both as the caller had them.
  outLow = LastBlackGrey(shown);
  outHigh = FirstWhiteGrey(shown);
  return true;
}

bool DynamicRangeControlImpl::FilterFrame(const ImageFrame& src, const ImageFrame& dst) {
  // Comes before the size checks, which therefore do not apply to copied frames.
  if (CopiesFrames(m_params)) {
    CopyFrame(src, dst);
    return true;
  }
  const cv::Mat1b input = Checked("src", src);
  // A larger destination is written only in its top left part of m_size.
  const cv::Mat1b output = Checked("dst", dst)(cv::Rect({}, m_size));

  MapToDisplay(input);
  m_autoOpt.AnalyseDepth(m_workImage);
  m_autoOpt.AnalyseLateral(m_workImage);
  // Gamma follows the rounding because its tables are indexed by 8-bit greys.
  RoundToFrame(m_workImage, output);
  if (m_params.gammaOn) ApplyGamma(output);
  return true;
}

void DynamicRangeControlImpl::StartAuto(bool on) { m_autoOpt.SetAuto(on); }

cv::Mat1b DynamicRangeControlImpl::Checked(const char* name, const ImageFrame& frame) const {
  if (frame.width < m_size.width || frame.height < m_size.height) {
    Refuse(name, " is ", frame.width, " x ", frame.height, "; it must be at least ", m_size.width,
           " x ", m_size.height);
  }
  return Grey(name, frame);
}

void DynamicRangeControlImpl::MapToDisplay(const cv::Mat1b& src) {
  // Allocates only when the size or type changes, so frames of one size reuse the memory.
  m_workImage.create(m_size);
  if (UsesMedianPath(m_params)) {
    // This path has never applied the column gain, and presets are tuned to that.
    const cv::Mat1b median =
        MedianFilter(src, {m_params.medianWidth, m_params.medianHeight}, m_medianBuffers);
    MapMedianKeepDetail(src, median, m_grayMap, m_params.detailWeight, m_workImage);
  } else {
    ApplyDisplayCurve(src, m_curve, m_columnGain, m_workImage);
  }
}

void DynamicRangeControlImpl::ApplyGamma(cv::Mat1b frame) {
  const double base = GammaBase(frame, m_params.gammaMeanDivisor);
  // A base below 1 would give exponents below 1, which brighten, so the frame is left alone. A
  // mean of 100 over a divisor of 25 gives a base of 2.
  if (base >= 1) {
    BuildGammaTable(std::min<double>(m_params.gammaMax, base), m_params.gammaExponentScale,
                    m_gammaBuffers.table);
    // Must be measured before ApplyGammaTable overwrites the frame.
    MeasureDarkness(frame, m_gammaBuffers.darkness);
    ApplyGammaTable(m_gammaBuffers.table, m_gammaBuffers.darkness, frame);
  }
}

}  // namespace qef
