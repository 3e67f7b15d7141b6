/*
 * Paints each slice of the sweep as nested ellipses of echo amplitude, then turns it into
 * displayed speckle. The slice number decides everything that varies: the heart's phase, the
 * section through it, the fetal displacement and the seed. A slice can therefore be made alone and
 * equals the one in a sweep with the same options. Painting runs from the outside in, because each
 * ellipse overwrites what lies below it.
 */
#include "phantoms/heart.h"

#include <cmath>
#include <numbers>

#include <opencv2/imgproc.hpp>

#include "phantoms/bmode.h"

namespace qef::phantom {
namespace {

// Echo amplitudes; 1 is mid-grey.
constexpr double kFluid = 0.02;
constexpr double kTissue = 0.5;
constexpr double kMuscle = 3;
constexpr double kBone = 20;

constexpr int kRibs = 14;
constexpr double kContraction = 0.15;  // of a chamber's radius, either way

// Draws ellipses in units of the slice's width and height, measured from the chest's centre.
struct Canvas {
  cv::Mat1f amplitude;
  cv::Point displacement;

  // Coordinates carry four fraction bits, sixteenths of a pixel, so that small changes of radius
  // still show. The displacement is in whole pixels and is scaled to match.
  void Ellipse(cv::Point2d centre, cv::Size2d radii, double echo) {
    constexpr int kFractionBits = 4;
    const double width = amplitude.cols << kFractionBits;
    const double height = amplitude.rows << kFractionBits;
    const cv::Point at = cv::Point2d((0.5 + centre.x) * width, (0.5 + centre.y) * height);
    cv::ellipse(amplitude, at + displacement * (1 << kFractionBits),
                cv::Size2d(radii.width * width, radii.height * height), 0, 0, 360, echo, cv::FILLED,
                cv::LINE_8, kFractionBits);
  }
};

}  // namespace

double HeartPhase(const HeartSweepOptions& options, int slice) {
  // At 25 slices a second and 140 beats a minute a cycle lasts about 10.7 slices; slice 6 gives
  // 0.56.
  return std::fmod(slice / options.frameRate * options.bpm / 60, 1.0);
}

cv::Mat1b HeartSlice(const HeartSweepOptions& options, int slice) {
  constexpr double kTurn = 2 * std::numbers::pi;
  Canvas canvas{cv::Mat1f(options.size, static_cast<float>(options.inFluid ? kFluid : kTissue)),
                options.displacement(slice)};
  canvas.Ellipse({0, 0}, {0.42, 0.44}, kTissue);
  for (int rib = 0; rib < kRibs; ++rib) {
    const double angle = kTurn * rib / kRibs;
    canvas.Ellipse({0.37 * std::cos(angle), 0.38 * std::sin(angle)}, {0.03, 0.035}, kBone);
  }

  // Runs from -0.8 to just under 0.8 for slices 0 .. count - 1, which keeps the root below real.
  // `section` is 0.6 at the first slice and 1 in the middle.
  const double offCentre = 1.6 * (static_cast<double>(slice) / options.count - 0.5);
  const double section = std::sqrt(1 - offCentre * offCentre);
  const double filling = 1 + kContraction * std::cos(kTurn * HeartPhase(options, slice));
  canvas.Ellipse({0, 0}, cv::Size2d(0.26, 0.27) * section, kMuscle);
  for (const double side : {-0.11, 0.11}) {
    // Only the chambers beat; the muscle's outline ignores `filling`. At their fullest the
    // half-width is 0.085 * 1.15 = 0.098, less than the offset of 0.11, which leaves a wall
    // between them.
    canvas.Ellipse({side * section, 0}, cv::Size2d(0.085, 0.17) * (section * filling), kFluid);
  }
  return LogCompress(SpeckleEnvelope(canvas.amplitude, slice + 1));
}

HeartSweep::HeartSweep(const HeartSweepOptions& options) {
  for (int slice = 0; slice < options.count; ++slice) {
    // The pointers survive growth of `m_slices`, since reallocation moves the Mat headers and not
    // the pixels they refer to.
    m_pointers.push_back(m_slices.emplace_back(HeartSlice(options, slice)).data);
  }
}

}  // namespace qef::phantom
