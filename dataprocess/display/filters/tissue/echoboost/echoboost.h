/*
 * Keeps what the echo boost filter carries from frame to frame: its presets, the level they were
 * read for and its work buffers. UpdateLevel only notes a level, and the next doFilterFrame reads
 * the presets. Since that call writes the members, one object must not filter two frames at once.
 */
#pragma once

#include <string>

#include <opencv2/core.hpp>

#include "tissue/echoboost/presets.h"
#include "tovrand/tovrand.h"

namespace qef {

class EchoBoostAlgorithm {
 public:
  virtual ~EchoBoostAlgorithm() = default;

  virtual void UpdateLevel(int level) = 0;
  virtual bool doFilterFrame(const cv::Mat1b& src, cv::Mat1b dst, double lowOffset,
                             double highGray) = 0;
};

class EchoBoost final : public EchoBoostAlgorithm {
 public:
  EchoBoost(int level, const Tovrand* source, std::string probe);

  void UpdateLevel(int level) override { m_requestedLevel = level; }
  bool doFilterFrame(const cv::Mat1b& src, cv::Mat1b dst, double lowOffset,
                     double highGray) override;

 private:
  void readResource(int level);

  TovrandResReference m_source;
  std::string m_probe;
  int m_requestedLevel;
  int m_loadedLevel = -1;
  // Must stay below m_probe, which its initialiser reads.
  EchoBoostPresets m_presets;

  cv::Mat1b m_mask;
  cv::Mat1d m_blockGains;
  cv::Mat1d m_rowGains;
  cv::Mat1d m_gainMap;
};

}  // namespace qef
