/*
 * Evens out brightness along the columns of a displayed frame with two gains, both found in the
 * first frames after a start and then reused. AnalyseDepth measures the frame, levels the steps at
 * the band boundaries, classifies blocks of columns and derives a gain from them; once its count
 * of analyses runs out, it only adds the last gain found. AnalyseLateral collects a few frames,
 * finds where noise begins and adds a ramp from there. SetAuto replaces the whole Run, so a
 * restart forgets both gains.
 */
#include "tissue/dynamicrange/autoopt.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "tissue/dynamicrange/bandcorrection.h"
#include "tissue/dynamicrange/lateral.h"
#include "tissue/dynamicrange/record.h"

namespace qef {
namespace {

constexpr float kGreysPerGainStep = 0.05f;
constexpr float kGreysPerDb = 54.65f * kGreysPerGainStep;
constexpr std::int64_t kExtraDepthAnalyses = 6;
constexpr int kSettlingFrames = 2;  // after a start, which the lateral analysis lets pass

// The grey that lies so many deviations from the mean.
float GreyAt(const FrameStatistics& frame, double deviations) {
  return static_cast<float>(frame.mean + deviations * frame.deviation);
}

TissueGreys NearFieldGreys(const DynamicRangeParam& param, const FrameStatistics& frame) {
  return {std::max(GreyAt(frame, -param.ATimgDarkFactorNF), param.ATgrayDarkNF),
          std::min(GreyAt(frame, param.ATimgBrightFactorNF), param.ATgrayBright)};
}

TissueGreys FarFieldGreys(const DynamicRangeParam& param, const FrameStatistics& frame) {
  // This lower bound wins over ATgrayBright. One dB is 54.65 * 0.05 = 2.7325 greys, so an
  // ATtissueUpperDb of 10 keeps the bright limit at least 27.3 greys above the mean.
  const auto leastBright = static_cast<float>(frame.mean + param.ATtissueUpperDb * kGreysPerDb);
  return {
      std::max(GreyAt(frame, -param.ATimgDarkFactor), param.ATgrayDark),
      std::max(leastBright, std::min(GreyAt(frame, param.ATimgBrightFactor), param.ATgrayBright))};
}

}  // namespace

void DynamicRangeAutoOpt::Init(const DynamicRangeParam& param, cv::Size size) {
  // SetAuto reads both members, so they are set before the call.
  m_params = param;
  m_size = size;
  SetAuto(param.autoOn != 0);
}

void DynamicRangeAutoOpt::SetAuto(bool on) {
  // The new run is built aside, so an exception from the check or the cutting leaves the current
  // run and autoOn as they were. When switched off, the run stays empty, and AnalyseDepth stops at
  // its missing blocks.
  Run run;
  if (on) {
    CheckOptimiserFields(m_params, m_size);
    run.blocks = CutIntoBlocks(m_size.width, Boundaries(), m_params.ATblockHeight,
                               m_params.ATminBlockHeight);
    // The number of successful analyses, not of frames. Outside mode 1, an average of 4 and a
    // delay of 10 give 6 + 4 + 10 = 20.
    run.depthAnalysesLeft =
        m_params.autoStartMode == 1
            ? 1
            : kExtraDepthAnalyses + m_params.ATnumOfFrameAverage + m_params.autoStartDelay;
  }
  m_run = std::move(run);
  m_params.autoOn = on;
}

void DynamicRangeAutoOpt::AnalyseDepth(cv::Mat1f& image) {
  if (m_run.blocks.empty()) return;
  if (m_run.depthAnalysesLeft > 0) {
    FindDepthGain(image);
  } else {
    AddColumnGain(m_run.appliedGain, image);
  }
}

void DynamicRangeAutoOpt::AnalyseLateral(cv::Mat1f& image) {
  // The width test also keeps the column range that WatchForNoise cuts out from being empty.
  if (!m_params.autoOn || m_size.width <= m_params.AGskipWidth) return;
  // With AGrecentBufferNum at 5, frames 0 and 1 pass, frames 2 to 6 fill slots 0 to 4, and the
  // count then stands at 7, which ends the watch. The ramp found on frame 6 is already added to
  // that frame.
  if (m_run.lateralFrames < kSettlingFrames + m_params.AGrecentBufferNum) WatchForNoise(image);
  AddColumnGain(m_run.lateralComp, image);
}

void DynamicRangeAutoOpt::FindDepthGain(cv::Mat1f& image) {
  FrameStatistics frame =
      m_params.ATisChangeHist
          ? HistogramStatistics(image, m_params.outputOffset, m_params.outputScale)
          : PlainStatistics(image);
  const ColumnGain bandCorr = FindBandCorrection(image, frame);
  // Goes in before the blocks are classified, so that their means and the depth gain come from the
  // levelled image.
  AddColumnGain(bandCorr, image);
  if (frame.floor > 0) frame = AboveFloor(image, frame);

  const std::vector<BlockContent> contents = ClassifyBlocks(image, frame);
  ColumnGain gain = BuildDepthGain(m_run.blocks, contents, Rules(frame, contents), m_size.width);
  // A curve that is not finite does not count, so the next frame is analysed in its place.
  if (!std::ranges::all_of(gain, [](float value) { return std::isfinite(value); })) return;

  AddColumnGain(gain, image);
  // The image got the two parts one after the other, but later frames get only appliedGain, so it
  // must hold their sum. An empty bandCorr leaves the gain as it is.
  std::transform(bandCorr.begin(), bandCorr.end(), gain.begin(), gain.begin(), std::plus());
  m_run.appliedGain = std::move(gain);
  --m_run.depthAnalysesLeft;
}

ColumnGain DynamicRangeAutoOpt::FindBandCorrection(const cv::Mat1f& image,
                                                   const FrameStatistics& frame) const {
  if (!m_params.ATisCalcBandCorr) return {};
  // A mean of 100, a deviation of 20, a floor of 10 and an ATgrayDark of 30 give a dark limit of
  // 60, the highest of the three candidates.
  const TissueGreys greys{
      std::max({GreyAt(frame, -2), static_cast<float>(frame.floor), m_params.ATgrayDark}),
      std::min(GreyAt(frame, 2), m_params.ATgrayBright)};
  return BuildBandCorrection(image, Boundaries(), m_params.ATkernalHeight, greys, Shares());
}

std::vector<BlockContent> DynamicRangeAutoOpt::ClassifyBlocks(const cv::Mat1f& image,
                                                              const FrameStatistics& frame) const {
  const TissueGreys nearField = NearFieldGreys(m_params, frame);
  const TissueGreys farField = FarFieldGreys(m_params, frame);
  const int skipped = SkippedRows(m_size.height, m_params.ATskipHeightRatio);
  // The last row is included, so at least 1 is taken off the height. Of 100 rows, a skip of 10
  // leaves 10 to 90, and a skip of 0 leaves 0 to 99 instead of running past the end.
  const Stretch rows{skipped, m_size.height - std::max(skipped, 1)};

  std::vector<BlockContent> contents(m_run.blocks.size());
  std::ranges::transform(m_run.blocks, contents.begin(), [&](Stretch columns) {
    // ATnumOfBlocks is compared with a column, not with a block's index: at 64, a block that
    // starts in column 63 is near and one that starts in column 64 is far.
    const bool isNear = columns.first < m_params.ATnumOfBlocks;
    return ClassifyBlock(image, columns, rows, isNear ? nearField : farField, Shares());
  });
  return contents;
}

DepthGainRules DynamicRangeAutoOpt::Rules(const FrameStatistics& frame,
                                          std::span<const BlockContent> contents) const {
  const float base =
      m_params.ATisUseBlockMean ? MeanOfTissue(contents) : static_cast<float>(frame.mean);
  return {.targetGrey = base + m_params.ATimageBrightnessDb * kGreysPerDb,
          .interpolatesGaps = m_params.ATisBlockHoleInterp != 0,
          .darkGain = m_params.ATblockDarkDefault * kGreysPerGainStep,
          .brightGain = m_params.ATblockBrightDefault * kGreysPerGainStep,
          .isolatingGap = m_params.ATblockBHoleSize,
          .isolatedRun = m_params.ATblockTHoleSize,
          .fadeSlope = m_params.ATfadeSlope};
}

void DynamicRangeAutoOpt::WatchForNoise(const cv::Mat1f& image) {
  const int skipped = SkippedRows(m_size.height, m_params.ATskipHeightRatio);
  // A frame without rows left between the skipped ones is not counted, so lateralComp stays empty.
  if (skipped >= m_size.height - skipped) return;
  const int slot = m_run.lateralFrames - kSettlingFrames;
  if (slot >= 0) {
    m_run.recentFrames.resize(m_params.AGrecentBufferNum);
    // A deep copy, because the caller goes on to change the image in place.
    image(cv::Range(skipped, image.rows - skipped), cv::Range(m_params.AGskipWidth, image.cols))
        .copyTo(m_run.recentFrames[slot]);
  }
  if (slot == m_params.AGrecentBufferNum - 1) {
    m_run.lateralComp = FindLateralCompensation();
    m_run.recentFrames.clear();
  }
  ++m_run.lateralFrames;
}

ColumnGain DynamicRangeAutoOpt::FindLateralCompensation() const {
  // The variance covers only the columns from AGskipWidth on, so the column found in it is shifted
  // back to the full width.
  const int start =
      m_params.AGskipWidth + FirstNoisyColumn(TemporalVariance(m_run.recentFrames),
                                              m_params.AGvarianceThresh, m_params.AGbinNum);
  // With a width of 400 and an AGwidthDownRatio of 0.25, noise must begin before column 300 to be
  // compensated.
  const bool startsEarlyEnough = start < (1.0 - m_params.AGwidthDownRatio) * m_size.width;
  if (!startsEarlyEnough) return {};
  return BuildNoiseRamp(m_size.width, start, m_params.AGminWidthThresh, m_params.AGcompSlope);
}

std::span<const int> DynamicRangeAutoOpt::Boundaries() const {
  return std::span(m_params.bandBoundaries).first(m_params.bandBoundaryCount);
}

ClassShares DynamicRangeAutoOpt::Shares() const {
  return {m_params.ATblockDarkPercent, m_params.ATblockBrightPercent};
}

}  // namespace qef
