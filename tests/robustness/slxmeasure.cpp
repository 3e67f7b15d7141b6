/*
 * Measures a synthetic picture of two slanting vessels, once by areas and once by lines. Each
 * workload stores a few numbers from the library in a small matrix that is allocated beforehand,
 * so that the robustness tests can compare runs. The checks inside Run() also have to hold when an
 * allocation fails midway, which is why they allow for a call that returns false or null.
 */
#include <array>

#include "phantoms/host.h"
#include "phantoms/vesselshapes.h"
#include "qef_filters.h"
#include "tests/robustness/workload.h"
#include "tests/support/images.h"

namespace qef::test {
namespace {

constexpr int kWidth = 48;
constexpr int kHeight = 40;

// Two slanting vessels.
cv::Mat1b VesselMap() {
  cv::Mat1b map = cv::Mat1b::zeros(kHeight, kWidth);
  for (const double top : {8.0, 24.0}) {
    // At along = 0.5 the vessel with top 8 passes through (24, 11) and the one with top 24 through
    // (24, 27).
    const auto curve = [top](double along) { return cv::Point2d(4 + 40 * along, top + 6 * along); };
    phantom::DrawVessel(map, phantom::CentreLine(curve), 4);
  }
  return map;
}

class MeasuredAreas : public Workload {
 public:
  MeasuredAreas() { GrowShell(); }

 private:
  // Four points as x, y pairs: (8, 18), (40, 22), (24, 6) and (22, 34). They serve the shell, the
  // trace and the ellipse alike.
  static constexpr std::array<double, 8> kPoints{8, 18, 40, 22, 24, 6, 22, 34};

  const double* GrowShell() {
    int count = 0;
    return QEF_GetShellOuterPoints(m_object.get(), kWidth, kHeight, kPoints.data(), 4, &count, 3,
                                   1);
  }

  void Run() override {
    // Records whether there was a result, not the points; a null from a failed call shows up as 0.
    m_output(0) = GrowShell() != nullptr;
    const SLXMeasureArea trace{kPoints.data(), 4, QEF_SLX_TRACE};
    // Zeroed first, so that the check after a failed call can tell that nothing was written.
    DenMeasureResults results{};
    if (!QEF_CalDenMeasureResults(m_object.get(), m_map.data, kWidth, kHeight, &trace, 1,
                                  &results)) {
      EXPECT_EQ(results.groups[0].area, 0) << "a failed call wrote its record";
    }
    m_output(1) = results.groups[2].fractalDim;

    const SLXMeasureArea ellipse{kPoints.data(), 4, QEF_SLX_ELLIPSE};
    m_output(2) = QEF_CalSLXMeanCurvature(nullptr, m_map.data, kWidth, kHeight, &ellipse, 1);
    cv::Rect box;
    // The box is required by the call but not compared; the return value alone enters the output.
    m_output(3) = QEF_CalPerfusion(m_object.get(), m_map.data, m_map.data, kWidth, kHeight,
                                   &ellipse, &box.x, &box.y, &box.width, &box.height);
  }
  cv::Mat Output() const override { return m_output; }

  host::Owned<QEF_SLXMeasure> m_object{QEF_CreateSLXMeasure(), QEF_SLXMeasure_Release};
  cv::Mat1b m_map = VesselMap();
  cv::Mat1d m_output = cv::Mat1d::zeros(1, 4);
};

class MeasuredLines : public Workload {
  void Run() override {
    // Runs from (6, 8) to (42, 14), closely along the upper vessel, whose centre is at y = 8.3 and
    // 13.7 there.
    const double along[] = {6, 8, 42, 14};
    int count = 0;
    QEF_ReleaseSLXCurvaturePoints(
        QEF_CalSLXCurvature(nullptr, m_map.data, kWidth, kHeight, along, 2, &m_output(0), &count));

    // Goes straight down at x = 24 and so crosses both vessels, near y = 11 and y = 27; hence the
    // two peaks expected below.
    const double across[] = {24, 1, 24, 38};
    VessMeasureResult result{};
    std::array<VessProfilePoint, 50> profile{};
    double* peaks = QEF_CalVessMeasureResults(nullptr, m_map.data, kWidth, kHeight, across, 2, 1,
                                              &result, profile.data(), profile.size());
    // On failure the pointer is null and the zeroed record must still say 0 peaks.
    EXPECT_EQ(result.peakCount, peaks != nullptr ? 2 : 0);
    QEF_ReleaseSLXCurvaturePoints(peaks);
    m_output(1) = result.widthMean;
  }
  cv::Mat Output() const override { return m_output; }

  cv::Mat1b m_map = VesselMap();
  cv::Mat1d m_output = cv::Mat1d::zeros(1, 2);
};

const Tested<MeasuredAreas> kAreas("MeasuredAreas");
const Tested<MeasuredLines> kLines("MeasuredLines");

}  // namespace
}  // namespace qef::test
