// Synthetic B-mode images. The same seed gives the same image.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

namespace qef::phantom {

// The standard deviations of the point-spread function, in pixels along x and y.
inline const cv::Size2d kSpeckleGrain{2.0, 1.0};

// The envelope of fully developed speckle: random scatterers of the given echo amplitudes, summed
// coherently under a Gaussian point-spread function. Its root mean square is the amplitude.
cv::Mat1f SpeckleEnvelope(const cv::Mat1f& amplitude, std::uint64_t seed,
                          cv::Size2d grain = kSpeckleGrain);

// Shows an envelope over 60 dB, with an amplitude of 1 at mid-grey.
cv::Mat1b LogCompress(const cv::Mat1f& envelope);

// Displayed speckle of an even tissue.
cv::Mat1b UniformSpeckle(cv::Size size, std::uint64_t seed);

// Even tissue whose depth runs along the rows, so that it fades by `attenuationDb` from the first
// column to the last.
cv::Mat1b AttenuatedSpeckle(cv::Size size, double attenuationDb, std::uint64_t seed);

struct BModeOptions {
  cv::Size size{1024, 512};
  std::uint64_t seed = 1;
  double attenuationDb = 12;  // from the top row to the bottom row
};

// Tissue with a dark cyst, a bright lesion and, on the right, a vertical edge to brighter tissue.
// Depth runs down the rows.
struct BModeScene {
  static constexpr double kCystDb = -20;
  static constexpr double kLesionDb = 12;
  static constexpr double kEdgeDb = 8;

  cv::Mat1b image;
  cv::Mat1f envelope;  // before log compression
  cv::Mat1b truth;     // the image without speckle

  // Regions that lie wholly inside their structure, all at the same depth.
  cv::Rect cyst;
  cv::Rect lesion;
  cv::Rect background;
  int edgeColumn = 0;  // the first of the brighter tissue
};

BModeScene MakeBModeScene(const BModeOptions& options = {});

}  // namespace qef::phantom
