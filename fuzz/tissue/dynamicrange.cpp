/*
 * Fuzzes the dynamic range controller by mixing initialisation, automatic start, clearing and
 * frame filtering in random order on one object. Parameter records start from a prepared one,
 * which is then changed field by field, so that many calls differ from it in a few places only.
 * The size drawn at the latest initialisation is carried along and used for the frames that
 * follow.
 */
#include "phantoms/dynamicrange.h"

#include <algorithm>
#include <initializer_list>

#include "fuzz/harness.h"
#include "fuzz/tissue/hostframe.h"
#include "qef_filters.h"

namespace qef::fuzz {
namespace {

// Each gives some of the fields hostile values and leaves the others as they are.

void Vary(Input& input, double lowest, double highest, std::initializer_list<float*> fields) {
  for (float* field : fields) {
    if (input.Flag()) *field = static_cast<float>(input.HostileReal(lowest, highest));
  }
}

// The pointer type in the list chooses between the two overloads, so float and integer fields
// cannot share a call. Whole-number bounds given with float fields, as in VaryCurve, are converted
// to double.
void Vary(Input& input, int lowest, int highest, std::initializer_list<int32_t*> fields) {
  for (int32_t* field : fields) {
    if (input.Flag()) *field = input.HostileInt(lowest, highest);
  }
}

void VaryCurve(Input& input, DynamicRangeParam& p) {
  Vary(input, 0, 255, {&p.inputCompression,      &p.inputPivotGray,     &p.inputPivotDb,
                       &p.inputOffset,           &p.inputScale,         &p.outputRangeDb,
                       &p.DycFELogExpValue2D,    &p.DycPivotOutValue,   &p.DycDesiredPivotValue,
                       &p.outputOffset,          &p.outputScale,        &p.DycPivotOutValueD,
                       &p.DycDesiredPivotValueD, &p.grayMapOffset,      &p.DycPivotOutValueE,
                       &p.ContrastDycPivotPtOut, &p.ContrastDycPivotPt, &p.ContrastDycPivotPt2,
                       &p.ContrastDycThresh,     &p.depthGainDb[0],     &p.depthGainDb[1]});
  Vary(input, 0, 3, {&p.grayMapSlope, &p.ContrastDycCoeff, &p.gammaMax});
  Vary(input, 0, 16, {&p.exponentLevel, &p.depthGainCount, &p.bandPairCount});
  Vary(input, 0, 3, {&p.curveMode, &p.gammaOn});
  Vary(input, 1, 255, {&p.gammaMeanDivisor, &p.gammaExponentScale});
  Vary(input, 1, 9, {&p.medianWidth, &p.medianHeight});
  // Unlike the fields above, this one is replaced each time.
  p.detailWeight = input.HostileReal(0, 2);
}

void VaryOptimiser(Input& input, int width, DynamicRangeParam& p) {
  Vary(input, 0, 17, {&p.bandBoundaryCount});
  // Only the loop is clamped, not the field: a count of 20 stays in the record while 17 boundaries
  // are redrawn, which keeps the writes within those 17 entries.
  for (int i = 0; i < std::clamp(p.bandBoundaryCount, 0, 17); ++i) {
    Vary(input, 0, std::max(width, 0), {&p.bandBoundaries[i]});
  }
  Vary(
      input, 1, 12,
      {&p.ATnumOfBlocks, &p.ATblockHeight, &p.ATminBlockHeight, &p.ATkernalHeight,
       &p.ATblockBHoleSize, &p.ATblockTHoleSize, &p.AGskipWidth, &p.AGbinNum, &p.AGminWidthThresh});
  Vary(input, 0, 5,
       {&p.autoStartMode, &p.ATnumOfFrameAverage, &p.autoStartDelay, &p.AGrecentBufferNum});
  Vary(input, 0, 255,
       {&p.ATgrayBright, &p.ATgrayDark, &p.ATgrayDarkNF, &p.ATtissueUpperDb,
        &p.ATimageBrightnessDb});
  Vary(input, -20, 20,
       {&p.ATimgBrightFactor, &p.ATimgDarkFactor, &p.ATimgBrightFactorNF, &p.ATimgDarkFactorNF,
        &p.ATfadeSlope, &p.ATblockBrightDefault, &p.ATblockDarkDefault, &p.AGcompSlope});
  Vary(input, 0, 1,
       {&p.ATskipHeightRatio, &p.ATblockBrightPercent, &p.ATblockDarkPercent, &p.AGwidthDownRatio,
        &p.AGvarianceThresh});
}

DynamicRangeParam Record(Input& input, int width) {
  DynamicRangeParam p = host::OptimiserRecord(width / 2);
  if (input.Rarely()) {
    // These presets live only until the end of this block, so the reader has to be finished with
    // them when it returns.
    host::Presets presets;
    input.SetPresets(presets, "DynamicControl",
                     {{"ATblockHeight", 1, 12}, {"ATfadeSlope", 0, 1}, {"ATisChangeHist", 0, 1}});
    QEF_DynamicRange_ReadAutoOptDataFromResource(input.RarelyNull<Tovrand>(presets),
                                                 input.RarelyNull(&p));
  }
  // Set after the resource has been read, so that the read cannot change it, and before VaryCurve,
  // which may still replace it.
  p.outputScale = 1;
  for (uint8_t* flag :
       {&p.ATisBlockHoleInterp, &p.ATisUseBlockMean, &p.ATisChangeHist, &p.ATisCalcBandCorr,
        &p.autoOn, &p.gainCurveDirty, &p.dbLinearInput, &p.logInput, &p.medianOn}) {
    // Inverting departs from whatever the prepared record or the resource holds, where a fixed
    // value might change nothing.
    if (input.Flag()) *flag = !*flag;
  }
  p.bypass = input.Rarely();
  // Adds 1 in the rare case, so the record no longer carries the marker it started with.
  p.marker += input.Rarely();
  if (input.Flag()) VaryCurve(input, p);
  if (input.Flag()) VaryOptimiser(input, width, p);
  return p;
}

cv::Size Initialize(Input& input, QEF_DynamicRange* controller) {
  // The width is drawn first because the record depends on it, both for its base and for the range
  // of its band boundaries.
  const int32_t size[] = {input.Extent(96), input.Extent(40)};
  const DynamicRangeParam record = Record(input, size[0]);
  int32_t low = 0;
  int32_t high = 0;
  QEF_DynamicRange_Initialize(controller, input.RarelyNull(&record), input.RarelyNull(size),
                              input.RarelyNull(&low), input.RarelyNull(&high));
  // The drawn size is returned even if the controller, the record or the size was passed as null,
  // so later frames can differ from what the controller was last told.
  return {size[0], size[1]};
}

void DynamicRange(Input& input) {
  const auto owner = host::Own(QEF_DynamicRange_Create(nullptr, nullptr), QEF_DynamicRange_Release);
  // In the rare case the first initialisation is skipped, and 8 x 8 frames may reach a controller
  // that has never had a record.
  cv::Size size = input.Rarely() ? cv::Size(8, 8) : Initialize(input, owner.get());
  while (input.AnotherCall()) {
    QEF_DynamicRange* controller = input.RarelyNull(owner.get());
    // Values 0 to 6 fall to the default, so filtering is the most frequent step and the state
    // changes come in between.
    switch (input.Int(0, 9)) {
      case 7:
        size = Initialize(input, controller);
        break;
      case 8:
        QEF_DynamicRange_StartAuto(controller, input.HostileInt(0, 1), 0);
        break;
      case 9:
        QEF_DynamicRange_Clear(controller);
        QEF_DynamicRange_ClearOverRide(controller);
        break;
      default:
        // A copy takes the source's bytes per pixel, for which every row of `dst` has room.
        const int srcBytes = PixelBytes(input);
        const HostFrame src(input, size, srcBytes, srcBytes);
        // The output states its own pixel size but has the source's room: with 4 source bytes and
        // a width of 10, its rows hold 40 bytes even if it claims 1 byte a pixel.
        const HostFrame dst(input, size, PixelBytes(input), srcBytes);
        QEF_DynamicRange_FilterFrame(controller, src.Record(), (input.Flag() ? src : dst).Record());
    }
  }
}

const Driver kDriver("dynamicrange", DynamicRange);

}  // namespace
}  // namespace qef::fuzz
