/*
 * Measures the perfused share of an area and grows a drawn outline into a shell, and keeps the map
 * and the shell in the object for later calls to read.
 */
#include "slxmeasure/slxmeasure.h"

#include <utility>

#include "slxmeasure/perfusion.h"
#include "slxmeasure/shell.h"

namespace qef {

double SLXMeasure::CalPerfusion(const SLXMeasureWorkspace& workspace, const cv::Mat1b& values) {
  const Region& area = workspace.Area();
  CheckPerfusionMapCost(area.box.size());
  const cv::Mat1b perfused = values(area.box) & workspace.Vessels(area);
  const double perfusion = cv::mean(perfused, area.mask)[0] / 255;
  m_perfusionMap = BuildPerfusionMap(perfused, area.mask);
  return perfusion;
}

const double* SLXMeasure::GetShellOuterPoints(cv::Size size, const Points& points, double thickness,
                                              int& outCount) {
  const Outline drawn = KeptPixels(points, size);
  // Without a usable outline the earlier shell and outCount stay as they were.
  if (drawn.empty()) return nullptr;
  Outline shell = GrowOutline(drawn, size, thickness);
  const auto count = static_cast<int>(shell.size());
  if (count < 2) shell.clear();

  m_shellPoints = AsSharesOf(size, shell);
  m_shellPixels = std::move(shell);
  outCount = count;
  // The points still belong to this object, and the next shell replaces them.
  return m_shellPoints.empty() ? nullptr : m_shellPoints.data();
}

}  // namespace qef
