/*
 * Does the per-pixel arithmetic of the contrast enhancement on packed images, which are walked as
 * flat spans. A histogram of the diffused frame gives three greys, from which a table of 256
 * weights is built and applied to the source. The edge and mask planes are normalised before their
 * landmarks are taken, and those landmarks decide which weighted values are dimmed and whether
 * ridges are added.
 */
#include "tissue/edge/contraststeps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "common/histogram.h"
#include "common/hotkernel.h"
#include "common/saturate.h"

namespace qef {
namespace {

constexpr int kDiffusionPasses = 4;
constexpr float kDiffusionStep = 0.15f;
constexpr double kEdgeGreys = 20;  // the difference at which the conductance is 1 / e
constexpr double kLowShare = 0.025;
constexpr double kMidShare = 0.6;
constexpr double kHighShare = 0.99;
constexpr double kTopShare = 0.05;

template <typename T>
std::span<T> Elements(cv::Mat_<T> image) {
  return {image.template ptr<T>(), image.total()};
}

// `flux` is indexed by a difference of greys.
void DiffuseRow(const std::uint8_t* row, std::ptrdiff_t width, const double* flux,
                std::uint8_t* out) {
  // `flux` points at the entry for difference 0, so toCentre[n] is the flux for n - row[x]. With a
  // centre of 100 and four neighbours of 120, each gives 20 / e = 7.36, and 100 + 0.15 * 29.4
  // truncates to 104. Neighbours of 200 give next to nothing, and the centre stays 100. The rows
  // above and below are reached by `width`, so the image must be packed.
  for (std::ptrdiff_t x = 1; x < width - 1; ++x) {
    const double* toCentre = flux - row[x];
    const double inflow = toCentre[row[x + width]] + toCentre[row[x - width]] +
                          toCentre[row[x - 1]] + toCentre[row[x + 1]];
    out[x] = static_cast<std::uint8_t>(inflow * kDiffusionStep + row[x]);  // between its neighbours
  }
}

// The first bin up to which the histogram holds that share of the total.
int BinAt(const GreyHistogram& counts, std::size_t total, double share) {
  // For 1000 pixels and a share of 0.025, 25 are missing; bins of 10, 10 and 10 leave 15, 5 and
  // -5, so the answer is bin 2. A share that truncates to 0 gives bin 0.
  int missing = TruncateTo<int>(static_cast<double>(total) * share);
  int bin = 0;
  while (bin < 255 && (missing -= counts[bin]) > 0) ++bin;
  return bin;
}

// A logistic curve that has the given odds at `from`, and their inverse at `to`.
struct Sigmoid {
  // Equal ends would make the width 0 and the exponent a division by it, hence the 1.
  Sigmoid(double from, double to, double oddsAtEdge)
      : centre((from + to) * 0.5),
        width(from == to ? 1 : (from - to) * 0.5 / std::log(oddsAtEdge)) {}

  double operator()(double height, double x) const {
    return height / (std::exp((centre - x) / width) + 1);
  }

  double centre;
  double width;
};

template <typename T>
void Normalize(cv::Mat_<T> plane) {
  constexpr double kHighestMinimum = 1e6;
  if (plane.empty()) return;
  double lowest = 0;
  double highest = 0;
  cv::minMaxIdx(plane, &lowest, &highest);
  // The span is computed in the plane's own type. Values from -4 to -2 count 0 as the highest, so
  // they become 0 to 0.5.
  const auto minimum = static_cast<T>(std::min(lowest, kHighestMinimum));
  const T span = static_cast<T>(std::max(highest, 0.0)) - minimum;
  // A constant plane that is not negative has no span and keeps its values, which may then lie
  // outside 0 .. 1.
  if (!(span > 0)) return;
  for (T& value : Elements(plane)) value = (value - minimum) / span;
}

QEF_HOT_KERNEL void Boost(const double* mask, double top, double boost, float* weighted,
                          std::size_t count) noexcept {
  for (std::size_t i = 0; i < count; ++i) {
    // A mask value of 0.5 with a boost of 2 adds 5 * 2 * 5 = 50. In a normalised mask nothing
    // exceeds a `top` of 1, so that landmark turns the boost off, while 0 lets every positive
    // value through.
    const double ridge = mask[i] * 10;
    weighted[i] = static_cast<float>((mask[i] > top ? ridge * boost * ridge : 0) + weighted[i]);
  }
}

}  // namespace

void Diffuse(const cv::Mat1b& src, cv::Mat1b& before, cv::Mat1b diffused) {
  std::array<double, 511> flux{};
  for (int difference = -255; difference <= 255; ++difference) {
    flux[difference + 255] =
        difference * std::exp(difference * difference / -(kEdgeGreys * kEdgeGreys));
  }
  // `diffused` must already have the size of `src`, or copyTo would give this local header new
  // memory and the caller would see no result.
  src.copyTo(diffused);
  for (int pass = 0; pass < kDiffusionPasses; ++pass) {
    // Each pass reads a copy, so that no pixel sees a neighbour already changed in the same pass.
    diffused.copyTo(before);
    for (int y = 1; y < src.rows - 1; ++y) DiffuseRow(before[y], src.cols, &flux[255], diffused[y]);
  }
}

GreyLandmarks Sync1Stats(const cv::Mat1b& diffused) {
  const GreyHistogram counts = CountGreys(diffused);
  const auto greyAt = [&](double share) { return BinAt(counts, diffused.total(), share); };
  return {greyAt(kLowShare), greyAt(kMidShare), greyAt(kHighShare)};
}

std::array<float, 256> GreyWeights(GreyLandmarks greys, double darkWeight, double brightGain) {
  // Odds of 1 to 99: the sigmoid is at 0.01 of its height at the first landmark and at 0.99 at the
  // second.
  constexpr double kOnePercent = 0.010101010101010166;
  const Sigmoid lower(greys.low, greys.mid, kOnePercent);
  const Sigmoid upper(greys.mid, greys.high, kOnePercent);
  const auto headroom = [&](double grey) { return brightGain / (std::pow(grey / 100, 3) + 2); };
  // Zero when the high grey is 255. With a gain of 10 and a high grey of 100 it is 10 / 3 - 10 /
  // 18.58, or about 2.8.
  const double rise = headroom(greys.high) - headroom(255);

  std::array<float, 256> weights{};
  for (int grey = 0; grey < 256; ++grey) {
    // With a dark weight of 0.4 the lower curve runs from 0.604 at the low grey to 0.996 at the
    // middle one. The upper branch starts from that same 0.996, so the two meet but for about a
    // hundredth of the rise.
    weights[grey] = static_cast<float>(
        grey <= greys.mid ? lower(darkWeight, grey) + (1 - darkWeight)
                          : upper(rise, grey) + (darkWeight * 0.99 + (1 - darkWeight)));
  }
  return weights;
}

void WeighByGrey(const cv::Mat1b& diffused, const cv::Mat1b& src,
                 const std::array<float, 256>& weights, cv::Mat1f out) {
  // The weight is looked up by the diffused grey but multiplies the source pixel, so fine detail
  // survives.
  std::ranges::transform(Elements(diffused), Elements(src), Elements(out).data(),
                         [&](std::uint8_t around, float grey) { return weights[around] * grey; });
}

void Normalization32f(cv::Mat1f plane) { Normalize(plane); }

void Normalization64f(cv::Mat1d plane) { Normalize(plane); }

EdgeLandmarks Sync2_32f(const cv::Mat1f& edge) {
  GreyHistogram counts{};
  // The mask keeps the index within the table for a plane that normalising left outside 0 .. 1.
  for (const float value : Elements(edge)) ++counts[TruncateTo<int>(value * 255) & 255];
  const auto mode = static_cast<int>(std::ranges::max_element(counts) - counts.begin());
  // Integer division: only bin 255 gives 1, and every other bin gives 0.
  return {mode / 255, BinAt(counts, edge.total(), kLowShare) / 255, 0};
}

int Sync2_64f(const cv::Mat1d& mask) {
  const auto full =
      std::ranges::count_if(Elements(mask), [](double value) { return value * 255 >= 255; });
  // Of 1000 pixels 50 must be full. Below 20 pixels the needed count truncates to 0, and the
  // answer is 1 whatever the mask holds.
  return full >= TruncateTo<int>(static_cast<double>(mask.total()) * kTopShare) ? 1 : 0;
}

void DimDarkEnd(const cv::Mat1f& edge, EdgeLandmarks edges, double strength, cv::Mat1f weighted) {
  constexpr double kFortyPercent = 0.6666666666666667;
  const Sigmoid sigmoid(edges.low, edges.mode, kFortyPercent);
  const float* edgeValue = Elements(edge).data();
  for (float& value : Elements(weighted)) {
    // A mode of 1 selects the weighted values below 1, a mode of 0 only negative ones. With low 0,
    // mode 1 and strength 0.5, the factor is 0.7 at an edge value of 0 and 0.8 at 1.
    if (value < static_cast<float>(edges.mode)) {
      value = static_cast<float>((sigmoid(strength, *edgeValue) + (1 - strength)) * value);
    }
    // Advances for skipped pixels too, to stay in step with `weighted`.
    ++edgeValue;
  }
}

void BoostRidges(const cv::Mat1d& mask, int top, double boost, cv::Mat1f weighted) {
  Boost(Elements(mask).data(), top, boost, Elements(weighted).data(), mask.total());
}

void TruncateToFrame(const cv::Mat1f& weighted, cv::Mat1b dst) {
  std::ranges::transform(Elements(weighted), dst.data,
                         [](float value) { return TruncateToGrey(value); });
}

}  // namespace qef
