#pragma once

#include <opencv2/core.hpp>

#include "contrast/timefilter/motion.h"
#include "contrast/timefilter/mvimaps.h"
#include "contrast/timefilter/slidingmaximum.h"
#include "contrast/timefilter/streamdump.h"
#include "qef/contrast.h"

namespace qef {

// The start mode and the accumulation, which share one sequence of registered frames.
class MviAccumulator {
 public:
  explicit MviAccumulator(int dumpNumber) : m_dump("dump_cbi_mvi", dumpNumber) {}

  void StartMvi(const GrayScaleMviStartParam& start, const cv::Mat1b& current, cv::Mat1b out);
  void AccumulateMvi(const GrayScaleMviParam& mvi, const cv::Mat1b& current, cv::Mat1b out,
                     bool motionOn);
  void ResetMvi();

 private:
  // Everything that a reset discards.
  struct Sequence {
    bool begun = false;
    MotionTolerances tolerances;
    cv::Matx33f transform = cv::Matx33f::eye();  // from the latest frame to the first

    GrayScaleMviParam record{};  // with which the accumulation began
    SlidingMaximum window{1};
    cv::Mat1b frame;
    DetailImages detail;
  };

  void BeginAccumulation(const GrayScaleMviParam& mvi);
  cv::Matx33f WarpAccumulated(const cv::Mat1b& in, const float* motion, cv::Mat1b& out) const;

  Sequence m_sequence;
  StreamDump m_dump;
};

}  // namespace qef
