#pragma once

#include <vector>

#include "slxmeasure/area.h"

namespace qef {

// What one measurement leaves for a later one.
class SLXMeasure {
 public:
  double CalPerfusion(const SLXMeasureWorkspace& workspace, const cv::Mat1b& values);

  // `thickness` is in pixels. Returns (x, y) pairs as shares of the size, or null.
  const double* GetShellOuterPoints(cv::Size size, const Points& points, double thickness,
                                    int& outCount);

  const cv::Mat1b& PerfusionMap() const { return m_perfusionMap; }
  const Outline& ShellPixels() const { return m_shellPixels; }

 private:
  std::vector<double> m_shellPoints;
  Outline m_shellPixels;
  cv::Mat1b m_perfusionMap;
};

}  // namespace qef
