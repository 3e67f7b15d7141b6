/*
 * Sharpens a region in place by adding to each element a gain times the excess of the mean along
 * its flattest lines over the weighted 3 x 3 average. Sharpen turns the gain and the rules into a
 * Pass, and RewriteRows hands over copies of the old rows, so a rewritten row never feeds the
 * next. For each row the gains and the vertical averages must be ready before the interior is
 * computed. The ends of the row are handled apart, from the vertical average alone.
 */
#include "speckle/wavelet/sharpening.h"

#include <algorithm>
#include <cstdint>

#include "common/hotkernel.h"
#include "common/saturate.h"
#include "speckle/wavelet/fixedpoint.h"
#include "speckle/wavelet/neighbourhood.h"

namespace qef::wavelet {
namespace {

constexpr int kMaxWidth = 4095;
constexpr float kOrdinaryShare = 0.5f;  // of the gain, for each of the two terms
constexpr float kRisingShare = 0.707105f;

// The rules in fixed point.
struct Pass {
  // The gain is truncated to sixteenths: 1.3 becomes 20. DoSameEnhance sets a negative threshold,
  // below which no magnitude in SharpenEnds can lie. A margin of 0, from an EdgeTiQuYuzhi of 1 or
  // less, means that the second direction never joins in, not even on equal ranges.
  Pass(float gain, const SharpeningRules& rules)
      : sixteenths(TruncateTo<int>(16.0 * gain)),
        knee(kFixedPerGrey * static_cast<double>(rules.EdgeGuaiDian)),
        threshold(rules.DoSameEnhance ? Wrap(-kFixedWhite)
                                      : TruncateTo<Fixed>(4.0 * rules.EdgeYuzhi)),
        margin(cv::saturate_cast<std::uint16_t>(rules.EdgeTiQuYuzhi / 2)) {}

  // Without a taper the knee lies at white, where the divisor in TaperGains would be 0.
  bool Tapers() const { return knee != kFixedWhite; }

  int sixteenths;  // the gain
  double knee;
  Fixed threshold;
  std::uint16_t margin;
};

// The gain of each element of a row in 64ths, by its best direction.
struct RowGains {
  Fixed* ordinary;
  Fixed* rising;
};

// The line through an element and two opposite neighbours.
struct Line {
  std::uint16_t range;  // of the three values
  Fixed meanOfEnds;
};

// Chooses by a mask. The compiler threads chained conditional expressions into branches, and then
// cannot vectorise their loop.
template <typename T>
T Select(bool condition, T ifTrue, T ifFalse) {
  // True gives a mask of all ones, and ifFalse ^ ifTrue ^ ifFalse leaves ifTrue; false gives 0 and
  // leaves ifFalse.
  const auto mask = static_cast<T>(-static_cast<T>(condition));
  return static_cast<T>(ifFalse ^ ((ifTrue ^ ifFalse) & mask));
}

// The ends 10 and 20 around a centre of 40 give a range of 30 and a mean of 15. The range is
// unsigned because the difference of two 16-bit values can exceed the signed maximum.
inline Line Through(Fixed first, Fixed centre, Fixed last) {
  const Fixed highest = std::max(std::max(first, last), centre);
  const Fixed lowest = std::min(std::min(first, last), centre);
  return {static_cast<std::uint16_t>(highest - lowest), Mean(first, last)};
}

// Of equal ranges the first line counts as the flatter.
inline Line Flatter(Line first, Line second) {
  const bool swaps = first.range > second.range;
  return {Select(swaps, second.range, first.range),
          Select(swaps, second.meanOfEnds, first.meanOfEnds)};
}

// Must use the same comparison as Flatter: on equal ranges that one returns the first line and
// this one the second, so no line is lost or counted twice.
inline Line Steeper(Line first, Line second) {
  const bool swaps = first.range > second.range;
  return {Select(swaps, first.range, second.range),
          Select(swaps, first.meanOfEnds, second.meanOfEnds)};
}

// (first + 2 centre + last) >> 2
inline Fixed Binomial(Fixed first, Fixed centre, Fixed last) {
  return Mean(Mean(first, last), centre);
}

QEF_HOT_KERNEL void AverageVertically(RowTriple rows, int width, Fixed* __restrict out) noexcept {
  for (int x = 0; x < width; ++x) out[x] = Binomial(rows.above[x], rows.centre[x], rows.below[x]);
}

QEF_HOT_KERNEL void TaperGains(const Fixed* row, int width, const Pass& pass,
                               RowGains gains) noexcept {
  // At the knee, headroom times slope is the full gain in 64ths, and it falls linearly to 0 at
  // white. For a gain of 1 the ordinary share is 32 at the knee and 16 halfway to white.
  const auto slope = static_cast<float>(pass.sixteenths * 4.0 / (kFixedWhite - pass.knee));
  const int knee = TruncateTo<Fixed>(pass.knee);
  for (int x = 0; x < width; ++x) {
    const int headroom = kFixedWhite - std::min(std::max<int>(row[x], knee), +kFixedWhite);
    gains.ordinary[x] = RoundToFixed(headroom * (slope * kOrdinaryShare));
    gains.rising[x] = RoundToFixed(headroom * (slope * kRisingShare));
  }
}

// A gain of 1 is 16 sixteenths or 64 64ths, which gives 32 for ordinary lines and 45 for rising
// ones.
void FillGains(int width, const Pass& pass, RowGains gains) {
  const float full = static_cast<float>(pass.sixteenths) * 4;
  std::fill_n(gains.ordinary, width, RoundToFixed(full * kOrdinaryShare));
  std::fill_n(gains.rising, width, RoundToFixed(full * kRisingShare));
}

QEF_HOT_KERNEL void SharpenInterior(RowTriple rows, const Fixed* vertical, RowGains gains,
                                    int width, Pass pass, Fixed* __restrict out) noexcept {
  // Stops one short of each end because `vertical` has no border, unlike the rows.
  for (int x = 1; x < width - 1; ++x) {
    const Fixed centre = rows.centre[x];
    const Line across = Through(rows.centre[x - 1], centre, rows.centre[x + 1]);
    const Line down = Through(rows.above[x], centre, rows.below[x]);
    const Line falling = Through(rows.above[x - 1], centre, rows.below[x + 1]);
    const Line rising = Through(rows.above[x + 1], centre, rows.below[x - 1]);

    // A knock-out finds the flattest line; the runner-up is the flattest of the three losers.
    const Line bestOfTwo = Flatter(across, down);
    const Line bestOfThree = Flatter(bestOfTwo, falling);
    const Line best = Flatter(bestOfThree, rising);
    const Line runnerUp = Flatter(Steeper(bestOfThree, rising),
                                  Flatter(Steeper(bestOfTwo, falling), Steeper(across, down)));
    const bool isClose = static_cast<std::uint16_t>(runnerUp.range - best.range) < pass.margin;

    // The rising share applies only if the rising line wins outright; on a tie Flatter keeps the
    // earlier line, and the gain follows it.
    const Fixed gain = Select(bestOfThree.range > rising.range, gains.rising[x], gains.ordinary[x]);
    const Fixed allRound = Binomial(vertical[x - 1], vertical[x], vertical[x + 1]);
    const auto term = [&](Fixed meanOfEnds) {
      const Fixed excess = Wrap(Mean(meanOfEnds, centre) - allRound);
      // With a gain of 32, an excess of 40 adds 40 * 32 >> 6 = 20; if it is below the threshold,
      // it is halved to 20 and adds 10.
      const Fixed counted = Select(excess < pass.threshold, Wrap(excess >> 1), excess);
      return Wrap(Wrap(counted * gain) >> 6);
    };
    const Fixed first = term(best.meanOfEnds);
    const Fixed second = term(runnerUp.meanOfEnds);
    // If the second direction is not close, the first counts twice, so the total weight stays the
    // same.
    out[x] = Wrap(centre + first + Select(isClose, second, first));
  }
}

// The ends of a row move towards their vertical average, both with the taper of the first.
void SharpenEnds(const Fixed* row, const Fixed* vertical, int width, const Pass& pass, Fixed* out) {
  const auto headroom = static_cast<float>(kFixedWhite - row[0]);
  const auto taperWidth = static_cast<float>(kFixedWhite - pass.knee);
  const float taper = pass.Tapers() ? std::clamp(headroom / taperWidth, 0.0f, 1.0f) : 1.0f;
  // The gain may come near the largest int, so the product below needs 64 bits.
  const std::int64_t gain = TruncateTo<int>(static_cast<float>(pass.sixteenths) * taper);
  for (const int x : {0, width - 1}) {
    const int excess = vertical[x] - row[x];
    const int counted = std::abs(excess) < pass.threshold ? excess >> 1 : excess;
    out[x] = Wrap(row[x] + ((counted * gain) >> 4));
  }
}

}  // namespace

void Sharpen(cv::Mat1s region, float gain, const SharpeningRules& rules,
             SharpeningBuffers& buffers) {
  const int width = region.cols;
  if (width > kMaxWidth) return;
  // The size does not depend on the width, so later calls with the same buffers do not allocate
  // these rows again.
  buffers.rows.create(3, kMaxWidth + 1);
  Fixed* vertical = buffers.rows[0];
  const RowGains gains{buffers.rows[1], buffers.rows[2]};

  const Pass pass(gain, rules);
  if (!pass.Tapers()) FillGains(width, pass, gains);
  RewriteRows(region, buffers.ring, [&](const RowTriple& rows, Fixed* out) {
    if (pass.Tapers()) TaperGains(rows.centre, width, pass, gains);
    AverageVertically(rows, width, vertical);
    SharpenInterior(rows, vertical, gains, width, pass, out);
    SharpenEnds(rows.centre, vertical, width, pass, out);
  });
}

}  // namespace qef::wavelet
