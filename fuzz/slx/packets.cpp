/*
 * Feeds planes of floats to one SLX analysis object and asks for its last result, or has packets
 * reduced in a single call without an object. The layout given last to the object sizes the
 * buffers of the calls that follow, while the single call draws a layout of its own.
 */
#include <algorithm>
#include <array>

#include "fuzz/harness.h"
#include "qef_filters.h"

namespace qef::fuzz {
namespace {

struct Layout {
  int cols = 0;
  int rows = 0;
  int packetCount = 0;
};

Layout AnyLayout(Input& input) { return {input.Extent(24), input.Extent(24), input.Extent(4)}; }

// Each plane holds its packets one below the other, so 24 rows and 4 packets make 96 rows. A scale
// of -8 gives values from -8 to 0.
std::array<std::vector<float>, 4> Planes(Input& input, const Layout& layout, int packetCount) {
  std::array<std::vector<float>, 4> planes;
  for (auto& plane : planes) {
    plane = input.Reals<float>(input.OneOf({8, 360, -8}), layout.cols,
                               std::max(layout.rows, 0) * std::max(packetCount, 0));
  }
  return planes;
}

// A result is one plane of cols x rows, however many packets went in.
std::array<std::vector<double>, 4> Results(const Layout& layout) {
  const std::vector<double> plane(std::max(layout.cols, 0) * std::max(layout.rows, 0));
  return {plane, plane, plane, plane};
}

void Packets(Input& input) {
  const auto owner =
      host::Own(QEF_CreateSLXAnalysisDataProcess(), QEF_SLXAnalysisDataProcess_Release);
  const auto data = [&](auto& plane) { return input.RarelyNull(plane.data()); };
  Layout layout;
  while (input.AnotherCall()) {
    const int call = input.Int(0, 5);
    if (call == 0) {
      // A refused layout leaves the one before it in force.
      const Layout next = AnyLayout(input);
      QEF_InitSLXVectors(owner.get(), next.cols, next.rows, next.packetCount);
      // Both later branches that use the object size their buffers by this, so a negative extent
      // must not replace the earlier sizes.
      if (next.cols >= 0 && next.rows >= 0) layout = next;
    } else if (call == 1) {
      auto out = Results(layout);
      QEF_SLXGetLastResult(input.RarelyNull(owner.get()), data(out[0]), data(out[1]), data(out[2]),
                           data(out[3]));
    } else if (call == 2) {
      const Layout packed = AnyLayout(input);
      auto in = Planes(input, packed, packed.packetCount);
      auto out = Results(packed);
      QEF_SLXGetLastResultFromPackets(nullptr, data(in[0]), data(in[1]), data(in[2]), data(in[3]),
                                      packed.packetCount, packed.cols, packed.rows, data(out[0]),
                                      data(out[1]), data(out[2]), data(out[3]));
    } else {
      // Three of the six choices land here, so that sources are set more often than results are
      // read.
      auto in = Planes(input, layout, 1);
      QEF_SetSLXSrc(input.RarelyNull(owner.get()), data(in[0]), data(in[1]), data(in[2]),
                    data(in[3]));
    }
  }
}

const Driver kDriver("packets", Packets);

}  // namespace
}  // namespace qef::fuzz
