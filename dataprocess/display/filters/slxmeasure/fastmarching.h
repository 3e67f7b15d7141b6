#pragma once

#include <opencv2/core.hpp>

#include "slxmeasure/narrowband.h"

namespace qef {

// The times at which a front reaches each pixel, by first-order fast marching over four neighbours.
// The front moves only as far as the pixels that are asked for, which along one vessel is a small
// part of an image.
class FastMarching {
 public:
  // From all set pixels at once, at a speed of 1.
  static FastMarching fastMarchFromSet(const cv::Mat1b& sources);
  static FastMarching fastMarchFromPoint(const cv::Mat1d& speed, cv::Point source);

  double TimeAt(cv::Point pixel);

 private:
  // A pixel's state is one of these, or else its position in the band.
  static constexpr int kUnreached = -1;
  static constexpr int kFrozen = -2;

  FastMarching(cv::Size size, const cv::Mat1d& speed);

  void AddSource(cv::Point pixel);
  template <typename TimeOf>
  void OfferToNeighbours(cv::Point pixel, TimeOf timeOf);
  void FreezeEarliest();
  double FrozenTime(cv::Point pixel) const;
  double arrivalTimeUpdate(cv::Point pixel) const;

  cv::Rect m_bounds;
  cv::Mat1d m_speed;  // empty for a speed of 1
  cv::Mat1d m_time;   // of the frozen pixels
  cv::Mat1i m_state;
  NarrowBand m_band;
};

}  // namespace qef
