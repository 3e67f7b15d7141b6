// The two variants that turn planes into 8-bit maps.
#pragma once

#include <opencv2/core.hpp>

#include "qef/slx.h"
#include "slx/maps/hostplanes.h"
#include "slx/numeric/planes.h"
#include "slx/specklefilter/slxspecklefilter.h"

namespace qef::slx {

inline constexpr SLXParam kDefaultParam{.scale = 3.0,
                                        .gamma = 0.3,
                                        .videoExp = 0.25,
                                        .blurSigma = 0.8,
                                        .alpha = 0.6,
                                        .velUpper = 1.0,
                                        .velLower = 0.0,
                                        .boxPasses = 1,
                                        .reserved1 = 0,
                                        .sigmaMax = 5.0,
                                        .sigmaStep = 0.1,
                                        .boxSize = 10,
                                        .reserved2 = 0};

struct MapRequest {
  HostPlanes planes;
  cv::Size size;

  // The plane's region, resampled to the map's size.
  cv::Mat1d Upsampled(const cv::Mat1d& plane) const;
};

struct GreyMap {
  cv::Mat1b pixels;
  Limits limits;  // in the plane's units
};

class SLXImgProcess {
 public:
  explicit SLXImgProcess(const Tovrand* source);
  virtual ~SLXImgProcess() = default;

  void SetParam(const SLXParam& param) { m_param = param; }

  virtual GreyMap ProcessDensity(const MapRequest& request) = 0;
  virtual GreyMap ProcessSignedMap(const MapRequest& request) = 0;
  virtual GreyMap ProcessVelocity(const MapRequest& request) = 0;

 protected:
  cv::Mat1d Blur(const cv::Mat1d& image) const;
  cv::Mat1d Vesselness(const cv::Mat1d& image) const;
  // The image blurred, and attenuated where it is not tube-like.
  cv::Mat1d WeightByVesselness(const cv::Mat1d& image) const;
  // The speeds blurred, attenuated where the density is not tube-like, and stretched back.
  cv::Mat1d WeightByDensity(const cv::Mat1d& speeds, const MapRequest& request) const;
  // Loads the filter's schedules, and refuses presets that would filter a map of `map`'s size for
  // too long, before any work.
  void PrepareDespeckle(SLXSpeckleFilter& filter, cv::Size map) const;
  // After PrepareDespeckle. The result is on a scale of 0 .. 255, and its background stays 0.
  cv::Mat1d Despeckle(const cv::Mat1d& blurred, SLXSpeckleFilter& filter) const;
  // The fields that the maps read, each refused where it is not a finite number.
  double Gamma() const;
  double VideoExp() const;
  Limits VelocityWindow() const;
  static GreyMap VelocityMap(cv::Mat1d speeds, double topSpeed, Limits window);

  SLXParam m_param = kDefaultParam;
  SLXSpeckleFilter m_denFilter;
  SLXSpeckleFilter m_velFilter;
};

// Scales each map to its own region, and always weights by vesselness.
class SLXImgProcessDorbelVer2 final : public SLXImgProcess {
 public:
  using SLXImgProcess::SLXImgProcess;

  GreyMap ProcessDensity(const MapRequest& request) override;
  GreyMap ProcessSignedMap(const MapRequest& request) override;
  GreyMap ProcessVelocity(const MapRequest& request) override;

 private:
  cv::Mat1d PositiveFlow(cv::Mat1d flow) const;
};

// Scales each map to the whole plane, and cleans it as its mode says. Hosts find the negative
// speeds of their plane set to 0 after its signed and velocity maps.
class SLXImgProcessVer3 final : public SLXImgProcess {
 public:
  SLXImgProcessVer3(const Tovrand* source, int mode) : SLXImgProcess(source), m_mode(mode) {}

  GreyMap ProcessDensity(const MapRequest& request) override;
  GreyMap ProcessSignedMap(const MapRequest& request) override;
  GreyMap ProcessVelocity(const MapRequest& request) override;

 private:
  static constexpr int kVesselnessMode = 0;
  static constexpr int kSpeckleMode = 1;

  void PrepareMode(SLXSpeckleFilter& filter, const MapRequest& request) const;
  cv::Mat1d CleanDensity(const MapRequest& request, double exponent);

  int m_mode;
};

}  // namespace qef::slx
