#include "slx/numeric/weightedsum.h"

#include <cstddef>

#include "common/hotkernel.h"

namespace qef::slx {
namespace {

// Four taps to a pass, so that the running sums cross memory a quarter as often.
QEF_HOT_KERNEL void SumLines(const double* const* lines, const double* weights, std::size_t taps,
                             double* __restrict out, int count) noexcept {
  for (int x = 0; x < count; ++x) out[x] = 0;
  std::size_t t = 0;
  for (; t + 4 <= taps; t += 4) {
    const double* const* line = lines + t;
    const double* weight = weights + t;
    for (int x = 0; x < count; ++x) {
      out[x] = out[x] + weight[0] * line[0][x] + weight[1] * line[1][x] + weight[2] * line[2][x] +
               weight[3] * line[3][x];
    }
  }
  for (; t < taps; ++t) {
    for (int x = 0; x < count; ++x) out[x] += weights[t] * lines[t][x];
  }
}

}  // namespace

void WeightedSum(std::span<const double* const> lines, const double* weights, double* out,
                 int count) {
  SumLines(lines.data(), weights, lines.size(), out, count);
}

}  // namespace qef::slx
