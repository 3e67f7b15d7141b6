#include "slxmeasure/growth.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include <opencv2/imgproc.hpp>

#include "common/maskbounds.h"

// Each disk is a set of offsets whose rows are runs through column 0 that shrink away from row 0.
// Dilating by one disk and then another is dilating by their sum set, which is such a set again:
// in each row it reaches as far as the best split of that row between the two disks. Within the
// image the chain gives the same pixels as that single set, since a split that leaves the image
// can always be bent to stay within it. So the chain comes down to one set, described row by row,
// and one pass that tests each pixel against the nearest region pixels of the rows around it.

namespace qef {
namespace {

constexpr int kUnreached = std::numeric_limits<int>::min();

// For each row offset from -limit to limit, how far the set reaches to the left (as a negative
// number) and to the right; kUnreached where it has no pixel in that row.
struct RowReach {
  explicit RowReach(int rows)
      : limit(rows), left(2 * rows + 1, kUnreached), right(2 * rows + 1, kUnreached) {}

  int limit;
  std::vector<int> left;
  std::vector<int> right;

  bool Has(int row) const { return right[row + limit] != kUnreached; }
};

// The offsets by which cv::dilate reaches a region pixel: the kernel mirrored about its anchor.
// A disk is not quite symmetric about its diagonal, so a transposed region takes it transposed.
RowReach DiskReach(int diameter, bool transposed) {
  cv::Mat1b disk = cv::getStructuringElement(cv::MORPH_ELLIPSE, {diameter, diameter});
  if (transposed) disk = disk.t();
  const cv::Point anchor(diameter / 2, diameter / 2);
  RowReach reach(diameter);
  for (int row = 0; row < disk.rows; ++row) {
    const cv::Rect run = MaskBounds(disk.row(row));
    const int offset = anchor.y - row + diameter;
    reach.left[offset] = anchor.x - (run.x + run.width - 1);
    reach.right[offset] = anchor.x - run.x;
  }
  return reach;
}

// The sum set, with reaches beyond `widest` held there and rows beyond the total's limit left out.
void AddDisk(const RowReach& disk, int widest, RowReach& total) {
  RowReach sum(total.limit);
  for (int row = -total.limit; row <= total.limit; ++row) {
    int& left = sum.left[row + total.limit];
    int& right = sum.right[row + total.limit];
    for (int part = -disk.limit; part <= disk.limit; ++part) {
      const int rest = row - part;
      if (!disk.Has(part) || rest < -total.limit || rest > total.limit || !total.Has(rest)) {
        continue;
      }
      right = std::max(
          right, std::min(total.right[rest + total.limit] + disk.right[part + disk.limit], widest));
      const int reachLeft =
          std::max(total.left[rest + total.limit] + disk.left[part + disk.limit], -widest);
      left = left == kUnreached ? reachLeft : std::min(left, reachLeft);
    }
  }
  total = std::move(sum);
}

bool Saturated(const RowReach& total, int widest) {
  for (std::size_t i = 0; i < total.right.size(); ++i) {
    if (total.right[i] < widest || total.left[i] > -widest) return false;
  }
  return true;
}

// For each distance along a row, the rows (as offsets) over which the set reaches that far: an
// interval around 0, since rows shrink away from row 0; empty (first > last) beyond the reach.
struct RowsWithin {
  std::vector<int> first;
  std::vector<int> last;
};

RowsWithin Within(const RowReach& total, const std::vector<int>& reach, int widest, int sign) {
  RowsWithin rows{std::vector<int>(widest + 1, 1), std::vector<int>(widest + 1, 0)};
  for (int row = -total.limit; row <= total.limit; ++row) {
    if (!total.Has(row)) continue;
    const int distance = sign * reach[row + total.limit];
    for (int d = 0; d <= distance; ++d) {
      rows.first[d] = std::min(rows.first[d], row);
      rows.last[d] = std::max(rows.last[d], row);
    }
  }
  return rows;
}

// The span of rows that a region pixel `distance` away along row `source` covers: it is reached
// from the rows whose reach is at least that distance. Widens ends[first row] to the last one.
void Cover(const RowsWithin& rows, int distance, int source, int height, std::uint16_t* ends,
           int width, int x) {
  if (distance >= static_cast<int>(rows.first.size())) return;
  const int first = rows.first[distance];
  const int last = rows.last[distance];
  if (first > last) return;
  const int from = std::max(source + first, 0);
  const int to = std::min(source + last, height - 1);
  if (from > to) return;
  std::uint16_t& end = ends[static_cast<std::size_t>(from) * width + x];
  end = std::max<std::uint16_t>(end, static_cast<std::uint16_t>(to + 1));
}

// The reach of the whole chain. Once it spans every row and column, further disks add nothing.
RowReach ChainReach(const DiskChain& disks, bool transposed, int rows, int widest) {
  RowReach total(rows - 1);
  total.left[total.limit] = total.right[total.limit] = 0;
  const RowReach disk = DiskReach(disks.diameter, transposed);
  for (std::int64_t i = 0; i < disks.count && !Saturated(total, widest); ++i) {
    AddDisk(disk, widest, total);
  }
  if (disks.last > 0) AddDisk(DiskReach(disks.last, transposed), widest, total);
  return total;
}

// The region on rows no longer than its rows are many, which keeps the row reach short. Its rows
// are then at most sqrt(2^31) many, so that a row number fits 16 bits.
cv::Mat1b DilateWide(const cv::Mat1b& region, const DiskChain& disks, bool transposed) {
  const int height = region.rows;
  const int width = region.cols;
  const int widest = width - 1;
  const RowReach total = ChainReach(disks, transposed, height, widest);
  const RowsWithin leftward = Within(total, total.right, widest, 1);
  const RowsWithin rightward = Within(total, total.left, widest, -1);

  // ends(y, x): one past the last row that a span starting at row y covers in column x.
  std::vector<std::uint16_t> ends(static_cast<std::size_t>(height) * width, 0);
  constexpr int kNone = std::numeric_limits<int>::max();
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = region[y];
    for (int x = 0, nearest = kNone; x < width; ++x) {
      if (row[x] != 0) nearest = x;
      if (nearest != kNone) Cover(leftward, x - nearest, y, height, ends.data(), width, x);
    }
    for (int x = width - 1, nearest = kNone; x >= 0; --x) {
      if (row[x] != 0) nearest = x;
      if (nearest != kNone) Cover(rightward, nearest - x, y, height, ends.data(), width, x);
    }
  }
  cv::Mat1b grown(region.size());
  std::vector<int> coveredTo(width, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      coveredTo[x] = std::max<int>(coveredTo[x], ends[static_cast<std::size_t>(y) * width + x]);
      grown(y, x) = coveredTo[x] > y ? 255 : 0;
    }
  }
  return grown;
}

}  // namespace

cv::Mat1b DilateByDisks(const cv::Mat1b& region, const DiskChain& disks) {
  if (region.rows <= region.cols) return DilateWide(region, disks, false);
  const cv::Mat1b grown = DilateWide(region.t(), disks, true);
  return grown.t();
}

}  // namespace qef
