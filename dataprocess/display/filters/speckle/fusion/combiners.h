// The pixel work of spatial compounding. All images of a call have one size unless noted.
#pragma once

#include <span>

#include <opencv2/core.hpp>

namespace qef {

// A grey becomes offset + grey above the knee, and offset + grey * gain up to it, within 0 .. 255.
// The defaults change nothing.
struct BrightnessCompensation {
  float offset = 0;
  float knee = 0;
  float gain = 1;

  bool operator==(const BrightnessCompensation&) const = default;
};

struct SubFrame {
  cv::Mat1b pixels;
  BrightnessCompensation brightness;
};

// A sub-frame on its way into the compound.
struct WeightedSubFrame {
  int index = 0;
  SubFrame frame;
  cv::Mat1f weights;
  bool unsteered = false;
};

// The frame as floats, compensated.
void CompensateBrightness(const SubFrame& frame, cv::Mat1f& converted);

// Replaces the frames' shares in the weighted sum. `held` keeps, by frame index, what the sum was
// last given: weighting those bytes again is faster than fetching a float image of the product.
void UpdateMean(std::span<const WeightedSubFrame> frames, std::span<SubFrame> held, cv::Mat1f sum);

// The largest weighted grey, and at least 0.
void TakeMaximum(std::span<const WeightedSubFrame> frames, cv::Mat1f maximum);

// A factor of the correlation. Every two are multiplied, and an unsteered one also with itself.
struct CorrelationTerm {
  cv::Mat1f image;
  bool unsteered = false;
};

void SumPairProducts(std::span<const CorrelationTerm> terms, cv::Mat1f sum);

// The root of the weighted frames' pair products over `weightSum`, which holds those of the
// weights.
void Correlate(std::span<const WeightedSubFrame> frames, const cv::Mat1f& weightSum,
               cv::Mat1f result);

struct SlotShare {
  cv::Mat1f reference;
  cv::Mat1f weights;
  float share;
};

// The mean of the references under weights * share. A pixel without any weight is 0.
void AverageSlots(std::span<const SlotShare> slots, cv::Mat1f average);

// Maps low .. high to 0 .. 255. `dst` may be narrower than `fused`.
void ApplyGreyWindow(const cv::Mat1f& fused, float low, float high, cv::Mat1b dst);

}  // namespace qef
