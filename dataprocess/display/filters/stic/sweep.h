#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <opencv2/core.hpp>

namespace qef {

inline constexpr char kSticLog[] = "STIC";

// The host's packed slices in the order of acquisition.
struct Sweep {
  std::span<const std::uint8_t* const> slices;
  cv::Size size;
  double frameRate = 0;  // slices a second

  int Count() const { return static_cast<int>(slices.size()); }
  cv::Mat1b Slice(int index) const {
    return {size.height, size.width, const_cast<std::uint8_t*>(slices[index])};
  }
};

// A slice's index or code for each volume (row) and heart cycle (column).
using VolumeTable = cv::Mat1i;

// A quantity over time, one value a slice.
using Signal = std::vector<float>;

}  // namespace qef
