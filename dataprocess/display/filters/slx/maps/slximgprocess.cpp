/*
 * Turns the host's density, signed flow and speed planes into grey maps, each with the limits its
 * greys stand for. A map method crops the shown region, resizes it, compresses or normalises the
 * values, cleans them by blurring, vesselness or speckle filtering, and converts the result to
 * grey. Both variants build on the shared steps of the base class. Scales are mostly measured on
 * the planes themselves, so that a region can be judged against the whole.
 */
#include "slx/maps/slximgprocess.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "common/checks.h"
#include "slx/maps/mapkernels.h"
#include "slx/numeric/quantile.h"
#include "slx/numeric/resizebicubic.h"
#include "slx/numeric/vesselness.h"

namespace qef::slx {
namespace {

constexpr double kNoiseFloor = 0.1;  // densities below it are background to SLXImgProcessVer3

// The density at the map's size, without what lies below `floor`, raised to `exponent`.
cv::Mat1d CompressedDensity(const MapRequest& request, double floor, double exponent) {
  cv::Mat1d density = request.Upsampled(request.planes.Density());
  // Bicubic resizing can undershoot below 0, and a negative value raised to a fractional exponent
  // would be NaN.
  Floor(density, floor);
  Power(density, exponent);
  return density;
}

// Extremes before resizing and compression. Comparing the two lets a region keep the brightness it
// has within the whole plane.
struct DensityRanges {
  Limits plane;
  Limits region;
};

DensityRanges MeasureDensity(const HostPlanes& planes) {
  const cv::Mat1d density = planes.Density();
  const Limits whole = Extremes(density);
  // The region cannot leave the plane, so equal sizes mean the same rectangle and save a second
  // search.
  const bool showsAll = planes.Region().size() == density.size();
  return {whole, showsAll ? whole : Extremes(density(planes.Region()))};
}

// The greys on each side of a signed map whose region reaches `share` of the plane's density.
double SignedReach(double share, double exponent) {
  // A region that reaches a quarter of the plane's density, with exponent 0.5, gets 128 * 0.5 = 64
  // greys on each side.
  return kNoFlowGrey * std::pow(share, exponent);
}

}  // namespace

cv::Mat1d MapRequest::Upsampled(const cv::Mat1d& plane) const {
  return resizeBicubic(plane(planes.Region()), size);
}

// ---- The shared steps

SLXImgProcess::SLXImgProcess(const Tovrand* source)
    : m_denFilter(source, "den"), m_velFilter(source, "vel") {}

cv::Mat1d SLXImgProcess::Blur(const cv::Mat1d& image) const {
  // OpenCV cannot derive a kernel size from a sigma of 0. The clone lets callers change the result
  // without touching their input.
  if (InRange("blurSigma", m_param.blurSigma, 0, kMaxSigma) == 0) return image.clone();
  cv::Mat1d blurred;
  cv::GaussianBlur(image, blurred, {}, m_param.blurSigma);
  return blurred;
}

cv::Mat1d SLXImgProcess::Vesselness(const cv::Mat1d& image) const {
  return vesselnessJerman(image, m_param.sigmaMax, m_param.sigmaStep, 1.0);
}

cv::Mat1d SLXImgProcess::WeightByVesselness(const cv::Mat1d& image) const {
  const double alpha = Finite("alpha", m_param.alpha);
  cv::Mat1d weighted = Blur(image);
  // The vessels are looked for in the unblurred image, while the blurred one is attenuated.
  Attenuate(weighted, Vesselness(image), alpha);
  return weighted;
}

cv::Mat1d SLXImgProcess::WeightByDensity(const cv::Mat1d& speeds, const MapRequest& request) const {
  const double alpha = Finite("alpha", m_param.alpha);
  cv::Mat1d weighted = Blur(speeds);
  Attenuate(weighted, Vesselness(CompressedDensity(request, 0, Gamma())), alpha);
  // Attenuation lowers the speeds, so they are stretched back until their peak is that of the
  // input.
  Stretch(weighted, {0, Extremes(speeds).upper});
  return weighted;
}

// Must run before Despeckle, which relies on the loaded level. The map methods call it early so
// that the work is checked before the costly steps.
void SLXImgProcess::PrepareDespeckle(SLXSpeckleFilter& filter, cv::Size map) const {
  filter.LoadLevelParams(static_cast<float>(FiniteAsFloat("alpha", m_param.alpha)));
  filter.CheckWork(map);
}

cv::Mat1d SLXImgProcess::Despeckle(const cv::Mat1d& blurred, SLXSpeckleFilter& filter) const {
  cv::Mat1d filtered = filter.Filter(blurred);
  RestoreBackground(filtered, blurred);
  return filtered;
}

double SLXImgProcess::Gamma() const { return Finite("gamma", m_param.gamma); }

double SLXImgProcess::VideoExp() const { return Finite("videoExp", m_param.videoExp); }

Limits SLXImgProcess::VelocityWindow() const {
  return {Finite("velLower", m_param.velLower), Finite("velUpper", m_param.velUpper)};
}

// The window is in fractions of the top speed: 0.1 to 0.8 with a top speed of 50 gives limits of 5
// and 40.
GreyMap SLXImgProcess::VelocityMap(cv::Mat1d speeds, double topSpeed, Limits window) {
  return {WindowedToGrey(speeds, window), {topSpeed * window.lower, topSpeed * window.upper}};
}

// ---- SLXImgProcessDorbelVer2

GreyMap SLXImgProcessDorbelVer2::ProcessDensity(const MapRequest& request) {
  const double gamma = Gamma();
  const cv::Mat1d density = WeightByVesselness(CompressedDensity(request, 0, gamma));
  Floor(density, 0);
  const Limits range = Extremes(density);
  // Undoes the compression for the limits, with the inverse rounded to two decimals: gamma 0.3
  // gives 3.33.
  const double densityExponent = std::round(100 / gamma) / 100;
  return {StretchedToGrey(density, {0, 255}),
          {std::pow(range.lower, densityExponent), std::pow(range.upper, densityExponent)}};
}

GreyMap SLXImgProcessDorbelVer2::ProcessSignedMap(const MapRequest& request) {
  constexpr int kVesselnessPasses = 3;  // each sense of flow, and the density
  // Checked before any filtering starts.
  CheckVesselnessWork(request.size, m_param.sigmaMax, m_param.sigmaStep, kVesselnessPasses);
  const double videoExp = VideoExp();
  const DensityRanges ranges = MeasureDensity(request.planes);
  const cv::Mat1d flow = request.Upsampled(request.planes.Signed());
  // PositiveFlow consumes its argument, so the first call gets a clone and leaves the flow intact
  // for the negated one.
  const cv::Mat1d sense = PositiveFlow(flow.clone()) - PositiveFlow(-flow);
  const cv::Mat1d map = WeightByVesselness(CompressedDensity(request, 0, videoExp));
  ApplySign(map, sense);

  const double peak = ranges.plane.LargerMagnitude();
  const double reach = SignedReach(ranges.region.LargerMagnitude() / peak, videoExp);
  return {SignedToGrey(map, reach), {-peak, peak}};
}

GreyMap SLXImgProcessDorbelVer2::ProcessVelocity(const MapRequest& request) {
  const Limits window = VelocityWindow();
  cv::Mat1d speeds = request.Upsampled(request.planes.Speed());
  Floor(speeds, 0);
  // Measured on the resized region, so the limits follow what is shown; SLXImgProcessVer3 measures
  // the whole plane.
  const double topSpeed = TopSpeed(speeds);
  speeds /= topSpeed;
  Clamp(speeds, {0, window.upper});
  return VelocityMap(WeightByDensity(speeds, request), topSpeed, window);
}

// The positive part of `flow`, which it consumes: compressed, blurred and blended with its vessels.
cv::Mat1d SLXImgProcessDorbelVer2::PositiveFlow(cv::Mat1d flow) const {
  CompressPositivePart(flow, VideoExp());
  cv::Mat1d blurred = Blur(flow);
  // Here the vessels come from the blurred image, unlike in WeightByVesselness.
  Blend(blurred, Vesselness(blurred), Finite("alpha", m_param.alpha));
  return blurred;
}

// ---- SLXImgProcessVer3

GreyMap SLXImgProcessVer3::ProcessDensity(const MapRequest& request) {
  const double gamma = Gamma();
  PrepareMode(m_denFilter, request);
  const DensityRanges ranges = MeasureDensity(request.planes);
  // Places a density of the region on the plane's scale. For a plane of 0 to 100 and gamma 0.5, a
  // region that peaks at 25 ends at grey 127.5. A flat plane has no width to divide by.
  const auto greyOf = [&](double density) {
    if (ranges.plane.IsFlat()) return 0.0;
    return 255 * std::pow((density - ranges.plane.lower) / ranges.plane.Width(), gamma);
  };
  const Limits greys{greyOf(ranges.region.lower), greyOf(ranges.region.upper)};
  return {StretchedToGrey(CleanDensity(request, gamma), greys), ranges.plane};
}

GreyMap SLXImgProcessVer3::ProcessSignedMap(const MapRequest& request) {
  const double videoExp = VideoExp();
  PrepareMode(m_denFilter, request);
  const cv::Mat1d speeds = request.planes.Speed();
  const DensityRanges ranges = MeasureDensity(request.planes);
  // Negated: hosts' tables for this variant expect positive flow below 128.
  const cv::Mat1d sense = -request.Upsampled(request.planes.Signed());
  // Averaging before the sign is taken lets the neighbourhood decide a pixel's sense, so a stray
  // pixel does not flip it.
  BoxFilter(sense, m_param.boxPasses, m_param.boxSize);
  const cv::Mat1d map = CleanDensity(request, videoExp);
  ApplySign(map, sense);

  const double reach = SignedReach(ranges.region.upper / ranges.plane.upper, videoExp);
  // The speeds may share the host's pixels, so the top speed is read before the next line changes
  // those.
  const double topSpeed = TopSpeed(speeds);
  Floor(request.planes.HostSpeed(), 0);
  // Each sign keeps at least one grey, however faint the region is beside the plane.
  return {SignedToGrey(map, std::max(1.0, reach)), {-topSpeed, topSpeed}};
}

GreyMap SLXImgProcessVer3::ProcessVelocity(const MapRequest& request) {
  const Limits window = VelocityWindow();
  PrepareMode(m_velFilter, request);
  const cv::Mat1d speedPlane = request.planes.Speed();
  // The whole plane's top speed keeps the limits the same whichever region is shown.
  const double topSpeed = TopSpeed(speedPlane);
  cv::Mat1d speeds = request.Upsampled(speedPlane);
  Floor(speeds, 0);
  if (m_mode == kVesselnessMode) {
    speeds /= topSpeed;
    Clamp(speeds, {0, 1});
    speeds = WeightByDensity(speeds, request);
  } else if (m_mode == kSpeckleMode) {
    speeds = Blur(speeds);
    Clamp(speeds, {0, topSpeed});
    // The filter's output need not keep the input's range, hence the floor and the stretch to the
    // 0 to 1 scale that the window uses.
    speeds = Despeckle(speeds, m_velFilter);
    Floor(speeds, 0);
    Stretch(speeds, {0, 1});
  }
  // Done last, because the speeds read above may be the same pixels.
  Floor(request.planes.HostSpeed(), 0);
  return VelocityMap(speeds, topSpeed, window);
}

void SLXImgProcessVer3::PrepareMode(SLXSpeckleFilter& filter, const MapRequest& request) const {
  if (m_mode == kSpeckleMode) PrepareDespeckle(filter, request.size);
}

// The noise floor applies twice: to the raw densities, then to the compressed and filtered ones,
// where blurring may have left faint values around the vessels. A mode other than the two tested
// skips the filtering.
cv::Mat1d SLXImgProcessVer3::CleanDensity(const MapRequest& request, double exponent) {
  cv::Mat1d density = CompressedDensity(request, kNoiseFloor, exponent);
  if (m_mode == kVesselnessMode) density = WeightByVesselness(density);
  if (m_mode == kSpeckleMode) density = Despeckle(Blur(density), m_denFilter);
  Floor(density, kNoiseFloor);
  return density;
}

}  // namespace qef::slx
