/*
 * Holds the per-pixel arithmetic that fuses weighted sub-frames into one image: a running mean, a
 * maximum, a sum of pair products and a weighted average of slots, followed by a window that maps
 * the result to greys. The row kernels do the work and the functions below them choose rows and
 * buffers. Matrices passed by value are headers that share their pixels, so results land in memory
 * that the caller has already allocated at the right size.
 */
#include "speckle/fusion/combiners.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/hotkernel.h"
#include "common/saturate.h"

namespace qef {
namespace {

// Only greys up to the knee are multiplied, while the offset goes to all. With an offset of 5, a
// gain of 1.5 and a knee of 50, a grey of 40 becomes 65, and so does a grey of 60.
float Compensated(float grey, BrightnessCompensation brightness) {
  return ClampToGreyRange(brightness.offset +
                          (grey > brightness.knee ? grey : grey * brightness.gain));
}

QEF_HOT_KERNEL void CompensateRow(const std::uint8_t* pixels, BrightnessCompensation brightness,
                                  float* converted, int width) noexcept {
  for (int x = 0; x < width; ++x) converted[x] = Compensated(pixels[x], brightness);
}

QEF_HOT_KERNEL void ReplaceShareRow(const std::uint8_t* old, const std::uint8_t* fresh,
                                    const float* weights, float* sum, int width) noexcept {
  // The sum has to contain the old pixels' share at these same weights, or a remainder stays in
  // it. Going from 100 to 120 at a weight of 0.25 raises the sum by 5.
  for (int x = 0; x < width; ++x) sum[x] = sum[x] - old[x] * weights[x] + fresh[x] * weights[x];
}

QEF_HOT_KERNEL void ReplaceCompensatedShareRow(
    const std::uint8_t* old, BrightnessCompensation oldBrightness, const std::uint8_t* fresh,
    BrightnessCompensation brightness, const float* weights, float* sum, int width) noexcept {
  for (int x = 0; x < width; ++x) {
    sum[x] = sum[x] - Compensated(old[x], oldBrightness) * weights[x] +
             Compensated(fresh[x], brightness) * weights[x];
  }
}

QEF_HOT_KERNEL void WeightRow(const std::uint8_t* pixels, BrightnessCompensation brightness,
                              const float* weights, float* weighted, int width) noexcept {
  for (int x = 0; x < width; ++x) weighted[x] = Compensated(pixels[x], brightness) * weights[x];
}

QEF_HOT_KERNEL void AddProductRow(const float* a, const float* b, float* sum, int width) noexcept {
  for (int x = 0; x < width; ++x) sum[x] += a[x] * b[x];
}

QEF_HOT_KERNEL void AddSlotRow(const float* reference, const float* weights, float share,
                               float* sum, float* weightSum, int width) noexcept {
  for (int x = 0; x < width; ++x) {
    const float weight = weights[x] * share;
    sum[x] += reference[x] * weight;
    weightSum[x] += weight;
  }
}

QEF_HOT_KERNEL void NormaliseRow(const float* weightSum, float* sum, int width) noexcept {
  // Where nothing contributed, the result is black rather than a division by 0.
  for (int x = 0; x < width; ++x) sum[x] = weightSum[x] == 0 ? 0 : sum[x] / weightSum[x];
}

QEF_HOT_KERNEL void WindowRow(const float* fused, float low, float high, std::uint8_t* dst,
                              int width) noexcept {
  // The window must not be empty, since high - low is the divisor. From 20 to 220 the scale is
  // 1.275, and a value of 100 becomes 102. Values above high become 255; those below low turn
  // negative and are left to RoundToGrey.
  const float scale = 255 / (high - low);
  for (int x = 0; x < width; ++x) dst[x] = RoundToGrey((std::min(fused[x], high) - low) * scale);
}

void WeightLine(const WeightedSubFrame& frame, int y, cv::Mat1f line) {
  WeightRow(frame.frame.pixels[y], frame.frame.brightness, frame.weights[y], line[0], line.cols);
}

void ReplaceShare(const WeightedSubFrame& fresh, int y, SubFrame& held, cv::Mat1f& sum) {
  constexpr BrightnessCompensation kNone;
  const SubFrame& frame = fresh.frame;
  // The shorter kernel leaves compensation out, so both the share taken away and the one added
  // must be without any.
  if (held.brightness == kNone && frame.brightness == kNone) {
    ReplaceShareRow(held.pixels[y], frame.pixels[y], fresh.weights[y], sum[y], sum.cols);
  } else {
    ReplaceCompensatedShareRow(held.pixels[y], held.brightness, frame.pixels[y], frame.brightness,
                               fresh.weights[y], sum[y], sum.cols);
  }
  // The held pixels may be overwritten only now, after their old share has left the sum. The next
  // update takes away what is stored here.
  std::copy_n(frame.pixels[y], sum.cols, held.pixels[y]);
}

}  // namespace

void CompensateBrightness(const SubFrame& frame, cv::Mat1f& converted) {
  converted.create(frame.pixels.size());
  for (int y = 0; y < converted.rows; ++y) {
    CompensateRow(frame.pixels[y], frame.brightness, converted[y], converted.cols);
  }
}

// Row by row through all frames, so that the sum passes through the cache once.
void UpdateMean(std::span<const WeightedSubFrame> frames, std::span<SubFrame> held, cv::Mat1f sum) {
  for (int y = 0; y < sum.rows; ++y) {
    for (const WeightedSubFrame& fresh : frames) ReplaceShare(fresh, y, held[fresh.index], sum);
  }
  // Every row above needs the brightness that the held pixels were added with, so it changes only
  // after the last row. For the same reason an index may occur only once among the frames.
  for (const WeightedSubFrame& fresh : frames)
    held[fresh.index].brightness = fresh.frame.brightness;
}

void TakeMaximum(std::span<const WeightedSubFrame> frames, cv::Mat1f maximum) {
  const cv::Mat1f weighted(1, maximum.cols);
  maximum = 0.0f;
  for (int y = 0; y < maximum.rows; ++y) {
    // This is a view of the row, so cv::max writes straight into the result.
    cv::Mat line = maximum.row(y);
    for (const WeightedSubFrame& frame : frames) {
      WeightLine(frame, y, weighted);
      cv::max(line, weighted, line);
    }
  }
}

void SumPairProducts(std::span<const CorrelationTerm> terms, cv::Mat1f sum) {
  sum = 0.0f;
  for (std::size_t i = 0; i < terms.size(); ++i) {
    // An unsteered term is also paired with itself. For a, b and c with only a unsteered, the sum
    // is a*a + a*b + a*c + b*c. Starting at i or later counts each pair once.
    for (const CorrelationTerm& other : terms.subspan(terms[i].unsteered ? i : i + 1)) {
      for (int y = 0; y < sum.rows; ++y)
        AddProductRow(terms[i].image[y], other.image[y], sum[y], sum.cols);
    }
  }
}

void Correlate(std::span<const WeightedSubFrame> frames, const cv::Mat1f& weightSum,
               cv::Mat1f result) {
  // One line per frame is enough, because each row is weighted, multiplied and normalised before
  // the next overwrites the lines.
  std::vector<CorrelationTerm> lines;
  for (const WeightedSubFrame& frame : frames)
    lines.push_back({cv::Mat1f(1, result.cols), frame.unsteered});
  for (int y = 0; y < result.rows; ++y) {
    for (std::size_t i = 0; i < frames.size(); ++i) WeightLine(frames[i], y, lines[i].image);
    SumPairProducts(lines, result.row(y));
    NormaliseRow(weightSum[y], result[y], result.cols);
  }
  // The root turns products of two greys back into greys. With all weights 1, an unsteered 100 and
  // a steered 50 give 100 * 100 + 100 * 50 = 15000; over a weight sum of 2 that is 7500, and the
  // root is 86.6.
  cv::sqrt(result, result);
}

void AverageSlots(std::span<const SlotShare> slots, cv::Mat1f average) {
  const int width = average.cols;
  std::vector<float> weightSum(width);
  for (int y = 0; y < average.rows; ++y) {
    std::fill_n(average[y], width, 0.0f);
    // The weights are summed afresh for each row, as the buffer holds only one.
    std::fill_n(weightSum.data(), width, 0.0f);
    for (const SlotShare& slot : slots) {
      AddSlotRow(slot.reference[y], slot.weights[y], slot.share, average[y], weightSum.data(),
                 width);
    }
    // Dividing by the summed weights means the shares need not add up to 1: references of 100 and
    // 200 with weights of 0.5 and 0.25 give 100 / 0.75 = 133.3.
    NormaliseRow(weightSum.data(), average[y], width);
  }
}

void ApplyGreyWindow(const cv::Mat1f& fused, float low, float high, cv::Mat1b dst) {
  for (int y = 0; y < dst.rows; ++y) WindowRow(fused[y], low, high, dst[y], dst.cols);
}

}  // namespace qef
