// The host's DynamicRangeParam: filling it, checking it and completing it.
#pragma once

#include <opencv2/core.hpp>

#include "qef/tissue.h"

namespace qef {

// What the incoming greys span for the linear map and the S-curve.
inline constexpr float kFullRangeDb = 120;

void ReadPresets(const Tovrand& source, DynamicRangeParam& param);

// Refuses a record with which frames of that size cannot be filtered.
void CheckRecord(const DynamicRangeParam& param, cv::Size size);

// Refuses a record, with its derived fields, on which the optimiser cannot run.
void CheckOptimiserFields(const DynamicRangeParam& param, cv::Size size);

DynamicRangeParam WithDerivedFields(DynamicRangeParam param);

// The linear map and the S-curve show 20 dB more than the record says.
inline float MappedRangeDb(const DynamicRangeParam& param) { return param.outputRangeDb + 20; }

inline bool UsesMedianPath(const DynamicRangeParam& param) {
  return param.medianOn && param.curveMode >= QEF_CURVE_LINEAR;
}

}  // namespace qef
