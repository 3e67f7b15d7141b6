#pragma once

#include <opencv2/core.hpp>

#include "contrast/timefilter/affineflow.h"
#include "contrast/timefilter/streamdump.h"
#include "qef/contrast.h"

namespace qef {

// Keeps the last two frames of a stream and estimates each new frame's motion from them.
class AffineEstimator {
 public:
  explicit AffineEstimator(int dumpNumber) : m_dump("dump_affine_estimate", dumpNumber) {}

  // Refuses a record that EstimateAffine cannot follow on the next frame.
  void Check(const GrayScaleAffineParam& affine, cv::Size size) const;
  void EstimateAffine(const GrayScaleAffineParam& affine, const cv::Mat1b& current);

 private:
  // Everything that a reset discards.
  struct History {
    GrayScaleAffineParam record{};  // with which it began
    cv::Mat1f current;
    cv::Mat1f previous;
    cv::Mat1f beforePrevious;
    cv::Mat1f average;
    AffineWorkImages work;
  };

  bool Continues(const GrayScaleAffineParam& affine, cv::Size size) const;
  void ResetAffine();
  const cv::Mat1f& Reference();
  cv::Matx33f Estimate(cv::Rect roi);

  History m_history;
  StreamDump m_dump;
};

}  // namespace qef
