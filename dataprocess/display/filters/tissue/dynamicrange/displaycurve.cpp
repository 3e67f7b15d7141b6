/*
 * Builds the curve from incoming to displayed greys and runs frames through it. BuildDisplayCurve
 * picks one of three kinds by the record's mode and input flags; the linear map and the S-curve
 * reach it ready made, so BuildGreyMap runs first. ApplyDisplayCurve then works row by row: a
 * table puts each grey's level into the output row, and CurveRow joins it in place with the
 * column's gain.
 */
#include "tissue/dynamicrange/displaycurve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "common/hotkernel.h"
#include "common/saturate.h"
#include "tissue/dynamicrange/record.h"

namespace qef {
namespace {

constexpr float kMaxAmplitude = 46340.95f;     // sqrt(2^31)
constexpr float kPowerAmplitude = 741455.19f;  // sqrt(2^39)
constexpr float kLogMax = 4.665974f;           // log10(kMaxAmplitude + 1)
constexpr int kLogStepsPerDecade = 1000;
// Steps 0 .. 4665. kLogMax * kLogStepsPerDecade = 4665.974 truncates to the last of them, so the
// three constants have to change together.
constexpr int kLogTableLength = 4666;
constexpr float kDbPerPowerLevel = 12.8f;
constexpr double kUpperGreysPerDb = 2.2174;  // 255 / 115
constexpr std::array kPowerBases{3.4f, 3.3f, 3.2f, 3.1f, 3.0f, 2.9f, 2.8f};

template <typename Function>
auto Tabulate(Function valueOf) {
  std::array<decltype(valueOf(0.0f)), 256> table{};
  for (int grey = 0; grey < 256; ++grey) table[grey] = valueOf(static_cast<float>(grey));
  return table;
}

// Undoes the log law of the incoming greys, to amplitudes of 1 .. 1 + fullScale.
float Amplitude(float grey, float compression, float fullScale) {
  // Grey 0 gives 10^0 - 1 = 0 and so amplitude 1; grey 255 gives the compression and so 1 +
  // fullScale.
  const float decades = grey * (std::log10(compression + 1) / 255);
  return 1 + (std::pow(10.0f, decades) - 1) * (fullScale / compression);
}

LevelTable PowerLevels(const DynamicRangeParam& param) {
  const int level = param.exponentLevel;
  const bool hasBase = level >= 0 && level < std::ssize(kPowerBases);
  // A level outside the list leaves the divisor 1, hence the natural logarithm. With level 4, base
  // 3.0, grey 255 becomes ln(7415.56) / ln(3) = 8.11, which PowerGrey reads as 103.8 dB.
  const float logOfBase = hasBase ? std::log(kPowerBases[level]) : 1.0f;
  return Tabulate([&](float grey) {
    return std::log(1 + Amplitude(grey, param.inputCompression, kPowerAmplitude) / 100) / logOfBase;
  });
}

PowerLines TwoPowerLines(const DynamicRangeParam& param) {
  const double slope = 255.0 / param.outputRangeDb;
  const double upperSlope = param.ContrastDycCoeff * kUpperGreysPerDb;
  const float pivotToKnee = param.ContrastDycPivotPt2 - param.ContrastDycPivotPt;
  // The upper offset makes the lines meet. With a pivot of 35 dB at grey 70, a knee of 70 dB, a
  // range of 60 dB and a coefficient of 1, the slopes are 4.25 and 2.2174 and the offset is 71.14;
  // at the knee both lines give 218.75.
  return {.pivotDb = param.ContrastDycPivotPt,
          .pivotGrey = param.ContrastDycPivotPtOut,
          .kneeDb = param.ContrastDycPivotPt2,
          .slope = static_cast<float>(slope),
          .upperSlope = static_cast<float>(upperSlope),
          .upperOffset = static_cast<float>((slope - upperSlope) * pivotToKnee)};
}

inline float PowerGrey(const PowerLines& lines, float level) {
  const float decibels = kDbPerPowerLevel * level;
  const float abovePivot = decibels - lines.pivotDb;
  const float lower = lines.slope * abovePivot + lines.pivotGrey;
  const float upper = lines.upperSlope * abovePivot + lines.pivotGrey + lines.upperOffset;
  return decibels <= lines.kneeDb ? lower : upper;
}

PowerCurve PowerLaw(const DynamicRangeParam& param) {
  PowerCurve curve{PowerLevels(param), TwoPowerLines(param)};
  if (param.outputRangeDb > param.ContrastDycThresh) {  // one line, raised by 1 dB
    // No finite level lies above an infinite knee, so the upper line drops out.
    curve.lines.kneeDb = std::numeric_limits<float>::infinity();
    curve.lines.pivotDb -= 1;
  }
  return curve;
}

float LinearGrey(const DynamicRangeParam& param, float grey) {
  const auto line = [&](float x) { return x * param.grayMapSlope + param.grayMapOffset; };
  const auto knee = static_cast<float>(param.ContrastDycPivotPt2 * 255.0 / kFullRangeDb);
  // Past this return the knee lies below a grey of at most 255, so the division cannot meet 0. The
  // second line reaches 255 at grey 255.
  if (MappedRangeDb(param) > param.ContrastDycThresh || grey <= knee) return line(grey);
  const auto upperSlope = static_cast<float>((255.0 - line(knee)) / (255.0 - knee));
  return (grey - knee) * upperSlope + line(knee);
}

// Steepest at the knee, which stays where it is, as do black and white.
float SCurveGrey(const DynamicRangeParam& param, float grey) {
  constexpr double kFlattest = -0.99;
  // Whole, so that a table grey can equal it. That grey returns at once; with a knee of 0 it would
  // otherwise divide 0 by 0.
  const float knee = std::trunc(param.DycPivotOutValueE);
  if (grey == knee) return knee;
  // Positive for a narrow range, which steepens the curve around the knee, and negative for a wide
  // one, which flattens it. For a knee within 0 .. 255 the bound keeps the factor below at 0.01 or
  // more.
  const double steepening = std::max(kFlattest, kFullRangeDb / (param.outputRangeDb + 20.0) - 1);
  const float nearness = grey > knee ? (255 - grey) / (255 - knee) : grey / knee;
  const float weight = steepening < 0 ? std::sqrt(nearness) : nearness;
  return static_cast<float>((grey - knee) * (weight * steepening + 1) + knee);
}

LogCurve LogLawOfLogInput(const DynamicRangeParam& param) {
  const LevelTable levels = Tabulate([&](float grey) {
    return std::log10(Amplitude(grey, param.inputCompression, kMaxAmplitude));
  });
  return {levels, param.outputScale, param.outputOffset};
}

LookupCurve LogLawOfDbInput(const DynamicRangeParam& param) {
  const LevelTable levels = Tabulate([&](float grey) {
    if (!param.dbLinearInput) return grey;
    // Inverts the line from decades to greys. With a scale of 85 and an offset of 0, grey 170 is
    // level 2.
    return std::max((grey - param.inputOffset) * (1 / param.inputScale), 0.0f);
  });
  const float compression = param.DycFELogExpValue2D;
  const float greysPerDecade = 255 / std::log10(compression + 1);
  std::vector<float> greys(kLogTableLength);
  for (int step = 0; step < kLogTableLength; ++step) {
    const float amplitude = std::pow(10.0f, 0.001f * static_cast<float>(step)) - 1;
    greys[step] = ClampToGreyRange(greysPerDecade *
                                   std::log10(1 + amplitude * (compression / kMaxAmplitude)));
  }
  return {levels, kLogMax, kLogStepsPerDecade, greys};
}

std::vector<float> UnchangedGreys() {
  std::vector<float> greys(256);
  std::iota(greys.begin(), greys.end(), 0.0f);
  return greys;
}

// The rows below work in place on levels, so that only the table look-ups stay scalar.

void LookUpLevels(const std::uint8_t* greys, const LevelTable& levels, float* row, int width) {
  for (int x = 0; x < width; ++x) row[x] = levels[greys[x]];
}

// Without a table the copy widens each grey to a float level. The dereferenced table picks the
// other overload, so this does not call itself.
QEF_HOT_KERNEL void LookUpLevels(const std::uint8_t* greys, const std::optional<LevelTable>& levels,
                                 float* row, int width) noexcept {
  if (levels) return LookUpLevels(greys, *levels, row, width);
  std::copy_n(greys, width, row);
}

QEF_HOT_KERNEL void CurveRow(const LogCurve& curve, const float* gain, float* row,
                             int width) noexcept {
  const float scale = curve.scale;
  const float offset = curve.offset;
  for (int x = 0; x < width; ++x) row[x] = ClampToGreyRange((row[x] + gain[x]) * scale + offset);
}

QEF_HOT_KERNEL void CurveRow(const PowerCurve& curve, const float* gain, float* row,
                             int width) noexcept {
  const PowerLines lines = curve.lines;
  for (int x = 0; x < width; ++x) row[x] = ClampToGreyRange(PowerGrey(lines, row[x] * gain[x]));
}

QEF_HOT_KERNEL void CurveRow(const LookupCurve& curve, const float* gain, float* row,
                             int width) noexcept {
  const float highest = curve.highest;
  const float stepsPerUnit = curve.stepsPerUnit;
  const float* greys = curve.greys.data();
  for (int x = 0; x < width; ++x) {
    // The argument order matters: a comparison with NaN is false, and std::max then returns its
    // first argument. The product has to stay below the size of greys, since the index is not
    // checked.
    row[x] = std::min(std::max(0.0f, row[x] + gain[x]), highest) * stepsPerUnit;  // NaN gives 0
  }
  for (int x = 0; x < width; ++x) row[x] = greys[static_cast<int>(row[x])];
}

}  // namespace

GreyMap BuildGreyMap(const DynamicRangeParam& param) {
  const auto greyOf = param.curveMode == QEF_CURVE_LINEAR ? LinearGrey : SCurveGrey;
  return Tabulate([&](float grey) { return TruncateToGrey(greyOf(param, grey)); });
}

int LastBlackGrey(const GreyMap& map) {
  for (int grey = 0; grey < 255; ++grey) {
    if (map[grey] == 0 && map[grey + 1] > 0) return grey;
  }
  return 0;
}

int FirstWhiteGrey(const GreyMap& map) {
  for (int grey = 255; grey > 0; --grey) {
    if (map[grey] == 255 && map[grey - 1] < 255) return grey;
  }
  return 255;
}

DisplayCurve BuildDisplayCurve(const DynamicRangeParam& param, const GreyMap& map) {
  if (!HasDisplayCurve(param)) return LookupCurve{std::nullopt, 255, 1, UnchangedGreys()};
  if (param.curveMode == QEF_CURVE_POWER) return PowerLaw(param);
  if (param.curveMode != QEF_CURVE_LOG) {
    return LookupCurve{std::nullopt, 255, 1, {map.begin(), map.end()}};
  }
  // With both input flags set, logInput wins.
  if (param.logInput) return LogLawOfLogInput(param);
  return LogLawOfDbInput(param);
}

float NoGain(const DisplayCurve& curve) {
  return std::holds_alternative<PowerCurve>(curve) ? 1.0f : 0.0f;
}

GreyMap ShownGreys(const DisplayCurve& curve) {
  constexpr int kGreys = 256;
  GreyMap greys;
  std::iota(greys.begin(), greys.end(), 0);
  cv::Mat1f levels(1, kGreys);
  // Sends a one-row frame that holds each grey once through the same path as real frames, so the
  // two cannot drift apart. The byte matrices only wrap the arrays' memory.
  ApplyDisplayCurve(cv::Mat1b(1, kGreys, greys.data()), curve, ColumnGain(kGreys, NoGain(curve)),
                    levels);
  GreyMap shown;
  RoundToFrame(levels, cv::Mat1b(1, kGreys, shown.data()));
  return shown;
}

void ApplyDisplayCurve(const cv::Mat1b& src, const DisplayCurve& curve, const ColumnGain& gain,
                       cv::Mat1f& image) {
  // The variant is resolved once for the frame and not for each row. `image` must be allocated
  // already, as its size sets the work, and `gain` needs an entry for each of its columns.
  const auto apply = [&](const auto& kind) {
    for (int y = 0; y < image.rows; ++y) {
      LookUpLevels(src[y], kind.levels, image[y], image.cols);
      CurveRow(kind, gain.data(), image[y], image.cols);
    }
  };
  std::visit(apply, curve);
}

}  // namespace qef
