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

// For each row offset from -limit to limit, how far the set reaches to the left (as a negative
// number) and to the right. The rows that it reaches are those from `lowest` to `highest`.
struct RowReach {
  explicit RowReach(int rows) : limit(rows), left(2 * rows + 1), right(2 * rows + 1) {}

  int limit;
  int lowest = 0;
  int highest = 0;
  std::vector<int> left;
  std::vector<int> right;

  int& Left(int row) { return left[row + limit]; }
  int& Right(int row) { return right[row + limit]; }
  int Left(int row) const { return left[row + limit]; }
  int Right(int row) const { return right[row + limit]; }
};

// The offsets by which cv::dilate reaches a region pixel: the kernel mirrored about its anchor.
// A disk is not quite symmetric about its diagonal, so a transposed region takes it transposed.
RowReach DiskReach(int diameter, bool transposed) {
  cv::Mat1b disk = cv::getStructuringElement(cv::MORPH_ELLIPSE, {diameter, diameter});
  if (transposed) disk = disk.t();
  const cv::Point anchor(diameter / 2, diameter / 2);
  RowReach reach(diameter);
  reach.lowest = anchor.y - (disk.rows - 1);
  reach.highest = anchor.y;
  for (int row = 0; row < disk.rows; ++row) {
    const cv::Rect run = MaskBounds(disk.row(row));
    reach.Left(anchor.y - row) = anchor.x - (run.x + run.width - 1);
    reach.Right(anchor.y - row) = anchor.x - run.x;
  }
  return reach;
}

// The sum set, with reaches beyond `widest` held there and rows beyond the total's limit left out.
void AddDisk(const RowReach& disk, int widest, RowReach& total) {
  RowReach sum(total.limit);
  sum.lowest = std::max(total.lowest + disk.lowest, -total.limit);
  sum.highest = std::min(total.highest + disk.highest, total.limit);
  for (int row = sum.lowest; row <= sum.highest; ++row) {
    int left = 0;
    int right = 0;
    for (int part = std::max(disk.lowest, row - total.highest);
         part <= std::min(disk.highest, row - total.lowest); ++part) {
      left = std::min(left, total.Left(row - part) + disk.Left(part));
      right = std::max(right, total.Right(row - part) + disk.Right(part));
    }
    sum.Left(row) = std::max(left, -widest);
    sum.Right(row) = std::min(right, widest);
  }
  total = std::move(sum);
}

bool Saturated(const RowReach& total, int widest) {
  if (total.lowest > -total.limit || total.highest < total.limit) return false;
  for (std::size_t i = 0; i < total.right.size(); ++i) {
    if (total.right[i] < widest || total.left[i] > -widest) return false;
  }
  return true;
}

// For each distance along a row, the rows (as offsets) over which the set reaches that far: an
// interval around 0, since rows shrink away from row 0; empty (first > last) beyond the reach.
// Distances up to a few million are looked up in a table, further ones sought in the rows.
class RowsWithin {
 public:
  // `sign` 1 takes the reach to the right, -1 that to the left.
  RowsWithin(const RowReach& total, int sign) : m_lowest(total.lowest) {
    for (int row = total.lowest; row <= total.highest; ++row) {
      m_reach.push_back(sign * (sign > 0 ? total.Right(row) : total.Left(row)));
    }
    const int centre = m_reach[-m_lowest];
    if (centre >= kLargestTable) return;
    m_first.resize(centre + 1);
    m_last.resize(centre + 1);
    for (int distance = 0; distance <= centre; ++distance) m_first[distance] = Seek(distance);
    for (int distance = 0; distance <= centre; ++distance) m_last[distance] = SeekLast(distance);
  }

  // The empty span when nothing reaches that far.
  std::pair<int, int> Rows(int distance) const {
    if (distance > m_reach[-m_lowest]) return {1, 0};
    if (!m_first.empty()) return {m_first[distance], m_last[distance]};
    return {Seek(distance), SeekLast(distance)};
  }

 private:
  static constexpr int kLargestTable = 1 << 22;

  // Up to row 0 the reach grows, from there on it shrinks.
  int Seek(int distance) const {
    const auto centre = m_reach.begin() - m_lowest;
    return static_cast<int>(std::lower_bound(m_reach.begin(), centre, distance) - centre);
  }
  int SeekLast(int distance) const {
    const auto centre = m_reach.begin() - m_lowest;
    const auto beyond =
        std::partition_point(centre, m_reach.end(), [&](int reach) { return reach >= distance; });
    return static_cast<int>(beyond - centre) - 1;
  }

  int m_lowest;
  std::vector<int> m_reach;  // from the lowest row to the highest
  std::vector<int> m_first;
  std::vector<int> m_last;
};

// The span of rows that a region pixel `distance` away along row `source` covers: it is reached
// from the rows whose reach is at least that distance. Widens ends[first row] to the last one.
void Cover(const RowsWithin& within, int distance, int source, int height, std::uint16_t* ends,
           int width, int x) {
  const auto [first, last] = within.Rows(distance);
  const int from = std::max(source + first, 0);
  const int to = std::min(source + last, height - 1);
  if (from > to) return;
  std::uint16_t& end = ends[static_cast<std::size_t>(from) * width + x];
  end = std::max<std::uint16_t>(end, static_cast<std::uint16_t>(to + 1));
}

// The reach of the whole chain. Once it spans every row and column, further disks add nothing.
RowReach ChainReach(const DiskChain& disks, bool transposed, int rows, int widest) {
  RowReach total(rows - 1);
  const RowReach disk = DiskReach(disks.diameter, transposed);
  for (std::int64_t i = 0; i < disks.count && !Saturated(total, widest); ++i) {
    AddDisk(disk, widest, total);
  }
  if (disks.last > 0) AddDisk(DiskReach(disks.last, transposed), widest, total);
  return total;
}

// ends(y, x): one past the last row that a span starting at row y covers in column x. A row's
// nearest region pixel on either side of a pixel covers the rows that reach that far.
std::vector<std::uint16_t> SpanEnds(const cv::Mat1b& region, const RowsWithin& leftward,
                                    const RowsWithin& rightward) {
  const int width = region.cols;
  std::vector<std::uint16_t> ends(static_cast<std::size_t>(region.rows) * width, 0);
  constexpr int kNone = std::numeric_limits<int>::max();
  for (int y = 0; y < region.rows; ++y) {
    const std::uint8_t* row = region[y];
    for (int x = 0, nearest = kNone; x < width; ++x) {
      if (row[x] != 0) nearest = x;
      if (nearest != kNone) Cover(leftward, x - nearest, y, region.rows, ends.data(), width, x);
    }
    for (int x = width - 1, nearest = kNone; x >= 0; --x) {
      if (row[x] != 0) nearest = x;
      if (nearest != kNone) Cover(rightward, nearest - x, y, region.rows, ends.data(), width, x);
    }
  }
  return ends;
}

// 255 where a span covers the pixel.
cv::Mat1b Covered(const std::vector<std::uint16_t>& ends, cv::Size size) {
  cv::Mat1b grown(size);
  std::vector<int> coveredTo(size.width, 0);
  for (int y = 0; y < size.height; ++y) {
    const std::uint16_t* rowEnds = ends.data() + static_cast<std::size_t>(y) * size.width;
    for (int x = 0; x < size.width; ++x) {
      coveredTo[x] = std::max<int>(coveredTo[x], rowEnds[x]);
      grown(y, x) = coveredTo[x] > y ? 255 : 0;
    }
  }
  return grown;
}

// The region on rows no longer than its rows are many, which keeps the row reach short. Its rows
// are then at most sqrt(2^31) many, so that a row number fits 16 bits.
cv::Mat1b DilateWide(const cv::Mat1b& region, const DiskChain& disks, bool transposed) {
  const RowReach total = ChainReach(disks, transposed, region.rows, region.cols - 1);
  return Covered(SpanEnds(region, RowsWithin(total, 1), RowsWithin(total, -1)), region.size());
}

}  // namespace

cv::Mat1b DilateByDisks(const cv::Mat1b& region, const DiskChain& disks) {
  if (region.rows <= region.cols) return DilateWide(region, disks, false);
  const cv::Mat1b grown = DilateWide(region.t(), disks, true);
  return grown.t();
}

}  // namespace qef
