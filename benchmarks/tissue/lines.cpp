/*
 * Times two steps of line processing: interpolation between lines through a prepared table, and
 * the making of colour-flow tables.
 */
#include <algorithm>
#include <vector>

#include "benchmarks/harness.h"
#include "phantoms/bmode.h"
#include "qef_filters.h"

namespace qef::bench {
namespace {

void TimeInterpolation(benchmark::State& state) {
  const cv::Mat1b src = phantom::UniformSpeckle({1024, 512}, 1);
  cv::Mat1b dst(src.size());
  std::vector<IQInterpolationEntry> table;
  for (int output = 0; output <= dst.cols; ++output) {
    // Four neighbouring lines feed each output, starting at nine tenths of its index but never
    // below 1: output 0 starts at 1, output 10 at 9, output 1024 at 921. The weights add up to 1,
    // so flat areas keep their level.
    const int first = std::max(output * 9 / 10, 1);
    table.push_back({{first, first + 1, first + 2, first + 3}, {-0.06f, 0.56f, 0.56f, -0.06f}});
  }
  for (auto _ : state) {
    QEF_IQSampleInterpolationTissue(src.data, src.cols, dst.data, dst.cols, src.rows, dst.cols, 1,
                                    table.data());
  }
}

void TimeFlowTables(benchmark::State& state) {
  std::vector<uint8_t> table(QEF_FLOW_TABLE_ENTRIES);
  for (auto _ : state) {
    QEF_GenVelPow(table.data(), true, 4, 0.5, 12, 0.4, 2, 90, 1.5, 0.2, 0.7, 1, 1, 50, 200, 3);
  }
}

const Row kInterpolation("lines: interpolation of 512 tissue lines", 4, TimeInterpolation);
const Row kFlowTables("lines: colour-flow tables of bytes", 12, TimeFlowTables);

}  // namespace
}  // namespace qef::bench
