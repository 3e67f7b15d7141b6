/*
 * Declares the resampler that owns the kernel tables, behind an interface that covers the 8-bit
 * form only. Code that needs the form for pairs must hold the concrete class.
 */
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "speckle/tilt/cubicremap.h"

namespace qef {

// `dst` and the maps are the same band of output rows.
class TiltToCenterAPI {
 public:
  virtual ~TiltToCenterAPI() = default;

  virtual void CalcOutImage_optm(const cv::Mat1b& src, const FixedPointMap& positions,
                                 const CoordinateMap& coordinates, cv::Mat1b dst) const = 0;
};

class TiltToCenter final : public TiltToCenterAPI {
 public:
  TiltToCenter();

  void CalcOutImage_optm(const cv::Mat1b& src, const FixedPointMap& positions,
                         const CoordinateMap& coordinates, cv::Mat1b dst) const override;
  void CalcOutImage(const cv::Mat2f& src, const CoordinateMap& coordinates, cv::Mat2f dst) const;

 private:
  // Serves CalcOutImage, and in CalcOutImage_optm the pixels whose position is 0.
  CubicTaps<float> m_kernel{};
  CubicTaps<std::int16_t> m_kernelQ7;
};

}  // namespace qef
