/*
 * Turns a sweep into a table of slice indices by heart phase and, where movement calls for it, a
 * matching table of shift codes. Execute measures the heart's frequency, groups the slices by it
 * and then runs the motion compensation, which reads the fresh index table from m_result and so
 * must come last. Compensation is optional: each early return leaves the codes empty and the
 * largest shifts at 0, while the run still counts as a success.
 */
#include "stic/stic.h"

#include <algorithm>
#include <array>

#include "common/checks.h"
#include "kcl/log.h"
#include "stic/heartregion.h"
#include "stic/motion.h"

namespace qef::KelvoStic::SticInterface {
namespace {

constexpr int kMinSlices = 51;
constexpr int kMinCompensatedSide = 10;    // pixels
constexpr double kDarkEdgeShare = 0.75;    // of the mean grey
constexpr double kStillSpread = 0.002423;  // a mean spread below this is speckle, not movement
constexpr double kMovedSpreadShare = 0.7;  // of the mean spread

// The wide signed type keeps an unsigned argument above INT_MAX from turning negative and passing
// the checks. An empty table has no rows, so it gives 0 for any position.
std::uint32_t Entry(const VolumeTable& table, std::int64_t volume, std::int64_t slice) {
  if (volume >= table.rows || slice >= table.cols) return 0;
  return table(static_cast<int>(volume), static_cast<int>(slice));
}

// Shifting blanks the margins, which is acceptable only where they show nothing.
bool HasDarkEdge(const Sweep& sweep, const VolumeTable& sliceIndex, int edgeWidth) {
  const Brightness grey = MeasureBrightness(sweep, sliceIndex, edgeWidth);
  const double limit = grey.whole * kDarkEdgeShare;
  LogInfo(kSticLog, "avgl=%f, avg=%f, r=%f", grey.leftEdge, grey.whole, limit);
  // With a mean grey of 40 the limit is 30, and an edge of exactly 30 passes.
  return grey.leftEdge <= limit;
}

}  // namespace

std::uint32_t SticResultImp::GetMaxCompo(int direction) const {
  // at() throws std::out_of_range for a direction outside 0 to 3.
  return std::array{maxCompo.up, maxCompo.down, maxCompo.left, maxCompo.right}.at(direction);
}

std::uint32_t SticResultImp::GetCompoCode(std::uint32_t volume, std::uint32_t slice) const {
  return Entry(compoCode, volume, slice);
}

std::uint32_t SticResultImp::GetSliceIndex(std::uint32_t volume, std::uint32_t slice) const {
  return Entry(sliceIndex, volume, slice);
}

const SticResult& SticImp::Execute(const Sweep& sweep) {
  // Clears the last run first, so that a sweep found too short does not keep the earlier tables.
  m_result = {};
  if (sweep.Count() < kMinSlices) return TooShort(sweep);
  // The heart's frequency, a float, may reach half the frame rate.
  FiniteAsFloat("frameRate", sweep.frameRate);

  const float heartFrequency = MeasureHeartFrequency(sweep);
  m_result.sliceIndex = GroupByPhase(sweep.Count(), sweep.frameRate, heartFrequency);
  if (m_result.sliceIndex.empty()) return TooShort(sweep);
  m_result.heartFrequency = heartFrequency;
  m_result.frameInterval = 1.0 / sweep.frameRate;
  m_result.errorCode = QEF_STIC_SUCCESS;

  LogInfo(kSticLog, "compoStart");
  SticMotionCompensation(sweep);
  LogInfo(kSticLog, "compoEnd");
  return m_result;
}

const SticResult& SticImp::TooShort(const Sweep& sweep) {
  LogInfo(kSticLog, "numSlices %d is too small, return.", sweep.Count());
  m_result.errorCode = QEF_STIC_TOO_SHORT;
  return m_result;
}

float SticImp::MeasureHeartFrequency(const Sweep& sweep) const {
  const auto patterns = SticSamplingPatterns(sweep.size, SticDetectRoi(sweep));
  const cv::Range window = AnalysisWindow(sweep.Count(), sweep.frameRate);
  LogInfo(kSticLog, "S=%d, L=%d", sweep.Count(), window.size());

  // One peak for each sampling pattern; transform does not check bounds, so the patterns must not
  // outnumber the array.
  std::array<SpectralPeak, kPatternCount> peaks;
  std::ranges::transform(patterns, peaks.begin(), [&](const SampleList& samples) {
    const Signal whole = SticRoiSignal(sweep, samples);
    Signal central(whole.begin() + window.start, whole.begin() + window.end);
    BandPass(central, m_band, sweep.frameRate);
    return SticDominantFrequency(SticAveragedSpectrum(central), m_band, sweep.frameRate);
  });
  return ChooseHeartFrequency(peaks);
}

void SticImp::SticMotionCompensation(const Sweep& sweep) {
  const VolumeTable& sliceIndex = m_result.sliceIndex;
  // Only a slice short on both sides is skipped: 9 by 200 goes on.
  if (std::max(sweep.size.width, sweep.size.height) < kMinCompensatedSide) return;

  const cv::Size block = SearchBlock(sweep.size);
  if (!HasDarkEdge(sweep, sliceIndex, block.width)) {
    LogInfo(kSticLog, "will not do compo.");
    return;
  }
  const cv::Mat1f spread = CoherenceSpread(sweep, sliceIndex);
  const auto meanSpread = static_cast<float>(cv::mean(spread)[0]);
  if (meanSpread < kStillSpread) {
    LogInfo(kSticLog, "will not do compo");
    return;
  }

  // Cycles that are not aligned below keep their zeros, which decode as no shift.
  m_result.compoCode = VolumeTable::zeros(sliceIndex.size());
  for (int cycle = 0; cycle < sliceIndex.cols; ++cycle) {
    // With a mean spread of 0.004 the bar is 0.0028, so a cycle at 0.003 is aligned and one at
    // 0.0025 is left alone.
    if (spread(cycle) > kMovedSpreadShare * meanSpread) {
      AlignCycle(sweep, sliceIndex, cycle, block, m_result.compoCode);
    }
  }
  m_result.maxCompo = FindLargestShifts(m_result.compoCode);
}

}  // namespace qef::KelvoStic::SticInterface
