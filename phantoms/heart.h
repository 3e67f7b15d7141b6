// A sweep over a beating fetal heart.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <opencv2/core.hpp>

namespace qef::phantom {

struct HeartSweepOptions {
  cv::Size size{160, 120};
  int count = 400;
  double frameRate = 25;  // slices a second
  double bpm = 140;
  bool inFluid = true;  // the chest floats in dark fluid, or else lies in tissue

  // How far the fetus has moved in a slice, in pixels.
  std::function<cv::Point(int slice)> displacement = [](int) { return cv::Point(); };
};

// A chest with ribs, and a heart whose two chambers fill and empty once a cycle and are largest in
// the middle of the sweep. Every slice has speckle of its own.
cv::Mat1b HeartSlice(const HeartSweepOptions& options, int slice);

// The share of its cycle, 0 .. 1, that the heart has run in a slice. It is fullest at 0.
double HeartPhase(const HeartSweepOptions& options, int slice);

class HeartSweep {
 public:
  explicit HeartSweep(const HeartSweepOptions& options);

  const cv::Mat1b& Slice(int index) const { return m_slices[index]; }
  const std::uint8_t* const* Pointers() const { return m_pointers.data(); }

 private:
  std::vector<cv::Mat1b> m_slices;
  std::vector<const std::uint8_t*> m_pointers;
};

}  // namespace qef::phantom
