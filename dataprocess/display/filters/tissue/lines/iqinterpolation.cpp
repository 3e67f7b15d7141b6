/*
 * Resamples lines of grey or IQ samples from a table of four-tap entries. Both public functions
 * share Resample, which writes the leading copies and then one Interpolate result per entry, the
 * overload following the sample type. Indices are used unchecked, so the caller must have
 * validated them.
 */
#include "tissue/lines/iqinterpolation.h"

#include <algorithm>
#include <cstddef>
#include <functional>

#include "common/saturate.h"

namespace qef {
namespace {

template <typename Sample, typename Component = std::identity>
double WeightedSum(const Sample* line, const IQInterpolationEntry& entry,
                   Component component = {}) {
  const auto term = [&](int tap) {
    // Table indices count from 1. The component picks i or q of an IQ sample, while grey samples
    // pass through unchanged.
    return std::invoke(component, line[entry.index[tap] - 1]) * double{entry.weight[tap]};
  };
  return term(0) + term(1) + term(2) + term(3);
}

std::uint8_t Interpolate(const std::uint8_t* line, const IQInterpolationEntry& entry) {
  // Adding 0.5 makes the truncation round to nearest: 99.6 becomes 100.1 and is stored as 100.
  return TruncateToGrey(WeightedSum(line, entry) + 0.5);
}

IQSample Interpolate(const IQSample* line, const IQInterpolationEntry& entry) {
  return {RoundTo<std::int32_t>(WeightedSum(line, entry, &IQSample::i)),
          RoundTo<std::int32_t>(WeightedSum(line, entry, &IQSample::q))};
}

template <typename Sample>
void Resample(Lines<const Sample> src, Lines<Sample> dst, Resampling resampling) {
  for (std::ptrdiff_t line = 0; line < src.count; ++line) {
    const Sample* input = src.first + line * src.stride;
    // fill_n returns the position after the copies, where the interpolated samples continue.
    Sample* output =
        std::fill_n(dst.first + line * dst.stride, resampling.leadingCopies, Sample{input[0]});
    for (const IQInterpolationEntry& entry : resampling.entries)
      *output++ = Interpolate(input, entry);
  }
}

}  // namespace

void IQSampleInterpolationTissue(Lines<const std::uint8_t> src, Lines<std::uint8_t> dst,
                                 const Resampling& resampling) {
  Resample(src, dst, resampling);
}

void IQSampleInterpolationPWD(Lines<const IQSample> src, Lines<IQSample> dst,
                              const Resampling& resampling) {
  Resample(src, dst, resampling);
}

}  // namespace qef
