/*
 * Entry points that turn raw pointers, strides and counts into checked spans and line sets, then
 * hand them to the line, interpolation and flow table code. Each does its checking and its work
 * inside one Guarded call. The callees index without checks of their own, so limits on lengths,
 * table indices and weights have to be settled here.
 */
#include <algorithm>
#include <limits>

#include "common/checks.h"
#include "common/guard.h"
#include "kcl/resourcemgr.h"
#include "qef/tissue.h"
#include "tissue/lines/flowtables.h"
#include "tissue/lines/iqinterpolation.h"
#include "tissue/lines/lineoperations.h"

using namespace qef;

namespace {

// A length below 1 is a line with nothing to do.
template <typename Sample>
std::span<Sample> Line(const char* name, Sample* samples, int n) {
  return Array(name, samples, std::max(n, 0));
}

// The mask rounds the byte stride down to whole samples, also below 0: for 8-byte samples 20
// becomes 16, a stride of 2, and -20 becomes -24, a stride of -3. It works only for sample sizes
// that are powers of two.
template <typename Sample>
Lines<Sample> CheckedLines(const char* name, Sample* first, int strideBytes, int lines) {
  constexpr int kSampleBytes = sizeof(Sample);
  return {NotNull(name, first), (strideBytes & -kSampleBytes) / kSampleBytes, lines};
}

template <typename Sample>
Resampling CheckedResampling(const Lines<const Sample>& src, int count, int lead,
                             const IQInterpolationEntry* table) {
  constexpr int kUnknown = std::numeric_limits<int>::max();
  // The upper limit on lead keeps the doubling within int.
  const int copies = 2 * (InRange("lead", lead, 1, kUnknown / 2)) - 1;
  if (count <= copies) return {copies, {}};

  // The table holds count + 1 entries, of which the first copies + 1 are skipped. With lead 3 and
  // count 8 there are 5 copies, and entries 6 to 8 give the other 3 samples. The sum is 64-bit so
  // that the largest count cannot overflow.
  const Resampling resampling{copies,
                              Array("table", table, count + std::int64_t{1}).subspan(copies + 1)};
  // The stride is the only hint of a line's length, and it says something only when it is positive
  // and another line follows. Otherwise indices are checked just against their lower limit of 1.
  const int length = src.count > 1 && src.stride > 0 ? src.stride : kUnknown;
  for (const IQInterpolationEntry& entry : resampling.entries) {
    for (const int index : entry.index) InRange("an index of table", index, 1, length);
    for (const float weight : entry.weight) Finite("a weight of table", weight);
  }
  return resampling;
}

}  // namespace

void QEF_TissueOperWrapAPI_ImageClosingOperation(const uint8_t* src, uint8_t* dst, int32_t window,
                                                 int32_t weight, int32_t n) {
  Guarded([&] { ImageClosingOperation(Line("src", src, n), Line("dst", dst, n), window, weight); });
}

void QEF_TissueOperWrapAPI_GetTransitionCoeffLut(int32_t* lut, int32_t low, int32_t peak,
                                                 int32_t high, int32_t maxValue) {
  Guarded([&] { GetTransitionCoeffLut(Array("lut", lut, 256), low, peak, high, maxValue); });
}

void QEF_TissueOperWrapAPI_EdgeEnhanceOperation(uint8_t* line, int32_t n, const int32_t* lut) {
  // Lines under three samples return before the table is read, so no 256 entries are asked for.
  Guarded([&] { EdgeEnhanceOperation(Line("line", line, n), Array("lut", lut, n < 3 ? 0 : 256)); });
}

void QEF_TissueOperWrapAPI_OneDGainOperation(uint8_t* line, int32_t n, double gain) {
  Guarded([&] {
    // OneDGainOperation clamps infinities to its gain range, but a NaN would pass through that
    // clamp.
    Number("gain", gain);
    OneDGainOperation(Line("line", line, n), gain);
  });
}

void QEF_TissueOperWrapAPI_OneDEdgeEnhanceOperation(const uint8_t* src, uint8_t* dst, int32_t level,
                                                    int32_t n) {
  Guarded([&] { OneDEdgeEnhanceOperation(Line("src", src, n), Line("dst", dst, n), level); });
}

void QEF_IQSampleInterpolationTissue(const uint8_t* src, int32_t srcStride, uint8_t* dst,
                                     int32_t dstStride, int32_t lines, int32_t count, int32_t lead,
                                     const IQInterpolationEntry* table) {
  if (lines < 1) return;
  Guarded([&] {
    const auto input = CheckedLines("src", src, srcStride, lines);
    IQSampleInterpolationTissue(input, CheckedLines("dst", dst, dstStride, lines),
                                CheckedResampling(input, count, lead, table));
  });
}

void QEF_IQSampleInterpolationPWD(const IQSample* src, int32_t srcStride, IQSample* dst,
                                  int32_t dstStride, int32_t lines, int32_t count, int32_t lead,
                                  const IQInterpolationEntry* table) {
  if (lines < 1) return;
  Guarded([&] {
    const auto input = CheckedLines("src", src, srcStride, lines);
    IQSampleInterpolationPWD(input, CheckedLines("dst", dst, dstStride, lines),
                             CheckedResampling(input, count, lead, table));
  });
}

void QEF_GenVelPow(void* table, bool byteEntries, int32_t decayCount, double decayTime,
                   double persistence, double baseline, double decayScale,
                   int32_t velocityThreshold, double velocityExponent, double holdBase,
                   double rampBase, double holdKnotA, double holdKnotB, double rampStart,
                   double rampEnd, double rampPersistence) {
  Guarded([&] {
    const bool improved =
        ResourceMgr::GetValue("Product-GeneralSpecification", "FlowImprove_1.12", false);
    // These initialisers are positional and differ from the parameter order: persistence comes
    // before decayCount. Swapped doubles would compile unnoticed.
    const FlowDecay decay{persistence, decayCount, decayTime, decayScale};
    const VelocityRules velocity{baseline, velocityThreshold, velocityExponent, improved};
    const PowerRules power{holdBase,  rampBase, holdKnotA,      holdKnotB,
                           rampStart, rampEnd,  rampPersistence};
    // Comes before the tables are generated, so the arguments are checked before any entry is
    // written.
    CheckFlowArguments(decay, velocity, power);
    GenVelPowTables(NotNull("table", table), byteEntries, decay, velocity, power);
  });
}
