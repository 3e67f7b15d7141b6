#pragma once

#include <array>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "slx/analysis/packetreduction.h"

namespace qef::slx {

// Collects packets until there are enough for a result.
class SLXAnalysisDataProcess {
 public:
  // The host's four planes, in their order. The object alone knows their size.
  using Inputs = std::array<const float*, 4>;
  using Outputs = std::array<double*, 4>;

  void Init(cv::Size size, int packetCount);
  void SetSrc(const Inputs& planes);
  bool GetLastResult(const Outputs& outputs);

  // Each input holds `packetCount` planes, one after another.
  static void GetLastResultFromPackets(Inputs planes, int packetCount, cv::Size size,
                                       const Outputs& outputs);

 private:
  std::optional<cv::Size> m_size;
  int m_packetCount = 0;
  std::vector<Packet> m_packets;
};

}  // namespace qef::slx
