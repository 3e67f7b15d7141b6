/*
 * Collects copies of the host's packets until a result is asked for, or reduces a block of packets
 * straight from the host's memory. Init sets the size by which SetSrc and GetLastResult read the
 * bare pointers; before it, packets are ignored. Both paths leave out pixels that are not finite
 * and share the averaging.
 */
#include "slx/analysis/slxanalysisdataprocess.h"

#include <string>
#include <type_traits>

#include "common/frames.h"

namespace qef::slx {
namespace {

// Refusals name the planes `name`0 to `name`3.
template <typename T>
AnalysisPlanes<std::remove_const_t<T>> Wrap(const std::string& name,
                                            const std::array<T*, 4>& planes, cv::Size size) {
  const auto plane = [&](int i) {
    return Packed(name + std::to_string(i), planes[i], size.width, size.height);
  };
  return {plane(0), {plane(1), plane(2)}, plane(3)};
}

}  // namespace

void SLXAnalysisDataProcess::Init(cv::Size size, int packetCount) {
  m_packets.clear();
  m_size = size;
  m_packetCount = packetCount;
}

void SLXAnalysisDataProcess::SetSrc(const Inputs& planes) {
  if (!m_size) return;
  const Packet host = Wrap("plane", planes, *m_size);
  m_packets.push_back(LeftOutWhereNotFinite(
      {host.weight.clone(), {host.values[0].clone(), host.values[1].clone()}, host.label.clone()}));
}

bool SLXAnalysisDataProcess::GetLastResult(const Outputs& outputs) {
  // The count must match exactly: one packet too many fails like one too few.
  const bool complete = m_size && std::ssize(m_packets) == m_packetCount;
  if (complete) {
    PacketResult result = Wrap("out", outputs, *m_size);
    SumAndAverage(m_packets, result);
    labelModeParallel(m_packets, result.weight, result.label);
  }
  // Emptied after an incomplete round too, so its packets cannot mix with the next. An exception
  // above skips this line and keeps them.
  m_packets.clear();
  return complete;
}

void SLXAnalysisDataProcess::GetLastResultFromPackets(Inputs planes, int packetCount, cv::Size size,
                                                      const Outputs& outputs) {
  PacketResult result = Wrap("out", outputs, size);
  if (size.empty()) return;
  std::vector<Packet> packets;
  for (int k = 0; k < packetCount; ++k) {
    packets.push_back(LeftOutWhereNotFinite(Wrap("plane", planes, size)));
    // Moves this function's own copy of the pointers on by one plane, 12 floats for an image of 4
    // x 3.
    for (const float*& plane : planes) plane += size.area();
  }
  SumAndAverage(packets, result);
  LastLabel(packets, result.label);
}

}  // namespace qef::slx
