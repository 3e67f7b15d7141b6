/*
 * Draws the test scenes as flat maps of echo amplitude and turns them into images through
 * SpeckleEnvelope and then LogCompress. The seed drives that speckle and, separately, the noise on
 * the bolus curve. Shifting works on finished images and uses no random numbers.
 */
#include "phantoms/contrast.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "phantoms/bmode.h"

namespace qef::phantom {

EnhancingLesion MakeEnhancingLesion(cv::Size size, std::uint64_t seed) {
  constexpr float kMidGreyIntensity = 800;
  const cv::Point centre(size / 2);
  EnhancingLesion lesion;
  lesion.truth = cv::Mat1b::zeros(size);
  cv::ellipse(lesion.truth, centre, size / 4, 20, 0, 360, 255, cv::FILLED);

  cv::Mat1f amplitude(size, EnhancingLesion::kTissueIntensity);
  amplitude.setTo(EnhancingLesion::kLesionIntensity, lesion.truth);
  // The core is painted after `truth` has served as the mask, and into the amplitudes alone, so
  // `truth` still covers it.
  cv::circle(amplitude, centre, size.height / 12, EnhancingLesion::kTissueIntensity, cv::FILLED);
  lesion.intensity = SpeckleEnvelope(amplitude, seed);
  // An intensity of 800 becomes amplitude 1, the mid-grey. The lesion's 3000 lies about 11 dB
  // above that and the tissue's 100 about 18 dB below.
  lesion.grey = LogCompress(lesion.intensity / kMidGreyIntensity);
  cv::cvtColor(lesion.grey, lesion.rgba, cv::COLOR_GRAY2RGBA);
  return lesion;
}

cv::Mat1b Shifted(const cv::Mat1b& image, cv::Point2d shift) {
  cv::Mat1b shifted;
  cv::warpAffine(image, shifted, cv::Matx23d(1, 0, shift.x, 0, 1, shift.y), image.size(),
                 cv::INTER_LANCZOS4, cv::BORDER_REFLECT);
  return shifted;
}

cv::Mat1b VesselInSpeckle(cv::Size size, int vesselWidth, std::uint64_t seed) {
  cv::Mat1f amplitude(size, 0.2f);
  amplitude(cv::Rect((size.width - vesselWidth) / 2, 0, vesselWidth, size.height)).setTo(20);
  return LogCompress(SpeckleEnvelope(amplitude, seed));
}

Bolus MakeBolus(double noise, std::uint64_t seed) {
  constexpr int kSamples = 900;
  constexpr double kRateHz = 10;
  constexpr double kShape = 2;
  cv::RNG random(seed);
  Bolus bolus;
  for (int i = 0; i < kSamples; ++i) {
    const double time = i / kRateHz;
    const double phase = std::max(time - Bolus::kArrivalSeconds, 0.0) /
                         (Bolus::kPeakSeconds - Bolus::kArrivalSeconds);
    // The base of the power peaks at 1 where the phase is 1, so the curve tops out at 55 at 25 s.
    // At 40 s the phase is 2, the uptake 0.54 and the intensity about 32, before noise.
    const double uptake = std::pow(phase * std::exp(1 - phase), kShape);
    bolus.times.push_back(time);
    bolus.intensities.push_back(Bolus::kBaseline + Bolus::kHeight * uptake +
                                random.gaussian(noise));
  }
  return bolus;
}

}  // namespace qef::phantom
