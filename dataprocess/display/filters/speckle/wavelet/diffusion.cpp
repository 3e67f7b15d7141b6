#include "speckle/wavelet/diffusion.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/hotkernel.h"
#include "common/saturate.h"
#include "speckle/wavelet/neighbourhood.h"

namespace qef::wavelet {
namespace {

constexpr float kTableUnit = 8192;
constexpr float kRoundingOffset = 4095;
constexpr int kMeanShift = 16;  // 13 bits of the table's unit and 3 of the eight neighbours

float Conductance(const Influence& influence, float difference) {
  const float noise = kFixedPerGrey * influence.noiseLevel;
  if (influence.form == Influence::Form::kGaussian) {
    return influence.weight *
           std::exp(-(difference * difference) / (noise * noise + noise * noise));
  }
  const float distance = std::abs(difference);
  return distance > noise ? influence.weight * noise / distance : influence.weight;
}

// Whether no two elements of the rows differ by more than the table reaches.
QEF_HOT_KERNEL bool StaysInTable(RowTriple rows, int begin, int end) noexcept {
  Fixed lowest = rows.centre[begin];
  Fixed highest = lowest;
  for (const Fixed* row : {rows.above, rows.centre, rows.below}) {
    for (int x = begin - 1; x <= end; ++x) {
      lowest = std::min(lowest, row[x]);
      highest = std::max(highest, row[x]);
    }
  }
  return highest - lowest < kMaxDifference;
}

template <typename ToIndex>
void LookUpRow(const RowTriple& rows, int begin, int end, const InfluenceTable& table,
               ToIndex toIndex, Fixed* __restrict out) {
  const std::int32_t* influenceOf = table.data() + kMaxDifference;
  for (int x = begin; x < end; ++x) {
    const std::ptrdiff_t centre = rows.centre[x];
    // Unsigned, so that an absurd weight wraps.
    const std::uint32_t sum = SumOverNeighbours(rows, x, [&](Fixed neighbour) {
      return static_cast<std::uint32_t>(influenceOf[toIndex(neighbour - centre)]);
    });
    out[x] = Wrap(centre + (static_cast<std::int32_t>(sum) >> kMeanShift));
  }
}

// Only extreme sharpening leaves the table, so one test for the row saves eight for each element.
void DiffuseByTable(const RowTriple& rows, int begin, int end, const InfluenceTable& table,
                    Fixed* out) {
  const auto unchanged = [](std::ptrdiff_t difference) { return difference; };
  const auto clamped = [](std::ptrdiff_t difference) {
    return std::clamp<std::ptrdiff_t>(difference, -kMaxDifference, kMaxDifference - 1);
  };
  if (StaysInTable(rows, begin, end)) {
    LookUpRow(rows, begin, end, table, unchanged, out);
  } else {
    LookUpRow(rows, begin, end, table, clamped, out);
  }
}

QEF_HOT_KERNEL void DiffuseByClipping(RowTriple rows, int begin, int end, Fixed limit,
                                      Fixed* __restrict out) noexcept {
  for (int x = begin; x < end; ++x) {
    const Fixed centre = rows.centre[x];
    const Fixed sum = Wrap(SumOverNeighbours(
        rows, x, [=](Fixed neighbour) { return Clip(Wrap(neighbour - centre), limit); }));
    out[x] = Wrap(centre + (Wrap(3 * sum + 16) >> 5));
  }
}

// The clipping form takes the groups of eight columns that start at 1, 9, 17 ... below width - 9,
// all but the last. The two forms round differently, so this boundary shows in the pixels.
int EndOfClippedColumns(int width) {
  constexpr int kGroup = 8;
  const int groups = (width - 3) / kGroup;
  return 1 + kGroup * std::max(groups - 1, 0);
}

// A noise level beyond all integers, as a scale of 0 gives it, diffuses nothing.
Fixed ClipLimit(float noiseLevel) {
  const double limit = static_cast<double>(noiseLevel) * kFixedPerGrey;
  return std::abs(limit) <= std::numeric_limits<int>::max() ? Wrap(TruncateTo<int>(limit)) : 0;
}

}  // namespace

void Tabulate(const Influence& influence, InfluenceTable& table) {
  for (int k = -kMaxDifference; k < kMaxDifference; ++k) {
    const auto difference = static_cast<float>(k);
    table[kMaxDifference + k] = TruncateTo<std::int32_t>(
        Conductance(influence, difference) * kTableUnit * difference + kRoundingOffset);
  }
}

double LargestWeight(Influence::Form form, float noiseLevel) {
  // Below int32's eighth by the rounding offset and a margin for the rounding of the float entries.
  constexpr double kEntryMargin = 256;
  constexpr double kLargestEntry =
      std::numeric_limits<std::int32_t>::max() / 8.0 - kRoundingOffset - kEntryMargin;
  double largestPerWeight = 0;
  for (int k = -kMaxDifference; k < kMaxDifference; ++k) {
    const auto difference = static_cast<float>(k);
    const double influence = Conductance({form, noiseLevel, 1}, difference) * difference;
    largestPerWeight = std::max(largestPerWeight, std::abs(influence) * kTableUnit);
  }
  return largestPerWeight > 0 ? kLargestEntry / largestPerWeight
                              : std::numeric_limits<double>::infinity();
}

void Diffuse(cv::Mat1s region, const InfluenceTable& table, cv::Mat1s& ring) {
  RewriteRows(region, ring, [&](const RowTriple& rows, Fixed* out) {
    DiffuseByTable(rows, 0, region.cols, table, out);
  });
}

void DiffuseFinestLevel(cv::Mat1s region, const InfluenceTable& table, float noiseLevel,
                        cv::Mat1s& ring) {
  const Fixed limit = ClipLimit(noiseLevel);
  const int clippedEnd = EndOfClippedColumns(region.cols);
  RewriteRows(region, ring, [&](const RowTriple& rows, Fixed* out) {
    DiffuseByTable(rows, 0, 1, table, out);
    DiffuseByClipping(rows, 1, clippedEnd, limit, out);
    DiffuseByTable(rows, clippedEnd, region.cols, table, out);
  });
}

}  // namespace qef::wavelet
