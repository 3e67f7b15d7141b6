#pragma once

#include <optional>
#include <string>

#include <opencv2/core.hpp>

#include "speckle/needle/gaincurve.h"

namespace qef {

class CNeedleEnhanceInterface {
 public:
  virtual ~CNeedleEnhanceInterface() = default;

  // Blends the brightest structures of `src` into `dst`, which must not be larger. No pixel gets
  // darker. `alpha` is their share; outside 0.1 .. 0.9 it is 0.75.
  virtual void Enhance(const cv::Mat1b& src, cv::Mat1b dst, double gainDb, double alpha) = 0;
};

class CNeedleEnhancement final : public CNeedleEnhanceInterface {
 public:
  // "OldMethod" takes its grey map from the scanner's gain curve. The others work on a plain
  // logarithmic display, which "DecreaseGain" darkens, any other name brightens, and "IncreaseGain"
  // brightens as a negative.
  explicit CNeedleEnhancement(std::string method = "OldMethod");

  void Enhance(const cv::Mat1b& src, cv::Mat1b dst, double gainDb, double alpha) override;

  // Empty before the first frame.
  const std::optional<GrayMap>& grayMap() const { return m_grayMap; }

 private:
  void UpdateGrayMap();

  std::optional<GrayMap> m_grayMap;
  double m_gainDb = -15.0;
  std::string m_method;
};

}  // namespace qef
