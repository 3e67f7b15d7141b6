#pragma once

#include <opencv2/core.hpp>

#include "tissue/dehaze/retinex.h"
#include "tissue/dehaze/wiener.h"
#include "tovrand/tovrand.h"

namespace qef {

struct DehazeParams {
  int deHazeMode = 0;           // 1 dehazes, any other copies
  float retinex_sigma = 20.0f;  // pixels; below 0 the Wiener filter runs alone
  cv::Size retinexKernel{7, 5};
  ReflectanceRange reflectanceLimits{-0.8f, 1.4f};
  float retinex_r_weight = 0.7f;   // of the reflectance
  float retinex_l_weight = 1.18f;  // of the frame
  float wiener_noise = 0.0f;       // noise power as a fraction of 255^2; 0 estimates it
  cv::Size wienerMask;             // empty for no denoising

  bool Dehazes() const { return deHazeMode == 1; }
  bool UsesRetinex() const { return retinex_sigma >= 0; }
};

class deHazeFilter {
 public:
  virtual ~deHazeFilter() = default;

  // Takes every parameter but the mode, which belongs to the level.
  virtual void setParam(const DehazeParams& params) = 0;
  virtual void filter(const cv::Mat1b& src, cv::Mat1b dst, int level) = 0;
};

class deHazeFilterImpl final : public deHazeFilter {
 public:
  explicit deHazeFilterImpl(const Tovrand* source);
  ~deHazeFilterImpl() override;

  void setParam(const DehazeParams& params) override;
  void filter(const cv::Mat1b& src, cv::Mat1b dst, int level) override;

 private:
  DehazeParams loadParam(int level) const;
  void initBuffers(const DehazeParams& params);
  void dehaze(const cv::Mat1b& src, cv::Mat1b dst);
  void Denoise();
  void SubtractReflectance(cv::Mat1b dst);

  TovrandResReference m_presets;
  int m_level = -1;
  DehazeParams m_params;
  SeparableKernel m_blur;

  cv::Mat1f m_frame;
  cv::Mat1f m_illumination;
  cv::Mat1f m_reflectance;
  LocalStatistics m_statistics;
};

}  // namespace qef
