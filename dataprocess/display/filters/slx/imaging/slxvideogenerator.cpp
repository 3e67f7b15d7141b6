/*
 * Renders one grey video frame at a time from dots that the constructor places once for each
 * frame. Dots are stamped as single-pixel impulses into a reused buffer, spread to discs and
 * scaled against the density's peak. They are then laid over the density or shown alone, and cut
 * to a range. Stamping must list each pixel it touches, since the spreading visits only those.
 */
#include "slx/imaging/slxvideogenerator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "common/saturate.h"
#include "slx/numeric/planes.h"

namespace qef::slx {
namespace {

constexpr int kTailLength = 20;  // frames

// By age in frames; they add up to 1.
std::array<double, kTailLength> TailWeights() {
  constexpr double kFading = 1.2;
  std::array<double, kTailLength> weights{};
  for (int age = 0; age < kTailLength; ++age) {
    // Before scaling, age 0 weighs 1 and age 19 weighs 0, so the oldest of the 20 frames adds
    // nothing.
    weights[age] = std::pow((kTailLength - 1 - age) / (kTailLength - 1.0), kFading);
  }
  const double sum = std::accumulate(weights.begin(), weights.end(), 0.0);
  for (double& weight : weights) weight /= sum;
  return weights;
}

// A frame without any dot must not be scaled.
double OneIfAbsent(double magnitude) { return magnitude < 1e-14 ? 1 : magnitude; }

}  // namespace

// The size is clamped because Disc has tables for radii 1 to 3 only.
SLXVideoGenerator::SLXVideoGenerator(const SLXVideoParams& params, const Tracks& tracks,
                                     const TrackGeometry& geometry, const cv::Mat1d& signedDensity)
    : m_videoMode(TruncateTo<int>(params.videoMode)),
      m_gain(params.gain),
      m_disc(Disc(std::clamp(TruncateTo<int>(params.particleSize), 1, 3))),
      m_image(signedDensity),
      m_frame(signedDensity.size()) {
  m_dots.reserve(tracks.size());
  for (const auto& points : tracks) m_dots.push_back(PlaceDots(points, geometry, Size()));
  const Limits density = Extremes(m_image);
  m_peak = density.LargerMagnitude();
  m_range = WeakerSense(density);
}

cv::Mat1b SLXVideoGenerator::RenderFrame(int frame) {
  m_frame = 0.0;
  m_stamped.clear();
  if (m_videoMode == kTailOverDensity || m_videoMode == kLoopingTailAlone) {
    StampTail(frame);
  } else {
    Stamp(frame, 1);
  }
  SpreadToDiscs(m_frame, m_stamped, m_disc);

  const Limits dots = Extremes(m_frame);
  const double gain = m_gain * m_peak / OneIfAbsent(dots.LargerMagnitude());
  if (m_videoMode == kLoopingTailAlone) {
    m_frame *= gain;
    // The range can only shrink and is kept, so these greys depend on the frames rendered before.
    m_range = std::min(m_range, gain * OneIfAbsent(WeakerSense(dots)));
  } else {
    cv::scaleAdd(m_frame, gain, m_image, m_frame);
  }
  return VideoGreys(m_frame, m_range);
}

void SLXVideoGenerator::Stamp(int frame, double weight) {
  StampDots(m_frame, m_dots[frame], weight);
  for (const Dot& dot : m_dots[frame]) m_stamped.push_back(dot.pixel);
}

void SLXVideoGenerator::StampTail(int frame) {
  const std::array<double, kTailLength> weights = TailWeights();
  // Frame 2 draws on 2, 1, 0 and then, when looping, on the last frame backwards; otherwise frame
  // 0 takes all the remaining weights.
  const int beforeFirst = m_videoMode == kLoopingTailAlone ? FrameCount() - 1 : 0;
  for (const double weight : weights) {
    Stamp(frame, weight);
    frame = frame > 0 ? frame - 1 : beforeFirst;
  }
}

}  // namespace qef::slx
