/*
 * Runs the tissue filters and line operations on a random frame of 40 x 30, one small class for
 * each. The base class holds the source and the destination, and Output() returns the destination,
 * so a derived class supplies little more than its filter and a Run(). Where a filter is built
 * from presets, these are declared above it, because members are initialised in order of
 * declaration. The constants at the end register every class with the robustness tests.
 */
#include <array>

#include "phantoms/dynamicrange.h"
#include "phantoms/host.h"
#include "phantoms/tissuefilters.h"
#include "qef_filters.h"
#include "tests/robustness/workload.h"
#include "tests/support/images.h"

namespace qef::test {
namespace {

// The frames of a filter's workload.
class FrameWorkload : public Workload {
 protected:
  cv::Mat Output() const override { return m_dst; }

  cv::Mat1b m_src = RandomFrame({40, 30}, 1);
  // Starts at zero, which is what Output() gives if a run ends before anything was written.
  cv::Mat1b m_dst = cv::Mat1b::zeros(m_src.size());
};

class Dehaze : public FrameWorkload {
  void Run() override {
    QEF_deHazeFilter_filter(m_filter.get(), m_src.data, m_dst.data, m_src.cols, m_src.rows, 1);
  }

  host::Presets m_presets{"deHazeFilter", {{"wiener_ker", "3,3"}}};
  host::Owned<QEF_deHazeFilter> m_filter{QEF_deHazeFilter_Create(m_presets),
                                         QEF_deHazeFilter_Delete};
};

// Starts afresh, and runs until the optimiser has made both of its analyses.
class DynamicRange : public FrameWorkload {
  static DynamicRangeParam Record() {
    DynamicRangeParam record = host::OptimiserRecord(20);
    record.outputScale = 1;
    record.ATisChangeHist = record.ATisCalcBandCorr = record.medianOn = record.gammaOn = true;
    record.medianWidth = record.medianHeight = 3;
    record.AGrecentBufferNum = 1;
    return record;
  }

  void Run() override {
    // A result of 0 means that there is no controller to filter with; the run ends and m_dst stays
    // as it was.
    if (m_controller.Initialize(m_record, m_src.size()) == 0) return;
    for (int frame = 0; frame < 3; ++frame) m_controller.Filter(m_src, m_dst);
  }

  DynamicRangeParam m_record = Record();
  host::DynamicRange m_controller;
};

class Lines : public FrameWorkload {
  void Run() override {
    const int n = m_src.cols;
    // Fills row 0 of the destination; all the later steps concern row 1.
    QEF_TissueOperWrapAPI_ImageClosingOperation(m_src[0], m_dst[0], 7, 128, n);
    // Writes row 1, which the edge enhancement and the gain below then change in place, so the
    // order of these calls shapes the output.
    QEF_TissueOperWrapAPI_OneDEdgeEnhanceOperation(m_src[1], m_dst[1], 4, n);
    // Must come before the edge enhancement that reads the table. The last argument, 256, is the
    // size of m_lut.
    QEF_TissueOperWrapAPI_GetTransitionCoeffLut(m_lut.data(), 10, 100, 200, 256);
    QEF_TissueOperWrapAPI_EdgeEnhanceOperation(m_dst[1], n, m_lut.data());
    QEF_TissueOperWrapAPI_OneDGainOperation(m_dst[1], n, 1.5);
  }

  std::array<int32_t, 256> m_lut{};
};

// The first run reads the new level's presets.
class EchoBoost : public FrameWorkload {
  void Run() override {
    // Repeated in every run with the same level, so later runs ask for a level that is already
    // set.
    QEF_EchoBoost_UpdateLevel(m_filter.handle.get(), 2);
    m_filter.Filter(m_src, m_dst);
  }

  host::Presets m_presets{"EchoBoostFilter", {{"eb_on", "1"}, {"uler", "1"}}};
  host::EchoBoostFilter m_filter{m_presets, "Sector"};
};

class LateralSmoothing : public FrameWorkload {
  void Run() override {
    // Gives the filter a fresh copy each time, so that whatever it does to its input cannot reach
    // the next run or m_src. The buffer is reused, without an allocation.
    m_src.copyTo(m_suppressed);
    m_filter.Filter(m_suppressed, m_dst);
  }

  host::Presets m_presets{"SuppressHighEcho", {{"SuppressHighEchoOn", "1"}}};
  // Calls Set() on m_presets while m_filter is being initialised, so m_presets has to stay
  // declared above.
  host::SpatialFilter m_filter{m_presets.Set("SpatialFilter:LateralSmooth", "depthCorr", "1"),
                               "LateralSmooth"};
  cv::Mat1b m_suppressed = m_src.clone();
};

class BlackHoleFilling : public FrameWorkload {
  void Run() override { m_filter.Filter(m_src, m_dst); }

  host::Presets m_presets;
  host::SpatialFilter m_filter{m_presets, "BlackHoleFilling"};
};

class Sharpening : public FrameWorkload {
  void Run() override { m_filter.Filter(m_src, m_dst); }

  host::EdgeFilter m_filter{"RFilterEdgeEnhance", {}, 0};
};

class BlockEdgeEnhancement : public FrameWorkload {
  void Run() override { m_filter.Filter(m_src, m_dst); }

  host::EdgeFilter m_filter{"RContrastEnhance", {}, 0};
};

class ContrastEnhancement : public FrameWorkload {
  void Run() override { m_filter.Filter(m_src, m_dst); }

  host::EdgeFilter m_filter = host::ContrastEnhancement();
};

// None of these passes traits. Each is therefore run on two threads at once, and must give its
// first output again after a failed run; a filter that carries something over from frame to frame
// would need keepsHistory.
const Tested<Dehaze> kDehaze("Dehaze");
const Tested<DynamicRange> kDynamicRange("DynamicRange");
const Tested<Lines> kLines("Lines");
const Tested<EchoBoost> kEchoBoost("EchoBoost");
const Tested<LateralSmoothing> kLateralSmoothing("LateralSmoothing");
const Tested<BlackHoleFilling> kBlackHoleFilling("BlackHoleFilling");
const Tested<Sharpening> kSharpening("Sharpening");
const Tested<BlockEdgeEnhancement> kBlockEdgeEnhancement("BlockEdgeEnhancement");
const Tested<ContrastEnhancement> kContrastEnhancement("ContrastEnhancement");

}  // namespace
}  // namespace qef::test
