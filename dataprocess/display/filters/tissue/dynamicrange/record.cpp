/*
 * Loads the record of display parameters from presets, refuses records that the curves or the
 * optimiser could not work with, and fills in the fields that follow from others. The checks go by
 * the record's mode and flags, so a bad value can pass in a field that the chosen curve does not
 * read. CheckRecord belongs before WithDerivedFields, which divides by several of the checked
 * fields.
 */
#include "tissue/dynamicrange/record.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <span>
#include <utility>

#include "common/checks.h"
#include "tissue/dynamicrange/blocks.h"
#include "tovrand/tovrand.h"

namespace qef {
namespace {

constexpr float kDefaultCompression = 2172.34f;
constexpr float kGreysPerDecade = 255 * 20;  // times dB: an amplitude's decade is 20 dB
constexpr int kMaxMedianSide = 255;
constexpr int kMaxRecentFrames = 5;

// The default's type decides how a key is read.
struct KeyReader {
  const Tovrand& source;

  template <typename Value, typename Field>
  void operator()(const char* key, Value fallback, Field& field) const {
    // A fallback of 1 reads an int and 1.0 a double, whatever the field is; the cast then brings
    // the value to the field's own type.
    field = static_cast<Field>(source.GetValue("DynamicControl", key, fallback));
  }
};

void ReadCurvePresets(const KeyReader& read, DynamicRangeParam& param) {
  read("DycFELogExpValue2D", 2172.34, param.DycFELogExpValue2D);
  read("DycPivotOutValue", 60.0, param.DycPivotOutValue);
  read("DycDesiredPivotValue", 30.0, param.DycDesiredPivotValue);
  read("DycPivotOutValueD", 74.0, param.DycPivotOutValueD);
  read("DycDesiredPivotValueD", 35.0, param.DycDesiredPivotValueD);
  read("DycPivotOutValueE", 74.0, param.DycPivotOutValueE);
  read("DycDesiredPivotValueE", 35.0, param.DycDesiredPivotValueE);
  read("ContrastDycPivotPtOut", 70.0, param.ContrastDycPivotPtOut);
  read("ContrastDycPivotPt", 35.0, param.ContrastDycPivotPt);
  read("ContrastDycPivotPt2", 70.0, param.ContrastDycPivotPt2);
  read("ContrastDycCoeff", 1.0, param.ContrastDycCoeff);
  read("ContrastDycThresh", 115.0, param.ContrastDycThresh);
}

void ReadDepthGainPresets(const KeyReader& read, DynamicRangeParam& param) {
  read("ATnumOfFrameAverage", 1, param.ATnumOfFrameAverage);
  read("ATnumOfBlocks", 0, param.ATnumOfBlocks);
  read("ATnumOfDepth", 0.0, param.ATnumOfDepth);
  read("ATblockHeight", 10, param.ATblockHeight);
  read("ATminBlockHeight", 2, param.ATminBlockHeight);
  read("ATkernalHeight", 6, param.ATkernalHeight);
  read("ATgrayBright", 175.0, param.ATgrayBright);
  read("ATgrayDark", 20.0, param.ATgrayDark);
  read("ATgrayDarkNF", 40.0, param.ATgrayDarkNF);
  read("ATgrayLevel", 55.0, param.ATgrayLevel);
  read("ATimgBrightFactor", 1.2, param.ATimgBrightFactor);
  read("ATimgDarkFactor", 0.5, param.ATimgDarkFactor);
  read("ATimgBrightFactorNF", 1.2, param.ATimgBrightFactorNF);
  read("ATimgDarkFactorNF", 0.5, param.ATimgDarkFactorNF);
  read("ATtissueUpperDb", 12.0, param.ATtissueUpperDb);
  read("ATskipHeightRatio", 0.1, param.ATskipHeightRatio);
  read("ATimageBrightnessDb", 0.0, param.ATimageBrightnessDb);
  read("ATfadeSlope", 0.1, param.ATfadeSlope);
  read("ATblockBrightPercent", 0.8, param.ATblockBrightPercent);
  read("ATblockDarkPercent", 0.6, param.ATblockDarkPercent);
  read("ATblockBrightDefault", 0.0, param.ATblockBrightDefault);
  read("ATblockDarkDefault", 0.0, param.ATblockDarkDefault);
  read("ATblockTHoleSize", 1, param.ATblockTHoleSize);
  read("ATblockBHoleSize", 4, param.ATblockBHoleSize);
  read("ATisBlockHoleInterp", true, param.ATisBlockHoleInterp);
  read("ATisUseBlockMean", true, param.ATisUseBlockMean);
  read("ATisChangeHist", false, param.ATisChangeHist);
  read("ATisCalcBandCorr", false, param.ATisCalcBandCorr);
}

void ReadLateralPresets(const KeyReader& read, DynamicRangeParam& param) {
  read("AGrecentBufferNum", 3, param.AGrecentBufferNum);
  // The fallback is the field's present value, so the field has to be set before the presets are
  // read.
  read("AGskipWidth", param.AGskipWidth, param.AGskipWidth);
  read("AGbinNum", 50, param.AGbinNum);
  read("AGminWidthThresh", 150, param.AGminWidthThresh);
  read("AGwidthDownRatio", 0.05, param.AGwidthDownRatio);
  read("AGvarianceThresh", 0.02, param.AGvarianceThresh);
  read("AGcompSlope", 0.1, param.AGcompSlope);
}

// The message shows `value`; the divisor may be the same number or one worked out from it. NaN
// passes here and is left to Finite.
void CheckDivisor(const char* name, double value, double divisor) {
  if (divisor == 0) Refuse(name, " is ", value, ", which makes a divisor 0");
}

void CheckCurveInput(const DynamicRangeParam& param) {
  // Frames that are only copied need no curve, so missing input flags do not matter to them.
  if (CopiesFrames(param) || HasDisplayCurve(param)) return;
  if (param.curveMode == QEF_CURVE_POWER) {
    Refuse("logInput is 0; the power law (curveMode 1) needs it");
  }
  Refuse("logInput and dbLinearInput are 0; the log law (curveMode 0) needs one of them");
}

void CheckCurveDivisors(const DynamicRangeParam& param) {
  const int mode = param.curveMode;
  if (mode == QEF_CURVE_POWER || (mode == QEF_CURVE_LOG && param.logInput)) {
    // Both laws divide by the output range itself: the power law for its slope, the log law for
    // the scale and offset in WithDerivedFields.
    CheckDivisor("outputRangeDb", param.outputRangeDb, param.outputRangeDb);
  } else if (mode >= QEF_CURVE_S || (mode == QEF_CURVE_LINEAR && param.logInput)) {
    // The divisor is the mapped range, while the message names outputRangeDb. A linear map without
    // logInput takes the line as given, so no branch here checks it.
    CheckDivisor("outputRangeDb", param.outputRangeDb, MappedRangeDb(param));
  } else if (mode == QEF_CURVE_LOG && param.dbLinearInput) {
    // WithDerivedFields divides by the compression. LogLawOfDbInput divides by
    // log10(DycFELogExpValue2D + 1), which is 0 for a value of 0.
    CheckDivisor("inputCompression", param.inputCompression, param.inputCompression);
    CheckDivisor("DycFELogExpValue2D", param.DycFELogExpValue2D,
                 std::log10(param.DycFELogExpValue2D + 1));
  }
}

// The real fields that the display curve of the record's mode reads, one of which is not finite
// would turn the whole curve black or white.
void CheckCurveFields(const DynamicRangeParam& p) {
  if (CopiesFrames(p)) return;
  const int mode = p.curveMode;
  // This law does not read the output range, so it returns before that is looked at.
  if (mode == QEF_CURVE_LOG && !p.logInput) {
    Finite("inputCompression", p.inputCompression);
    Finite("inputPivotGray", p.inputPivotGray);
    Finite("inputPivotDb", p.inputPivotDb);
    Finite("DycFELogExpValue2D", p.DycFELogExpValue2D);
    return;
  }
  Finite("outputRangeDb", p.outputRangeDb);
  if (mode == QEF_CURVE_LOG) {
    Finite("inputCompression", p.inputCompression);
    Finite("DycPivotOutValue", p.DycPivotOutValue);
    Finite("DycDesiredPivotValue", p.DycDesiredPivotValue);
  } else if (mode == QEF_CURVE_POWER) {
    Finite("inputCompression", p.inputCompression);
    Finite("ContrastDycPivotPtOut", p.ContrastDycPivotPtOut);
    Finite("ContrastDycPivotPt", p.ContrastDycPivotPt);
  } else if (mode == QEF_CURVE_LINEAR && p.logInput) {
    // WithDerivedFields replaces the grey map's offset by one made from these two, so the offset
    // in the record is not looked at.
    Finite("DycPivotOutValueD", p.DycPivotOutValueD);
    Finite("DycDesiredPivotValueD", p.DycDesiredPivotValueD);
  } else if (mode == QEF_CURVE_LINEAR) {  // the host's line, taken as it stands
    Finite("grayMapOffset", p.grayMapOffset);
    Finite("grayMapSlope", p.grayMapSlope);
  } else {
    Finite("DycPivotOutValueE", p.DycPivotOutValueE);
  }
  if (mode == QEF_CURVE_POWER || mode == QEF_CURVE_LINEAR) {
    const float shownDb = mode == QEF_CURVE_POWER ? p.outputRangeDb : MappedRangeDb(p);
    // Matches the tests in PowerLaw and LinearGrey, where a range above the threshold gives a
    // single line. With a threshold of 115 and a range of 120 the second knee has no effect on the
    // greys, so its value is not checked.
    if (shownDb <= Finite("ContrastDycThresh", p.ContrastDycThresh)) {  // a second segment
      Finite("ContrastDycPivotPt2", p.ContrastDycPivotPt2);
      if (mode == QEF_CURVE_POWER) Finite("ContrastDycCoeff", p.ContrastDycCoeff);
    }
  }
  if (UsesMedianPath(p)) Finite("detailWeight", p.detailWeight);
}

// The fields of the optimiser's depth gain, which darken or brighten whole blocks or leave no block
// as tissue when one of them is not finite.
void CheckDepthGainFields(const DynamicRangeParam& p) {
  AtLeast("ATblockHeight", p.ATblockHeight, 1);
  AtLeast("ATminBlockHeight", p.ATminBlockHeight, 1);
  // Only the first entry spells out the pair; the braced ones take its type, so a field added here
  // has to fit that type without narrowing.
  for (const auto& [name, value] : {std::pair("ATgrayBright", p.ATgrayBright),
                                    {"ATgrayDark", p.ATgrayDark},
                                    {"ATimgBrightFactor", p.ATimgBrightFactor},
                                    {"ATimgDarkFactor", p.ATimgDarkFactor},
                                    {"ATtissueUpperDb", p.ATtissueUpperDb},
                                    {"ATimageBrightnessDb", p.ATimageBrightnessDb},
                                    {"ATfadeSlope", p.ATfadeSlope},
                                    {"ATblockBrightPercent", p.ATblockBrightPercent},
                                    {"ATblockDarkPercent", p.ATblockDarkPercent}}) {
    Finite(name, value);
  }
  if (p.ATnumOfBlocks > 0) {  // the first block starts at column 0
    Finite("ATgrayDarkNF", p.ATgrayDarkNF);
    Finite("ATimgBrightFactorNF", p.ATimgBrightFactorNF);
    Finite("ATimgDarkFactorNF", p.ATimgDarkFactorNF);
  }
  if (!p.ATisBlockHoleInterp) {
    // With gaps interpolated, TissueNodes uses neither default gain.
    Finite("ATblockBrightDefault", p.ATblockBrightDefault);
    Finite("ATblockDarkDefault", p.ATblockDarkDefault);
  }
  if (p.ATisChangeHist) {
    // HistogramStatistics turns a floor into a bin by subtracting an output offset and dividing by
    // an output scale.
    Finite("outputOffset", p.outputOffset);
    Finite("outputScale", p.outputScale);
    CheckDivisor("outputScale", p.outputScale, p.outputScale);
  }
}

void CheckLateralFields(const DynamicRangeParam& p) {
  AtLeast("AGskipWidth", p.AGskipWidth, 0);
  // TemporalVariance takes its size from the first frame, so it needs one at least.
  InRange("AGrecentBufferNum", p.AGrecentBufferNum, 1, kMaxRecentFrames);
  AtLeast("AGbinNum", p.AGbinNum, 1);
  Finite("AGwidthDownRatio", p.AGwidthDownRatio);
  Finite("AGvarianceThresh", p.AGvarianceThresh);
  Finite("AGcompSlope", p.AGcompSlope);
}

}  // namespace

void ReadPresets(const Tovrand& source, DynamicRangeParam& param) {
  // Nothing is checked or derived while reading; that is left to CheckRecord and
  // WithDerivedFields.
  const KeyReader read{source};
  ReadCurvePresets(read, param);
  ReadDepthGainPresets(read, param);
  ReadLateralPresets(read, param);
}

void CheckRecord(const DynamicRangeParam& param, cv::Size size) {
  // The width comes first because the next line divides by it. The bound on the height keeps width
  // * height within an int: 1000 columns allow 2147483 rows.
  AtLeast("width", size.width, 1);
  InRange("height", size.height, 1, std::numeric_limits<int>::max() / size.width);
  AtLeast("curveMode", param.curveMode, 0);
  // Each of the three counts is held to the size of the fixed array in the record that it belongs
  // to.
  InRange("depthGainCount", param.depthGainCount, 0, std::size(param.depthGainDb));
  InRange("bandBoundaryCount", param.bandBoundaryCount, 0, std::size(param.bandBoundaries));
  InRange("bandPairCount", param.bandPairCount, 0, std::size(param.bandPairs));
  CheckCurveInput(param);
  CheckCurveDivisors(param);
  CheckCurveFields(param);
  if (param.gammaOn) {
    CheckDivisor("gammaMeanDivisor", param.gammaMeanDivisor, param.gammaMeanDivisor);
    CheckDivisor("gammaExponentScale", param.gammaExponentScale, param.gammaExponentScale);
    // A negative base has no real power for most darknesses, and NaN has none for any.
    AtLeast("gammaMax", Finite("gammaMax", param.gammaMax), 0.0f);
  }
  if (UsesMedianPath(param)) {
    InRange("medianWidth", param.medianWidth, 1, kMaxMedianSide);
    InRange("medianHeight", param.medianHeight, 1, kMaxMedianSide);
  }
}

void CheckGainPoints(std::span<const float> pointsDb) { FiniteEntries("depthGainDb", pointsDb); }

void CheckOptimiserFields(const DynamicRangeParam& param, cv::Size size) {
  const bool findsDepthGain = param.bandBoundaryCount > 0;
  // A negative AGskipWidth is below any valid width, so it leads to CheckLateralFields, which
  // refuses it.
  const bool analysesLaterally = size.width > param.AGskipWidth;
  if (findsDepthGain) CheckDepthGainFields(param);
  if (analysesLaterally) CheckLateralFields(param);
  if (findsDepthGain || analysesLaterally) {
    const float skipped = Finite("ATskipHeightRatio", param.ATskipHeightRatio);
    // Judged by the number of rows that the ratio comes to at this height, not by the ratio
    // itself.
    if (SkippedRows(size.height, skipped) < 0) {
      Refuse("ATskipHeightRatio is ", skipped, "; it must be at least 0");
    }
  }
}

// Works on its own copy, so the caller's record keeps its values. CheckRecord has to come first,
// since it refuses the zero divisors that matter to the record's mode.
DynamicRangeParam WithDerivedFields(DynamicRangeParam param) {
  if (param.dbLinearInput) {
    // The line passes through the pivot. A compression of 60 makes 4.25 greys a dB, so a pivot of
    // grey 100 at 20 dB gives an offset of 15; the scale is then 85 greys a decade.
    param.inputOffset = param.inputPivotGray - 255 / param.inputCompression * param.inputPivotDb;
    param.inputScale = kGreysPerDecade / param.inputCompression;
  }
  if (param.logInput) {
    const float range = param.outputRangeDb;
    const float mappedRange = MappedRangeDb(param);
    param.outputScale = kGreysPerDecade / range;
    // Puts DycDesiredPivotValue, in dB, at grey DycPivotOutValue. With a range of 60, a pivot of
    // 30 dB and grey 60, the scale is 85 and the offset -67.5; 30 dB are 1.5 decades, and 1.5 * 85
    // - 67.5 = 60.
    param.outputOffset = param.DycPivotOutValue - 255 / range * param.DycDesiredPivotValue;
    param.grayMapOffset = param.DycPivotOutValueD - 255 / mappedRange * param.DycDesiredPivotValueD;
    param.grayMapSlope = kFullRangeDb / mappedRange;
    // Stands after the dB block, which therefore still uses the compression as given. Amplitude
    // divides by this field, so a 0 may not reach it.
    if (param.inputCompression < 1) param.inputCompression = kDefaultCompression;
  }
  return param;
}

}  // namespace qef
