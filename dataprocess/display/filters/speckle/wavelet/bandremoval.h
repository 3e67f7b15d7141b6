// Band removal: a row that is darker than its neighbours is brought up to them, block of columns by
// block. A row is one beam here, so columns are depth, and three depth zones have their own
// weights.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

namespace qef::wavelet {

inline constexpr int kDepthZones = 3;
inline constexpr int kBandRows = 5;

struct BandRules {
  bool DoWtSoftQuZao = false;
  int QuZaoDieDaiCiShu = 0;            // only its being positive counts
  int WtBufferOffset = 0;              // columns of a block
  std::vector<int> ShenDuYuzhi;        // the column at which each zone ends
  bool DoMaxJiShuWtSoftQuZao = false;  // compare five rows, or else three
  std::vector<float> ShenDuQuanZhong;  // three rows: the row's own weight in each zone
  std::array<std::vector<float>, kDepthZones> QuZaoQuanZhong;  // five rows: each zone's weights
  bool ZDoMaxJiShuWtSoftQuZao = false;  // five rows: scale every row, also down, and without cap
  float QuZaoZuiDaQuanZhong = 0;        // the cap on the gain

  bool IsOn() const { return DoWtSoftQuZao && QuZaoDieDaiCiShu > 0 && WtBufferOffset > 0; }
};

// Works in place, from the top down. `stripStart` is empty for a whole frame. In the three-row form
// it shifts a strip against the zones, and a strip, unlike a frame, ignores weights of 1 and more.
void RemoveBands(cv::Mat1b image, const BandRules& rules, std::optional<int> stripStart);

}  // namespace qef::wavelet
