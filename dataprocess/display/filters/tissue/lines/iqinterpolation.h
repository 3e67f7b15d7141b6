#pragma once

#include <cstdint>
#include <span>

#include "qef/tissue.h"

namespace qef {

template <typename Sample>
struct Lines {
  Sample* first;
  int stride;  // in samples; it may be 0 or negative
  int count;
};

// An output line is so many copies of the first input sample, then one sample for each entry.
struct Resampling {
  int leadingCopies;
  std::span<const IQInterpolationEntry> entries;
};

void IQSampleInterpolationTissue(Lines<const std::uint8_t> src, Lines<std::uint8_t> dst,
                                 const Resampling& resampling);
void IQSampleInterpolationPWD(Lines<const IQSample> src, Lines<IQSample> dst,
                              const Resampling& resampling);

}  // namespace qef
