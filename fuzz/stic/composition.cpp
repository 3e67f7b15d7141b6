/*
 * Fuzzes the composition of a single slice, with a fresh slice, code, margins and scales for each
 * call.
 */
#include "fuzz/harness.h"
#include "qef_filters.h"

namespace qef::fuzz {
namespace {

// The hundreds hold 0 to 3 and the rest 0 to 30, so 217 is 2 and 17. Two such numbers, 217 and
// 105, make the code 217105.
int AxisDigits(Input& input) { return 100 * input.Int(0, 3) + input.Int(0, 30); }

void Composition(Input& input) {
  const auto margin = [&] { return input.HostileInt(0, 12); };
  const auto scale = [&] { return static_cast<float>(input.HostileReal(0, 3)); };
  while (input.AnotherCall()) {
    const bool isB = input.Flag();
    const int width = input.Extent(40);
    const int height = input.Extent(40);
    // Slices other than B have four bytes a pixel, so 10 columns need rows of 40.
    auto slice = input.Greys(isB || width < 0 ? width : 4 * width, height);
    const std::uint32_t code =
        input.Rarely() ? input.HostileInt(0, 999999) : 1000 * AxisDigits(input) + AxisDigits(input);
    QEF_Stic_Composition(input.RarelyNull(slice.data()), code, isB, width, height, margin(),
                         margin(), margin(), margin(), scale(), scale());
  }
}

const Driver kDriver("composition", Composition);

}  // namespace
}  // namespace qef::fuzz
