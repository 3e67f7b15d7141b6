/*
 * Reduces a pile of equally sized packets to one result, pixel by pixel: weights are summed, the
 * two value planes become weighted means, and the label is either voted on or taken from the last
 * packet that has one. SumAndAverage has to run before labelModeParallel, which reads the summed
 * weights to find the pixels that count. LeftOutWhereNotFinite belongs in front of them, because a
 * single NaN would spoil a pixel's sum for the whole pile.
 */
#include "slx/analysis/packetreduction.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <iterator>

#include "common/hotkernel.h"
#include "common/saturate.h"
#include "slx/numeric/planes.h"

namespace qef::slx {
namespace {

QEF_HOT_KERNEL void AddWeights(const float* weights, double* sums, int count) noexcept {
  for (int x = 0; x < count; ++x) sums[x] += weights[x];
}

// The product is rounded to single precision.
QEF_HOT_KERNEL void AddProducts(const float* weights, const float* values, double* sums,
                                int count) noexcept {
  for (int x = 0; x < count; ++x) sums[x] += weights[x] * values[x];
}

// Weights 1 and 3 with values 10 and 20 sum to 70 over a total of 4, which gives 17.5. A total of
// 0 gives 0 instead of a division by zero.
QEF_HOT_KERNEL void DivideByTotals(const double* totals, double* sums, int count) noexcept {
  for (int x = 0; x < count; ++x) sums[x] = totals[x] > 0 ? sums[x] / totals[x] : 0;
}

// Called packet by packet in their order, so a later label wins and a 0 keeps what is there: 3, 0,
// 5, 0 ends as 5.
QEF_HOT_KERNEL void OverwriteLabels(const float* labels, double* last, int count) noexcept {
  for (int x = 0; x < count; ++x) last[x] = labels[x] != 0 ? labels[x] : last[x];
}

// Sorts `labels`.
int MostFrequent(std::vector<int>& labels) {
  std::sort(labels.begin(), labels.end());
  int best = -1;
  int bestCount = 0;
  int count = 0;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    count = i > 0 && labels[i] == labels[i - 1] ? count + 1 : 1;
    // Equal labels are neighbours after the sort, so `count` is the length of the run so far. The
    // strict comparison keeps the smallest of a tie: 5, 2, 5, 2 gives 2.
    if (count > bestCount) {
      best = labels[i];
      bestCount = count;
    }
  }
  return best;
}

void LabelModeOfRow(const std::vector<Packet>& packets, int y, const double* totals, double* modes,
                    int count) {
  std::vector<int> votes;
  for (int x = 0; x < count; ++x) {
    modes[x] = 0;
    if (!(totals[x] > 0)) continue;
    votes.clear();
    for (const Packet& packet : packets) {
      // Truncated before the test for 0, so a label of 0.7 casts no vote.
      const int label = TruncateTo<int>(packet.label(y, x));
      if (label != 0) votes.push_back(label);
    }
    // Without any vote this is -1, which sets a pixel with weight but no label apart from the 0 of
    // one without weight.
    modes[x] = MostFrequent(votes);
  }
}

bool AllFinite(const Packet& packet) {
  return IsFinite(packet.weight) && IsFinite(packet.values[0]) && IsFinite(packet.values[1]) &&
         IsFinite(packet.label);
}

}  // namespace

Packet LeftOutWhereNotFinite(const Packet& packet) {
  if (AllFinite(packet)) return packet;
  // Copies of a cv::Mat share their pixels, so the planes are cloned before any is zeroed; the
  // input may wrap the host's read-only memory.
  Packet sound{packet.weight.clone(),
               {packet.values[0].clone(), packet.values[1].clone()},
               packet.label.clone()};
  for (int y = 0; y < sound.weight.rows; ++y) {
    float* planes[] = {sound.weight[y], sound.values[0][y], sound.values[1][y], sound.label[y]};
    for (int x = 0; x < sound.weight.cols; ++x) {
      if (std::all_of(std::begin(planes), std::end(planes),
                      [x](const float* plane) { return std::isfinite(plane[x]); })) {
        continue;
      }
      for (float* plane : planes) plane[x] = 0;
    }
  }
  return sound;
}

// Row by row, so that the sums stay in the cache while the packets stream past.
void SumAndAverage(const std::vector<Packet>& packets, PacketResult& result) {
  const int cols = result.weight.cols;
  for (int y = 0; y < result.weight.rows; ++y) {
    double* totals = result.weight[y];
    std::fill_n(totals, cols, 0.0);
    for (const Packet& packet : packets) AddWeights(packet.weight[y], totals, cols);
    for (std::size_t plane = 0; plane < result.values.size(); ++plane) {
      double* sums = result.values[plane][y];
      std::fill_n(sums, cols, 0.0);
      for (const Packet& packet : packets) {
        AddProducts(packet.weight[y], packet.values[plane][y], sums, cols);
      }
      DivideByTotals(totals, sums, cols);
    }
  }
}

void labelModeParallel(const std::vector<Packet>& packets, const cv::Mat1d& totalWeight,
                       cv::Mat1d labels) {
  if (packets.empty()) {
    std::cerr << "Error: Input vector should contain exactly 10 non-empty Mats.\n";
  }
  // Each row is written by one strip alone and has its own votes, so the strips need no lock.
  cv::parallel_for_(cv::Range(0, labels.rows), [&](const cv::Range& rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      LabelModeOfRow(packets, y, totalWeight[y], labels[y], labels.cols);
    }
  });
}

void LastLabel(const std::vector<Packet>& packets, cv::Mat1d labels) {
  for (int y = 0; y < labels.rows; ++y) {
    std::fill_n(labels[y], labels.cols, 0.0);
    for (const Packet& packet : packets) OverwriteLabels(packet.label[y], labels[y], labels.cols);
  }
}

}  // namespace qef::slx
