// The display curves. Each turns a grey into a level through a table, joins that with the column's
// gain, and turns the result into a displayed grey of 0 .. 255.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include <opencv2/core.hpp>

#include "qef/tissue.h"
#include "tissue/dynamicrange/columngain.h"

namespace qef {

using GreyMap = std::array<std::uint8_t, 256>;
using LevelTable = std::array<float, 256>;

// (level + gain) * scale + offset, where the level is log10 of the amplitude.
struct LogCurve {
  LevelTable levels{};
  float scale = 0;
  float offset = 0;
};

// Two lines over dB = 12.8 * level * gain that meet at the knee.
struct PowerLines {
  float pivotDb;
  float pivotGrey;
  float kneeDb;
  float slope;
  float upperSlope;
  float upperOffset;
};

struct PowerCurve {
  LevelTable levels;
  PowerLines lines;
};

// greys[clamp(level + gain, 0, highest) * stepsPerUnit]
struct LookupCurve {
  std::optional<LevelTable> levels;  // without them, a grey is its own level
  float highest;
  float stepsPerUnit;
  std::vector<float> greys;
};

using DisplayCurve = std::variant<LogCurve, PowerCurve, LookupCurve>;

// The linear map or the S-curve over the greys without any gain.
GreyMap BuildGreyMap(const DynamicRangeParam& param);

// The last grey that maps to 0 before the map first rises, else 0.
int LastBlackGrey(const GreyMap& map);

// The grey at which the map last reaches 255, else 255.
int FirstWhiteGrey(const GreyMap& map);

// A record without a curve gets one that changes no grey: its frames are only copied.
DisplayCurve BuildDisplayCurve(const DynamicRangeParam& param, const GreyMap& map);

// The column gain that changes nothing: a factor of 1 for the power law, else 0 added.
float NoGain(const DisplayCurve& curve);

// What frames show of each grey where the column gain changes nothing.
GreyMap ShownGreys(const DisplayCurve& curve);

// Fills `image`, which may be smaller than `src`.
void ApplyDisplayCurve(const cv::Mat1b& src, const DisplayCurve& curve, const ColumnGain& gain,
                       cv::Mat1f& image);

}  // namespace qef
