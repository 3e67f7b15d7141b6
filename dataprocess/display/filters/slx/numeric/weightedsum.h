#pragma once

#include <span>

namespace qef::slx {

// out[x] = the sum of weights[t] * lines[t][x], added in the order of t: one output line of a
// separable filter. `out` must be none of the lines.
void WeightedSum(std::span<const double* const> lines, const double* weights, double* out,
                 int count);

}  // namespace qef::slx
