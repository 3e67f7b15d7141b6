/*
 * Declares the display step for dynamic range, as an interface and its one implementation here.
 * Initialize has to succeed before FilterFrame has a size and curves to work with. The settings,
 * gains and work buffers live in the object and change with each frame, so one object cannot
 * filter two frames at the same time.
 */
#pragma once

#include <opencv2/core.hpp>

#include "qef/tissue.h"
#include "tissue/dynamicrange/adaptivegamma.h"
#include "tissue/dynamicrange/autoopt.h"
#include "tissue/dynamicrange/columngain.h"
#include "tissue/dynamicrange/displaycurve.h"
#include "tissue/dynamicrange/mediandetail.h"

namespace qef {

class DynamicRangeControlInterface {
 public:
  virtual ~DynamicRangeControlInterface() = default;

  virtual void Clear() = 0;
  virtual void ClearOverRide() = 0;
  virtual bool Initialize(const DynamicRangeParam& param, cv::Size size, int& outLow,
                          int& outHigh) = 0;
  virtual bool FilterFrame(const ImageFrame& src, const ImageFrame& dst) = 0;
};

class DynamicRangeControlImpl final : public DynamicRangeControlInterface {
 public:
  // Lowers two flags and nothing else; the curves, the gains and the automatic run stay.
  void Clear() override { m_params.resetFlag1 = m_params.resetFlag2 = false; }
  void ClearOverRide() override { Clear(); }
  bool Initialize(const DynamicRangeParam& param, cv::Size size, int& outLow,
                  int& outHigh) override;
  bool FilterFrame(const ImageFrame& src, const ImageFrame& dst) override;
  // Not part of the interface, so callers need the concrete type.
  void StartAuto(bool on);

 private:
  cv::Mat1b Checked(const char* name, const ImageFrame& frame) const;
  void MapToDisplay(const cv::Mat1b& src);
  void ApplyGamma(cv::Mat1b frame);

  DynamicRangeParam m_params{};
  cv::Size m_size;
  ColumnGain m_hostGain;    // as last taken over; empty without gain points
  ColumnGain m_columnGain;  // that, or the gain that changes nothing
  GreyMap m_grayMap{};
  DisplayCurve m_curve;
  DynamicRangeAutoOpt m_autoOpt;

  // From here on, buffers kept between frames only to save allocations.
  cv::Mat1f m_workImage;
  MedianBuffers m_medianBuffers;
  GammaBuffers m_gammaBuffers;
};

}  // namespace qef
