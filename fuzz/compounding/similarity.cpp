/*
 * Runs the similarity measure on two separately drawn grey images of one size, with extreme sides
 * and null pointers among the inputs.
 */
#include "fuzz/harness.h"
#include "qef_filters.h"

namespace qef::fuzz {
namespace {

void Similarity(Input& input) {
  const int width = input.Extent(240);
  const int height = input.Extent(240);
  const auto a = input.Greys(width, height);
  const auto b = input.Greys(width, height);
  QEF_motionestimation(input.RarelyNull(a.data()), input.RarelyNull(b.data()), width, height);
}

const Driver kDriver("similarity", Similarity);

}  // namespace
}  // namespace qef::fuzz
