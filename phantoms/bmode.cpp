/*
 * Synthesises ultrasound-like images with a known content. An amplitude map scales white noise,
 * which is blurred to the speckle grain in two independent parts; their magnitude is the envelope,
 * and a logarithm turns that into greys. The noise comes from a seeded generator, so the same
 * arguments repeat the same image.
 */
#include "phantoms/bmode.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace qef::phantom {
namespace {

constexpr double kDynamicRangeDb = 60;
constexpr double kMidGrey = 128;

double Amplitude(double decibels) { return std::pow(10.0, decibels / 20); }

// Taps of unit energy, so that filtering white noise keeps its power.
cv::Mat SpreadTaps(double sigma) {
  // Reaches three sigma to each side: a sigma of 1.5 gives 5 taps a side and 11 in all.
  const cv::Mat taps = cv::getGaussianKernel(2 * cvCeil(3 * sigma) + 1, sigma, CV_32F);
  return taps / cv::norm(taps);
}

// The in-phase or the quadrature part of the echo, with half of its power.
cv::Mat1f EchoComponent(const cv::Mat1f& amplitude, cv::Size2d grain, cv::RNG& random) {
  cv::Mat1f scatterers(amplitude.size());
  // The deviation is the root of one half, so each part has half the power and both together have
  // the squared amplitude.
  random.fill(scatterers, cv::RNG::NORMAL, 0, std::sqrt(0.5));
  cv::Mat1f echo;
  cv::sepFilter2D(scatterers.mul(amplitude), echo, CV_32F, SpreadTaps(grain.width),
                  SpreadTaps(grain.height));
  return echo;
}

cv::Rect SquareInside(cv::Point centre, int radius) {
  // With radius 10 the half side is 6 and the corners lie about 8.5 from the centre, inside the
  // circle. The minimum of 1 keeps the square from being empty.
  const int half = std::max(1, radius * 6 / 10);
  return {centre.x - half, centre.y - half, 2 * half, 2 * half};
}

}  // namespace

cv::Mat1f SpeckleEnvelope(const cv::Mat1f& amplitude, std::uint64_t seed, cv::Size2d grain) {
  cv::RNG random(seed);
  // Both parts draw from one generator in turn; two generators with the same seed would make them
  // identical.
  const cv::Mat1f inPhase = EchoComponent(amplitude, grain, random);
  const cv::Mat1f quadrature = EchoComponent(amplitude, grain, random);
  cv::Mat1f envelope;
  cv::magnitude(inPhase, quadrature, envelope);
  return envelope;
}

cv::Mat1b LogCompress(const cv::Mat1f& envelope) {
  constexpr double kBelowBlack = 1e-6;
  // Spreads 60 dB over 255 greys, 4.25 a decibel. Amplitude 1 becomes 128 and amplitude 10, which
  // is 20 dB more, becomes 213; the conversion saturates at 0 and 255.
  const double greysPerNeper = 20 / std::log(10.0) * 255 / kDynamicRangeDb;
  cv::Mat1f nepers;
  // The floor keeps the logarithm of 0 finite. It lies at -120 dB, which is far below black
  // anyway.
  cv::log(cv::max(envelope, kBelowBlack), nepers);
  cv::Mat1b image;
  nepers.convertTo(image, CV_8U, greysPerNeper, kMidGrey);
  return image;
}

cv::Mat1b UniformSpeckle(cv::Size size, std::uint64_t seed) {
  return LogCompress(SpeckleEnvelope(cv::Mat1f(size, 1.0f), seed));
}

cv::Mat1b AttenuatedSpeckle(cv::Size size, double attenuationDb, std::uint64_t seed) {
  cv::Mat1f amplitude(size);
  for (int x = 0; x < size.width; ++x) {
    amplitude.col(x) = Amplitude(attenuationDb * (0.5 - static_cast<double>(x) / size.width));
  }
  // Attenuation runs along x here, so the grain is turned by swapping its sides.
  return LogCompress(SpeckleEnvelope(amplitude, seed, {kSpeckleGrain.height, kSpeckleGrain.width}));
}

BModeScene MakeBModeScene(const BModeOptions& options) {
  const auto [width, height] = options.size;
  // For 240 x 100 the radius is 20 and the centres are at 48, 96 and 144, so the circles stay
  // apart and end before the edge at 192.
  const int radius = std::min(width / 12, height / 5);
  const cv::Point cystCentre(width * 2 / 10, height / 2);
  const cv::Point backgroundCentre(width * 4 / 10, height / 2);
  const cv::Point lesionCentre(width * 6 / 10, height / 2);

  BModeScene scene;
  scene.cyst = SquareInside(cystCentre, radius);
  scene.background = SquareInside(backgroundCentre, radius);
  scene.lesion = SquareInside(lesionCentre, radius);
  scene.edgeColumn = width * 8 / 10;

  cv::Mat1f amplitude(options.size, 1.0f);
  cv::circle(amplitude, cystCentre, radius, Amplitude(BModeScene::kCystDb), cv::FILLED);
  cv::circle(amplitude, lesionCentre, radius, Amplitude(BModeScene::kLesionDb), cv::FILLED);
  amplitude.colRange(scene.edgeColumn, width).setTo(Amplitude(BModeScene::kEdgeDb));
  for (int y = 0; y < height; ++y) {
    // Scales the finished map, so the contrast between neighbours in a row is the same at every
    // depth. For 20 dB the gain falls from +10 at the top to nearly -10.
    amplitude.row(y) *= Amplitude(options.attenuationDb * (0.5 - static_cast<double>(y) / height));
  }

  scene.envelope = SpeckleEnvelope(amplitude, options.seed);
  scene.image = LogCompress(scene.envelope);
  // The same map without speckle, attenuation included.
  scene.truth = LogCompress(amplitude);
  return scene;
}

}  // namespace qef::phantom
