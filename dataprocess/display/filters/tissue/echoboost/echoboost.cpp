#include "tissue/echoboost/echoboost.h"

#include <utility>

#include "common/checks.h"
#include "kcl/log.h"
#include "tissue/echoboost/blockgains.h"
#include "tissue/echoboost/gainmap.h"

namespace qef {
namespace {

constexpr int kLeastBlocks = 3;

// The high bound sets the suppression of high greys, and both bounds place the thresholds of tissue
// and cavity, so a bound that is not a number is refused wherever a rule that is on would use it.
GreyBounds BoundsOf(const EchoBoostPresets& presets, double lowOffset, double highGray) {
  const bool classifies = presets.tissue.on || presets.cavity.on;
  if (classifies || presets.uhss.on) Finite("highGray", highGray);
  if (highGray == 255) return {presets.defultLB, presets.defultUB};
  if (classifies) Finite("lowOffset", lowOffset);
  return {lowOffset + presets.defultLB, presets.defultUB - (255 - highGray)};
}

}  // namespace

EchoBoost::EchoBoost(int level, const Tovrand* source, std::string probe)
    : m_source(source),
      m_probe(std::move(probe)),
      m_requestedLevel(level),
      m_presets(DefaultEchoBoostPresets(m_probe)) {
  readResource(level);
}

bool EchoBoost::doFilterFrame(const cv::Mat1b& src, cv::Mat1b dst, double lowOffset,
                              double highGray) {
  readResource(m_requestedLevel);
  const cv::Size block(AtLeast("blockWidth", m_presets.block.width, 1),
                       AtLeast("blockHeight", m_presets.block.height, 1));
  if (src.rows / block.height < kLeastBlocks || src.cols / block.width < kLeastBlocks) return false;
  const GreyBounds bounds = BoundsOf(m_presets, lowOffset, highGray);

  FindEchoMask(src, m_mask);
  ComputeBlockGains(src, m_mask, m_presets, bounds, m_blockGains);
  InterpolateGains(m_blockGains, block, src.size(), m_rowGains, m_gainMap);
  FillGainBorders(block, m_gainMap);
  AddGain(src, m_gainMap, dst);
  return true;
}

void EchoBoost::readResource(int level) {
  if (level == m_loadedLevel) return;
  LogInfo("EchoBoost", " readResource ");
  m_presets = ReadEchoBoostPresets(m_source, m_probe, level, m_presets);
  m_loadedLevel = level;
}

}  // namespace qef
