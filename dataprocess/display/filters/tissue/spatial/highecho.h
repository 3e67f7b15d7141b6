#pragma once

#include <opencv2/core.hpp>

namespace qef {

struct HighEchoParams {
  int mode = 0;       // 0 off; 1 raises the knee to the bright regions' mean; 2 keeps the detail
  int threshold = 0;  // the grey of the knee
  float sigma = 0;    // below 1; the smaller, the stronger
  int minKernelSize = 0;
};

// Darkens pixels in bright surroundings: grey = 255 * (grey / 255)^(sigma^(1 - around / knee))
// where the blurred frame lies above the knee.
class HighEchoSuppressor {
 public:
  void Process(cv::Mat1b frame, const HighEchoParams& params);

 private:
  void BuildTables(int knee, float sigma);

  int m_knee = 0;  // of the table; 0 without one
  float m_sigma = 0;
  cv::Mat1b m_table;  // by surroundings and grey
  cv::Mat1f m_blurredRows;
  cv::Mat1b m_around;
};

}  // namespace qef
