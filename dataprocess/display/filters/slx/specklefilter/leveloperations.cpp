/*
 * Sharpens, darkens and textures single images by per-pixel formulas over slopes, Laplacians and
 * blurs. Sharpening turns the slope into an edge map, the map into weights, and then darkens
 * valleys by weight times Laplacian. The noise texture is computed apart from the image and added
 * in a second call, which needs a slope image as well. Matrices passed by value share their pixels
 * with the caller's, and that is how the results get back.
 */
#include "slx/specklefilter/leveloperations.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <opencv2/imgproc.hpp>

#include "common/saturate.h"
#include "slx/numeric/planes.h"

namespace qef::slx {
namespace {

// NaN gives 0 too.
float PositivePart(float value) { return value > 0 ? value : 0; }

// The four neighbours at `distance`, or at the border if that is nearer, less four times the pixel.
void Laplacian(const cv::Mat1f& image, int distance, cv::Mat1f& out) {
  // Keeps the buffer if the size already fits, so repeated passes allocate once. The output must
  // not be the image, whose rows are still read as neighbours.
  out.create(image.size());
  const int cols = image.cols;
  const int dx = std::min(distance, cols - 1);
  const int dy = std::min(distance, image.rows - 1);
  // The row with its end pixels repeated dx times on both sides, which spares the inner loop any
  // border test. A row 10 20 30 with dx 1 becomes 10 10 20 30 30, so its first pixel has 10 on the
  // left and 20 on the right.
  std::vector<float> padded(cols + 2 * dx);
  for (int y = 0; y < image.rows; ++y) {
    const float* above = image[std::max(y - dy, 0)];
    const float* row = image[y];
    const float* below = image[std::min(y + dy, image.rows - 1)];
    std::fill_n(padded.begin(), dx, row[0]);
    std::fill_n(std::copy_n(row, cols, padded.begin() + dx), dx, row[cols - 1]);
    const float* left = padded.data();
    const float* right = left + 2 * dx;
    float* result = out[y];
    for (int x = 0; x < cols; ++x) {
      result[x] = above[x] + left[x] - 4 * row[x] + right[x] + below[x];
    }
  }
}

// Explicit steps of heat diffusion.
void FilterAndAdd(cv::Mat1f image, int passes, double diffu) {
  // The default diffu of 0.2 gives a step of 0.04: a pixel of 10 among four neighbours of 20 has a
  // Laplacian of 40 and moves to 11.6. Steps above 0.25, or a diffu above 1.25, make this scheme
  // unstable.
  const float step = 0.2f * SaturateToFloat(diffu);
  cv::Mat1f laplacian;
  for (int pass = 0; pass < passes; ++pass) {
    Laplacian(image, 1, laplacian);
    Update(
        image, [=](float grey, float bend) { return grey + step * bend; }, laplacian);
  }
}

// In 0 .. 1. A level without any slope gives NaN, with which no pass subtracts anything.
cv::Mat1f EdgeMap(const cv::Mat1f& image, const SpeckleLevelDefaults& params) {
  constexpr double kFullEdge = 0.6;  // of the steepest slope
  cv::Mat1f edges = SobelGradient(image);
  FilterAndAdd(edges, params.forward, params.diffu);
  double steepest = 0;
  cv::minMaxIdx(edges, nullptr, &steepest);
  // Taken after the smoothing, which lowers the peak. With a steepest slope of 50 the full edge is
  // 30, so a slope of 15 gives 0.5 and 30 or more gives 1.
  const double fullEdge = steepest * kFullEdge;
  Update(edges, [=](float slope) { return std::min(static_cast<float>(slope / fullEdge), 1.0f); });
  return edges;
}

// A power of 0 or less first drops the edges below the mean, or below `diffu`.
void ToEdgeWeights(cv::Mat1f edges, const SpeckleLevelDefaults& params) {
  if (!(params.power > 0)) {
    const float least = SaturateToFloat(std::max(cv::mean(edges)[0], params.diffu));
    Update(edges, [=](float edge) { return edge < least ? 0 : edge; });
  }
  const float exponent = SaturateToFloat(std::abs(params.power));
  // An exponent below 1 lifts weak edges: at 0.45 an edge of 0.25 weighs about 0.54.
  Update(edges, [=](float edge) { return std::pow(std::abs(edge), exponent); });
}

// Inverse diffusion that only darkens.
void BackwardEnhance(cv::Mat1f image, const cv::Mat1f& weights,
                     const SpeckleLevelDefaults& params) {
  cv::Mat1f laplacian;
  for (int pass = 0; pass < params.BackwardPasses(); ++pass) {
    const float strength = std::abs(params.enhance[pass]);
    // The bend is positive where a pixel is darker than its neighbours. At strength 0.1 and weight
    // 1, a pixel of 50 among four of 60 has a bend of 40 and drops to 46; a peak has a negative
    // bend and stays.
    const auto deepen = [=](float grey, float weight, float bend) {
      return grey - PositivePart(strength * weight * bend);
    };
    // Taken anew from the image that the last pass darkened, while the weights stay those of the
    // start.
    Laplacian(image, params.dist[pass], laplacian);
    Update(image, deepen, weights, laplacian);
  }
}

// The image's width is also passed as its row length, so the rows must be continuous; a view into
// a wider image would be misread.
cv::Mat1f Gaussian(const cv::Mat1f& image, float sigma, int kernelSize) {
  cv::Mat1f blurred(image.size());
  fex::gaussianFilter_ipp(image.data, blurred.data, fex::kFloatPixels, {image.cols, image.rows},
                          image.cols, sigma, kernelSize);
  return blurred;
}

// An explicit noiseMix above 0.001 wins; otherwise a noiseFilter of 1 gives a share of 0.5, and 3
// gives 0.25.
float RawDetailShare(const fex::NoiseParams& params) {
  constexpr double kLeastMix = 0.001;
  if (params.noiseFilter == 0) return 0;
  if (params.noiseMix > kLeastMix) return params.noiseMix;
  return 1 / std::abs(static_cast<float>(params.noiseFilter) + 1);
}

}  // namespace

// A negative count wraps to a huge unsigned number and so drops out of the minimum. The defaults
// give 2, the smallest of 3 passes, 2 distances and 2 strengths.
int SpeckleLevelDefaults::BackwardPasses() const {
  return static_cast<int>(
      std::min({static_cast<std::size_t>(backward), dist.size(), enhance.size()}));
}

cv::Mat1f SobelGradient(const cv::Mat1f& image) {
  // The 3 x 3 Sobel kernel answers 8 to a ramp of one grey level per pixel.
  constexpr float kPerPixel = 0.125f;
  cv::Mat1f slope;
  cv::Mat1f vertical;
  cv::Sobel(image, slope, CV_32F, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
  cv::Sobel(image, vertical, CV_32F, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
  const auto magnitude = [](float dx, float dy) {
    return std::sqrt(dx * dx + dy * dy) * kPerPixel;
  };
  Update(slope, magnitude, vertical);
  return slope;
}

void EnhanceLevel(cv::Mat1f image, const SpeckleLevelDefaults& params) {
  // The edges must be measured before the image is darkened. The const covers only the matrix
  // header: the next call rewrites these pixels.
  const cv::Mat1f weights = EdgeMap(image, params);
  ToEdgeWeights(weights, params);
  BackwardEnhance(image, weights, params);
}

void SuppressGradient(cv::Mat1f image, double strength, int smoothingPasses, double diffu) {
  constexpr double kLeastStrength = 0.0001;
  constexpr float kHalfSteep = 10;  // grey levels per pixel
  if (strength >= kLeastStrength) {
    const auto darken = [gain = static_cast<float>(strength)](float grey, float slope) {
      // The factor is 0.5 at a slope of 10 and 0.8 at 20, so with strength 1 they darken by 5 and
      // 16, while gentle slopes hardly count.
      const float ratio = slope / kHalfSteep;
      return grey - PositivePart(slope * (1 - 1 / (ratio * ratio + 1)) * gain);
    };
    Update(image, darken, SobelGradient(image));
  }
  // Runs twice for -3 and for -2.5, and not at all from -1 upwards. The slope is measured again in
  // each pass.
  for (int pass = 1; pass < -strength; ++pass) {
    const cv::Mat1f slopes = SobelGradient(image);
    FilterAndAdd(slopes, smoothingPasses, diffu);
    Update(
        image, [](float grey, float slope) { return grey - PositivePart(slope); }, slopes);
  }
}

cv::Mat1f DogNoiseComponent(const cv::Mat1f& detailed, const cv::Mat1f& smooth,
                            const fex::NoiseParams& params) {
  constexpr double kLeastSigma = 0.1;
  const float gain = params.noiseAmplification / std::sqrt(2.0f);
  // A deep copy, since the updates below would otherwise overwrite the caller's image.
  cv::Mat1f noise = detailed.clone();
  if (params.dogSigma1 > kLeastSigma) {
    // The lowest bit makes the size odd, so that the kernel has a centre: sigma 1 gives 7. Both
    // blurs share this size.
    const int kernelSize = TruncateTo<int>(params.dogSigma1 * 6) | 1;
    const float raw = RawDetailShare(params);
    const float bandGain = (1 - raw) * params.dogWeight;
    // A raw share of 1 leaves only the plain difference from the smooth image, and 0 only the
    // blurred bands.
    const auto shape = [=](float grey, float base, float first, float second) {
      return (grey - base) * (raw * gain) +
             ((second - first) * bandGain + (grey - first) * ((1 - raw) * gain));
    };
    Update(noise, shape, smooth, Gaussian(detailed, params.dogSigma1, kernelSize),
           Gaussian(detailed, params.dogSigma2, kernelSize));
  } else {
    Update(
        noise, [=](float grey, float base) { return (grey - base) * gain; }, smooth);
  }
  const auto limit = static_cast<float>(params.noiseAbsMaxLimited);
  // Infinite values are cut to the limit, but NaN passes through both comparisons unchanged.
  Update(noise, [=](float value) { return std::max(std::min(value, limit), -limit); });
  return noise;
}

void MixNoise(cv::Mat1f image, const cv::Mat1f& noise, const cv::Mat1f& slope,
              const fex::NoiseParams& params) {
  const auto mix = [damping = params.noiseReduction](float grey, float texture, float steepness) {
    // With a damping of 0.1, a slope of 5 halves the texture and a slope of 10 cancels it.
    return grey + texture * (1 - damping * steepness);
  };
  Update(image, mix, noise, slope);
}

void UnsharpMaskContrast(cv::Mat1f image, const fex::UsmParams& params) {
  if (params.amount == 0) return;
  cv::Mat1f base = image.clone();
  if (params.contrast != 0) {
    fex::enContrast(image[0], base[0], {image.cols, image.rows}, image.cols, params.contrast);
  }
  // The amount is in percent: at 50, a pixel of 120 over a blur of 100 gains 10. The gain is added
  // to the contrast-adjusted copy but measured on the image as it came.
  const float amount = static_cast<float>(params.amount) * 0.01f;
  const auto sharpen = [=](float grey, float blurred, float under) {
    return (grey - blurred) * amount + under;
  };
  Update(image, sharpen, Gaussian(image, params.usmsigma, params.radius), base);
}

}  // namespace qef::slx
