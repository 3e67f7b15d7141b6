/*
 * Holds two drivers for functions that keep no object between calls. One runs operations on a line
 * of greys and interpolates lines of samples through an index table; the other fills the large
 * flow table. The buffers are sized from the same drawn numbers that are passed to the calls.
 */
#include <algorithm>
#include <vector>

#include "fuzz/harness.h"
#include "qef_filters.h"

namespace qef::fuzz {
namespace {

void OperateOnLine(Input& input) {
  const int n = input.Extent(64);
  auto src = input.Greys(n);
  auto dst = src;
  // One entry for each grey value. The table is built before the edge enhancement that reads it,
  // so the order of those two calls matters.
  std::vector<int32_t> lut(256);
  const auto data = [&](auto& buffer) { return input.RarelyNull(buffer.data()); };
  const auto grey = [&] { return input.HostileInt(0, 256); };
  QEF_TissueOperWrapAPI_ImageClosingOperation(data(src), data(input.Flag() ? src : dst),
                                              input.HostileInt(0, 80), grey(), n);
  QEF_TissueOperWrapAPI_GetTransitionCoeffLut(data(lut), grey(), grey(), grey(), grey());
  QEF_TissueOperWrapAPI_EdgeEnhanceOperation(data(src), n, data(lut));
  QEF_TissueOperWrapAPI_OneDGainOperation(data(src), n, input.HostileReal(0, 10));
  QEF_TissueOperWrapAPI_OneDEdgeEnhanceOperation(data(src), data(dst), input.HostileInt(0, 12), n);
}

// An index beyond the line is tried only where the library can know the line's length.
std::vector<IQInterpolationEntry> Table(Input& input, int count, int length, bool lengthIsKnown) {
  // The spare entry keeps the table from being empty when the count is 0 or negative.
  std::vector<IQInterpolationEntry> table(std::max(count, 0) + 1);
  for (IQInterpolationEntry& entry : table) {
    for (int32_t& index : entry.index) {
      index = input.HostileInt(1, length);
      // Only the upper end is limited; an index below 1 would pass unchanged.
      if (!lengthIsKnown) index = std::min(index, length);
    }
    for (float& weight : entry.weight) weight = static_cast<float>(input.HostileReal(-1, 2));
  }
  return table;
}

template <typename Sample, typename Export>
void Interpolate(Input& input, Export interpolate, Sample sample) {
  constexpr int kBytes = sizeof(Sample);
  const int lines = input.Extent(3);
  const int length = input.Int(1, 16);
  const int count = input.Extent(8);
  const int lead = input.Extent(4);
  // The output has room for whichever is larger, the count or twice the lead less one: count 3 and
  // lead 4 need 7 samples, count 8 and lead 2 need 8.
  const int outputs = std::max(count, 2 * std::max(lead, 1) - 1);
  const int step = input.OneOf({length, 0, -length});
  const int lastLine = std::max(lines, 1) - 1;
  const std::vector<Sample> src(std::abs(step) * lastLine + length, sample);
  std::vector<Sample> dst(outputs * (lastLine + 1));
  // The line length can be told only from a positive distance between at least two lines. For a
  // single line, a repeated one or reversed ones the indices are therefore limited.
  const auto table = Table(input, count, length, lines > 1 && step > 0);
  // A negative step starts at the last line and walks back: 3 lines of 5 samples fill 15, and the
  // pointer begins at sample 10.
  interpolate(input.RarelyNull(src.data() + std::max(-step, 0) * lastLine),
              step * kBytes + input.Int(0, kBytes - 1), input.RarelyNull(dst.data()),
              outputs * kBytes + input.Int(0, kBytes - 1), lines, count, lead,
              input.RarelyNull(table.data()));
}

void Lines(Input& input) {
  while (input.AnotherCall()) {
    switch (input.Int(0, 2)) {
      case 0:
        OperateOnLine(input);
        break;
      case 1:
        Interpolate(input, QEF_IQSampleInterpolationTissue,
                    static_cast<uint8_t>(input.Int(0, 255)));
        break;
      default:
        Interpolate(input, QEF_IQSampleInterpolationPWD,
                    IQSample{input.HostileInt(-100, 100), input.HostileInt(-100, 100)});
    }
  }
}

// The tables are large, so an input fills them once at most, and few inputs do.
void FlowTables(Input& input) {
  if (!input.Rarely()) return;
  // Stays in scope until the function returns, so it covers the call below.
  const host::ScopedSetting setting("Product-GeneralSpecification", "FlowImprove_1.12",
                                    input.OneOf({"false", "true"}));
  const bool byteEntries = input.Flag();
  // The vector counts 32-bit integers, so byte entries need a quarter as many elements.
  std::vector<int32_t> table(QEF_FLOW_TABLE_ENTRIES / (byteEntries ? sizeof(int32_t) : 1));
  const auto upTo = [&](double highest) { return input.HostileReal(0, highest); };
  QEF_GenVelPow(input.RarelyNull(table.data()), byteEntries, input.HostileInt(0, 20), upTo(1),
                upTo(10), upTo(1), upTo(2), input.HostileInt(0, 255), upTo(4), upTo(1), upTo(1),
                upTo(255), upTo(255), upTo(255), upTo(255), upTo(10));
}

const Driver kLines("lines", Lines);
const Driver kFlowTables("flowtables", FlowTables);

}  // namespace
}  // namespace qef::fuzz
