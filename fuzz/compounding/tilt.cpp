/*
 * Drives both remap calls of one tilt object with small bands of random coordinates. Tilt keeps
 * the object for the whole input but draws a new Band for each call. The band sets the output's
 * width and rows, and both remap functions size their destination from its maps.
 */
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/harness.h"
#include "qef_filters.h"

namespace qef::fuzz {
namespace {

constexpr int kLargest = 12;

// The output of one call. Its arrays end with the band's last row.
struct Band {
  // Members are initialised in the order of their declaration, and Coordinates reads width and
  // last, so these two must stay declared before the maps.
  explicit Band(Input& input)
      : width(input.Extent(kLargest)),
        last(std::max(input.Extent(kLargest), -1) - 1),
        first(input.HostileInt(0, last)),
        mapY(Coordinates(input)),
        mapX(Coordinates(input)) {}

  std::vector<float> Coordinates(Input& input) const {
    std::vector<float> map = input.Reals<float>(2 * kLargest, width, last + 1);
    // Draws below 3 turn negative and point before the first row or column of the source.
    for (float& coordinate : map) coordinate -= 3;
    return map;
  }

  // Each is (y << 16) | x.
  std::vector<std::int32_t> Pairs(Input& input, int highest) const {
    std::vector<std::int32_t> pairs(mapY.size());
    for (std::int32_t& pair : pairs) {
      pair = input.HostileInt(0, highest);
      // Only a low half in range gets a high half: x = 5 and y = 3 give 196613. A hostile value
      // stays whole.
      if (pair >= 0 && pair <= highest) pair |= input.Int(0, highest) << 16;
    }
    return pairs;
  }

  int width;
  // Inclusive: an extent of 12 gives 11, 0 gives -1, and a negative extent gives -2.
  int last;
  // The arrays start at row 0 whatever this is, so rows before it have room too.
  int first;
  std::vector<float> mapY;
  std::vector<float> mapX;
};

void RemapGreys(Input& input, QEF_KFUTiltToCenter* tilt, const Band& band) {
  const int width = input.Extent(kLargest);
  const int height = input.Extent(kLargest);
  const auto src = input.Greys(width, height);
  std::vector<std::uint8_t> dst(band.mapY.size());
  const auto position = band.Pairs(input, kLargest);
  const auto phase = band.Pairs(input, 16);
  QEF_KFUTiltToCenter_CalcOutImage_optm(
      tilt, input.RarelyNull(src.data()), width, input.RarelyNull(dst.data()), band.first,
      band.last, height, band.width, input.RarelyNull(position.data()),
      input.RarelyNull(phase.data()), input.RarelyNull(band.mapY.data()),
      input.RarelyNull(band.mapX.data()));
}

void RemapPairs(Input& input, QEF_KFUTiltToCenter* tilt, const Band& band) {
  // In bytes: 96 holds 24 floats, or 12 pairs. The second choice keeps to multiples of 4.
  const int pitch = input.Flag() ? input.Extent(8 * kLargest) : 4 * input.Int(1, 2 * kLargest);
  const int height = input.Extent(kLargest);
  const auto src = input.Reals<float>(255, pitch / 4, height);
  // Each output pixel is a pair, hence two floats for each map entry.
  std::vector<float> dst(2 * band.mapY.size());
  QEF_KFUTiltToCenter_CalcOutImage(tilt, input.RarelyNull(src.data()), pitch,
                                   input.RarelyNull(dst.data()), band.first, band.last, height,
                                   band.width, input.RarelyNull(band.mapY.data()),
                                   input.RarelyNull(band.mapX.data()));
}

void Tilt(Input& input) {
  const auto tilt = host::Own(QEF_KFUTiltToCenter_Create(), QEF_KFUTiltToCenter_Release);
  while (input.AnotherCall()) {
    const Band band(input);
    const auto remap = input.Flag() ? RemapGreys : RemapPairs;
    remap(input, input.RarelyNull(tilt.get()), band);
  }
}

const Driver kDriver("tilt", Tilt);

}  // namespace
}  // namespace qef::fuzz
