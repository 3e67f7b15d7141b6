/*
 * Drives the guide's edge and score functions with random images. Neither takes a handle, and the
 * release call takes no argument, so releases are mixed in between the calls as well as made at
 * the end.
 */
#include "fuzz/harness.h"
#include "qef_filters.h"

namespace qef::fuzz {
namespace {

void Guide(Input& input) {
  const host::ScopedSetting dump("DebugHelper", "dump_cbi_guide", input.Rarely() ? "1" : "0");
  while (input.AnotherCall()) {
    const int width = input.Extent(40);
    const int height = input.Extent(40);
    // Four bytes a pixel: a width of 40 needs rows of 160. A width of zero or less asks for empty
    // rows.
    auto rgba = input.Greys(width > 0 ? 4 * width : 0, height);
    auto grey = input.Greys(width, height);
    auto mask = grey;
    // The edge call gets this by address, the score call by value.
    std::uint8_t threshold = input.Int(0, 255);
    const int minArea = input.HostileInt(0, 60);
    if (input.Flag()) {
      qef_cbi_guide_get_edge(input.RarelyNull(rgba.data()), width, height, input.HostileInt(1, 10),
                             minArea, input.HostileInt(0, 12), input.HostileInt(-1, 12),
                             input.RarelyNull(grey.data()), input.RarelyNull(&threshold),
                             input.RarelyNull(mask.data()));
    } else {
      double ncc = 0;
      double psnr = 0;
      double mse = 0;
      qef_cbi_guide_get_score(input.RarelyNull(rgba.data()), width, height, threshold, minArea,
                              input.RarelyNull(grey.data()), input.RarelyNull(&ncc),
                              input.RarelyNull(&psnr), input.RarelyNull(&mse));
    }
    if (input.Rarely()) qef_cbi_guide_release();
  }
  // Ends each input released, so the next does not inherit its state.
  qef_cbi_guide_release();
}

const Driver kDriver("guide", Guide);

}  // namespace
}  // namespace qef::fuzz
