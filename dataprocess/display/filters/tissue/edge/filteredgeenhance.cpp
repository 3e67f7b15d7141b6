/*
 * Sharpens a frame with settings chosen by filter level. LoadParameters reads the settings,
 * UpdateFilterLevel makes one level's values current, and FrameProcess works from those current
 * values, so a level has to be selected before they apply. The strategy decides what passes for
 * the low-pass image and which high pass Sharpen derives from it.
 */
#include "tissue/edge/filteredgeenhance.h"

#include <algorithm>
#include <array>
#include <functional>

#include "common/frames.h"

namespace qef {
namespace {

constexpr int kLeastSide = 5;

enum Strategy { kHighPassOfLowPass = 0, kUnsharpMask = 1, kHighPass = 2 };

}  // namespace

void CFilterEdgeEnhance::LoadParameters() {
  Read("ImageCompoundStrategy", m_strategy);
  Read("HighThresh", m_highThreshold);
  Read("OriginalWeight", m_sourceWeight);
  Read("HighWeight", m_highWeight);
  Read("LowWeight", m_lowWeight);
}

bool CFilterEdgeEnhance::UpdateFilterLevel(int level) {
  if (level < 0) return false;
  const bool hasStrategy = m_strategy.Select(level) && m_strategy.current >= kHighPassOfLowPass &&
                           m_strategy.current <= kHighPass;
  if (!hasStrategy) m_strategy.current = kHighPassOfLowPass;
  // Filling an array runs every Select even after one has failed; chaining them with && would
  // leave the later settings on their former level.
  const std::array found{hasStrategy, m_highThreshold.Select(level), m_highWeight.Select(level),
                         m_lowWeight.Select(level), m_sourceWeight.Select(level)};
  return std::ranges::all_of(found, std::identity());
}

void CFilterEdgeEnhance::FrameProcess(const std::uint8_t* src, std::uint8_t* dst, int height,
                                      int width, int /*pitch*/) {
  if (!CanFilter("KEdgeEnhanceAlgorithms", src, dst, height, width, kLeastSide)) return;
  const cv::Mat1b input = Packed("src", src, width, height);
  const bool smooths = m_strategy.current != kHighPass;
  if (smooths) {
    GaussianLowPass(input, m_padded, m_lowPass);
  } else {
    // Here the "low pass" is the frame itself, so its weight is set to 0 below; otherwise the
    // source would count twice.
    AsLowPass(input, m_padded, m_lowPass);
  }
  const SharpeningWeights weights{.threshold = m_highThreshold.current,
                                  .source = m_sourceWeight.current,
                                  .high = m_highWeight.current,
                                  .low = smooths ? m_lowWeight.current : 0};
  Sharpen(input, m_lowPass, m_strategy.current == kUnsharpMask, weights,
          Packed("dst", dst, width, height));
}

}  // namespace qef
