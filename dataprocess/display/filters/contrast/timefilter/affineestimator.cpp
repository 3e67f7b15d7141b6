/*
 * Estimates the motion of each frame of a stream against the one or two frames before it. Check
 * tests a record against the state that EstimateAffine will meet, without changing that state, so
 * it belongs before it. The first two frames only fill the history; from the third on a 3 x 3
 * matrix is written to the caller's result. A disabled record, an empty frame or a change of size,
 * levels or reference mode starts the history afresh.
 */
#include "contrast/timefilter/affineestimator.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "common/checks.h"
#include "contrast/timefilter/motion.h"

namespace qef {
namespace {

cv::Mat1b MaskOf(cv::Rect roi, cv::Size size) {
  cv::Mat1b mask(size, std::uint8_t{0});
  if (!roi.empty()) mask(roi).setTo(1);
  return mask;
}

}  // namespace

void AffineEstimator::Check(const GrayScaleAffineParam& affine, cv::Size size) const {
  if (affine.enable == 0) return;
  AtLeast("levels", affine.levels, 1);
  const int x = InRange("the x of roi", affine.roi[0], 0, size.width);
  const int y = InRange("the y of roi", affine.roi[1], 0, size.height);
  // The limit is what remains to the right of x: in a frame 640 wide, x = 600 allows at most 40.
  // Subtracting from the size also avoids overflow in x + width.
  InRange("the width of roi", affine.roi[2], 0, size.width - x);
  InRange("the height of roi", affine.roi[3], 0, size.height - y);
  // The same conditions under which EstimateAffine writes a matrix; the two must change together.
  const bool estimates = Continues(affine, size) && !m_history.beforePrevious.empty();
  if (estimates) NotNull("result", affine.result);
}

void AffineEstimator::EstimateAffine(const GrayScaleAffineParam& affine, const cv::Mat1b& current) {
  if (affine.enable == 0 || current.empty()) return ResetAffine();
  if (!Continues(affine, current.size())) {
    ResetAffine();
    // Has to follow the reset, which clears the record. Levels and reference mode are read from
    // this copy, while the region and the result pointer come from each call.
    m_history.record = affine;
  }
  current.convertTo(m_history.current, CV_32F);
  if (!m_history.beforePrevious.empty()) {
    const auto [x, y, width, height] = affine.roi;
    const cv::Matx33f motion = Estimate({x, y, width, height});
    std::copy(std::begin(motion.val), std::end(motion.val), affine.result);
  }
  // Rotates the three buffers without copying pixels: previous becomes beforePrevious, current
  // becomes previous, and the oldest buffer is left for the next conversion. The swaps would mix
  // up the frames in the other order.
  cv::swap(m_history.beforePrevious, m_history.previous);
  cv::swap(m_history.previous, m_history.current);
}

bool AffineEstimator::Continues(const GrayScaleAffineParam& affine, cv::Size size) const {
  return m_history.previous.size() == size && m_history.record.levels == affine.levels &&
         m_history.record.averageReference == affine.averageReference;
}

void AffineEstimator::ResetAffine() {
  m_history = {};
  m_dump.Restart();
}

const cv::Mat1f& AffineEstimator::Reference() {
  if (m_history.record.averageReference == 0) return m_history.previous;
  cv::addWeighted(m_history.previous, 0.5, m_history.beforePrevious, 0.5, 0, m_history.average);
  return m_history.average;
}

cv::Matx33f AffineEstimator::Estimate(cv::Rect roi) {
  const GrayScaleAffineParam& record = m_history.record;
  const cv::Mat1f& current = m_history.current;
  auto dump = m_dump.Open([&](DumpFile& file) {
    file.Write(current.cols, current.rows, record.averageReference, record.levels)
        .WriteImage(m_history.previous)
        .WriteImage(m_history.beforePrevious);
  });
  if (dump) dump->WriteImage(current).WriteImage(MaskOf(roi, current.size()));

  const cv::Mat1f& reference = Reference();
  const cv::Matx33f motion = AffineEstimate(reference, current, roi, record.levels, m_history.work);

  if (dump) {
    Warp(reference, motion, m_history.work.warped);
    dump->Write(motion.val).WriteImage(m_history.work.warped).Write(StreamDump::kEndOfRecord);
  }
  return motion;
}

}  // namespace qef
