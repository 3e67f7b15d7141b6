#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <opencv2/core.hpp>

#include "qef/tissue.h"
#include "tissue/dynamicrange/blocks.h"
#include "tissue/dynamicrange/columngain.h"
#include "tissue/dynamicrange/depthgain.h"
#include "tissue/dynamicrange/framestatistics.h"

namespace qef {

// Finds a gain along the columns in the first frames after a start, and adds it to every frame. It
// works in place on displayed greys, and does nothing while it is stopped.
class DynamicRangeAutoOpt {
 public:
  void Init(const DynamicRangeParam& param, cv::Size size);

  // Refuses to start on fields that cannot work.
  void SetAuto(bool on);

  void AnalyseDepth(cv::Mat1f& image);
  void AnalyseLateral(cv::Mat1f& image);

 private:
  // What one start has found so far.
  struct Run {
    std::vector<Stretch> blocks;
    std::int64_t depthAnalysesLeft = 0;
    ColumnGain appliedGain;

    int lateralFrames = 0;
    std::vector<cv::Mat1f> recentFrames;
    ColumnGain lateralComp;
  };

  void FindDepthGain(cv::Mat1f& image);
  ColumnGain FindBandCorrection(const cv::Mat1f& image, const FrameStatistics& frame) const;
  std::vector<BlockContent> ClassifyBlocks(const cv::Mat1f& image,
                                           const FrameStatistics& frame) const;
  DepthGainRules Rules(const FrameStatistics& frame, std::span<const BlockContent> contents) const;
  void WatchForNoise(const cv::Mat1f& image);
  ColumnGain FindLateralCompensation() const;

  std::span<const int> Boundaries() const;
  ClassShares Shares() const;

  DynamicRangeParam m_params{};
  cv::Size m_size;
  Run m_run;
};

}  // namespace qef
