// The walk that the filter's 3 x 3 steps share.
#pragma once

#include <algorithm>

#include <opencv2/core.hpp>

#include "speckle/wavelet/fixedpoint.h"

namespace qef::wavelet {

struct RowTriple {
  const Fixed* above;
  const Fixed* centre;
  const Fixed* below;
};

// Calls rewrite(oldRows, row) for every row of `region`, top down. The old rows are copies from
// before any rewriting, with the region's border repeated all round: they can be read at -1 and at
// the width. `ring` holds them.
template <typename Rewrite>
void RewriteRows(cv::Mat1s region, cv::Mat1s& ring, const Rewrite& rewrite) {
  const int width = region.cols;
  ring.create(3, std::max(ring.cols, width + 2));
  const auto keep = [&](int y) {
    Fixed* copy = ring[y % 3] + 1;
    std::copy_n(region[y], width, copy);
    copy[-1] = copy[0];
    copy[width] = copy[width - 1];
    return copy;
  };

  const Fixed* first = keep(0);
  RowTriple rows{first, first, first};
  for (int y = 0; y < region.rows; ++y) {
    rows = {rows.centre, rows.below, y + 1 < region.rows ? keep(y + 1) : rows.below};
    rewrite(rows, region[y]);
  }
}

// The sum of term(neighbour) over the eight neighbours of element x.
template <typename Term>
[[gnu::always_inline]] inline auto SumOverNeighbours(const RowTriple& rows, int x, Term term) {
  return term(rows.above[x - 1]) + term(rows.above[x]) + term(rows.above[x + 1]) +
         term(rows.centre[x - 1]) + term(rows.centre[x + 1]) + term(rows.below[x - 1]) +
         term(rows.below[x]) + term(rows.below[x + 1]);
}

}  // namespace qef::wavelet
