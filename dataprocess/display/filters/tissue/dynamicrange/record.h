// The host's DynamicRangeParam: filling it, checking it and completing it.
#pragma once

#include <span>

#include <opencv2/core.hpp>

#include "qef/tissue.h"

namespace qef {

// What the incoming greys span for the linear map and the S-curve.
inline constexpr float kFullRangeDb = 120;

void ReadPresets(const Tovrand& source, DynamicRangeParam& param);

// Refuses a record with which frames of that size cannot be filtered.
void CheckRecord(const DynamicRangeParam& param, cv::Size size);

// Refuses gain points that are not finite, whenever Initialize takes them.
void CheckGainPoints(std::span<const float> pointsDb);

// Refuses a record, with its derived fields, on which the optimiser cannot run.
void CheckOptimiserFields(const DynamicRangeParam& param, cv::Size size);

DynamicRangeParam WithDerivedFields(DynamicRangeParam param);

// The linear map and the S-curve show 20 dB more than the record says.
inline float MappedRangeDb(const DynamicRangeParam& param) { return param.outputRangeDb + 20; }

inline bool CopiesFrames(const DynamicRangeParam& param) {
  return !param.enable1 || !param.enable2 || param.bypass;
}

// The log law takes its levels from a table that logInput or dbLinearInput builds, and the power
// law from one that only logInput builds. Without them there is no curve to show.
inline bool HasDisplayCurve(const DynamicRangeParam& param) {
  if (param.curveMode == QEF_CURVE_LOG) return param.logInput || param.dbLinearInput;
  if (param.curveMode == QEF_CURVE_POWER) return param.logInput;
  return true;
}

inline bool UsesMedianPath(const DynamicRangeParam& param) {
  return param.medianOn && param.curveMode >= QEF_CURVE_LINEAR;
}

}  // namespace qef
