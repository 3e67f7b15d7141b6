// Structure-tensor diffusion: du/dt = div(D grad u), where D follows the local vessel direction.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>

#include "fexmor/imagefilters.h"

namespace fex {
namespace {

using Image = std::vector<float>;

// Multiplied by diffusionParam, so the default of 0.2 stands for 2 grey levels per pixel.
constexpr float kSlopePerDiffusionParam = 10;  // grey levels per pixel
constexpr float kTiny = 1e-12f;                // keeps flat regions from dividing 0 by 0

// A symmetric 2 x 2 matrix at every pixel.
struct TensorField {
  explicit TensorField(std::size_t pixels) : xx(pixels), xy(pixels), yy(pixels) {}
  Image xx;
  Image xy;
  Image yy;
};

// A copy of an image inside a replicated border of one pixel.
class Bordered {
 public:
  // The pixel buffer is sized from the two members declared before it, so their order matters.
  explicit Bordered(CSize size)
      : m_cols(size.width), m_rows(size.height), m_pixels((m_cols + 2) * (m_rows + 2)) {}

  void Load(const float* image) {
    // Rows -1 and m_rows are the border; the clamp fills them from the first and last image rows.
    for (std::ptrdiff_t y = -1; y <= m_rows; ++y) {
      const float* from = image + std::clamp<std::ptrdiff_t>(y, 0, m_rows - 1) * m_cols;
      float* to = &m_pixels[(y + 1) * (m_cols + 2)];
      to[0] = from[0];
      *std::copy_n(from, m_cols, to + 1) = from[m_cols - 1];
    }
  }

  // Skips the left border pixel, so x may run from -1 to m_cols and y from -1 to m_rows.
  const float* Row(std::ptrdiff_t y) const { return &m_pixels[(y + 1) * (m_cols + 2) + 1]; }

 private:
  std::ptrdiff_t m_cols;
  std::ptrdiff_t m_rows;
  Image m_pixels;
};

// A NaN fails the comparison and becomes 0, just as negative values do.
float NonNegative(float value) { return value > 0 ? value : 0; }

// The kernel reaches three sigmas, or across the whole image.
void Blur(float* src, float* dst, CSize size, float sigma) {
  // The limit is applied while the value is still a float, so a huge sigma cannot overflow the int
  // below. A sigma of 1 gives a reach of 3 and a kernel of 7.
  const float reach = std::min(std::ceil(3 * NonNegative(sigma)),
                               static_cast<float>(std::max(size.width, size.height)));
  gaussianFilter_ipp(src, dst, kFloatPixels, size, size.width, sigma,
                     2 * static_cast<int>(reach) + 1);
}

void GradientProducts(const Bordered& image, CSize size, TensorField& tensor,
                      float* __restrict slope) {
  float* __restrict xx = tensor.xx.data();
  float* __restrict xy = tensor.xy.data();
  float* __restrict yy = tensor.yy.data();
  for (std::ptrdiff_t y = 0; y < size.height; ++y) {
    const float* above = image.Row(y - 1);
    const float* row = image.Row(y);
    const float* below = image.Row(y + 1);
    const std::ptrdiff_t start = y * size.width;
    for (std::ptrdiff_t x = 0; x < size.width; ++x) {
      // Beside the border, one of the two neighbours is the pixel itself, so the slope there is
      // half the one-sided difference.
      const float dx = (row[x + 1] - row[x - 1]) / 2;
      const float dy = (below[x] - above[x]) / 2;
      xx[start + x] = dx * dx;
      xy[start + x] = dx * dy;
      yy[start + x] = dy * dy;
    }
  }
  for (std::size_t i = 0; i < tensor.xx.size(); ++i) slope[i] = std::sqrt(xx[i] + yy[i]);
}

// Turns the structure tensor into the diffusion tensor, which has the same eigenvectors.
void ToDiffusionTensor(TensorField& tensor, const PDEParams& params, int iteration,
                       float* orientedSlope) {
  // Negative settings become 0, because a negative diffusivity would sharpen without bound instead
  // of smoothing.
  const float alongVessel = NonNegative(params.alphaA[iteration]);
  const float acrossTissue = NonNegative(params.alphaB[iteration]);
  const float alongTissue = NonNegative(params.alphaC[iteration]);
  const float halfVessel = kSlopePerDiffusionParam * NonNegative(params.diffusionParam[iteration]);
  for (std::size_t i = 0; i < tensor.xx.size(); ++i) {
    const float difference = tensor.xx[i] - tensor.yy[i];
    const float twiceMixed = 2 * tensor.xy[i];
    // The difference between the tensor's two eigenvalues: large where gradients share one axis, 0
    // where no direction prevails.
    const float eigenvalueGap = std::sqrt(difference * difference + twiceMixed * twiceMixed);
    // Runs from 0 in flat or undirected tissue towards 1 in a clear vessel, and is one half where
    // the gap equals halfVessel squared: with halfVessel at 2, a gap of 4.
    const float vessel = eigenvalueGap / (eigenvalueGap + halfVessel * halfVessel + kTiny);
    const float along = vessel * alongVessel + (1 - vessel) * alongTissue;
    const float across = (1 - vessel) * acrossTissue;
    const float mean = (across + along) / 2;
    // Rebuilds the matrix from its new eigenvalues without computing angles. For xx = 9, yy = 1
    // and xy = 0 the gap and the difference are both 8, so xx becomes `across` and yy becomes
    // `along`: the steep direction gets the weaker smoothing.
    const float anisotropy = (across - along) / (2 * eigenvalueGap + kTiny);
    tensor.xx[i] = mean + anisotropy * difference;
    tensor.xy[i] = anisotropy * twiceMixed;
    tensor.yy[i] = mean - anisotropy * difference;
    // Where all gradients nearby share one axis, this equals their root mean square slope;
    // opposing directions lower it.
    orientedSlope[i] = std::sqrt(eigenvalueGap);
  }
}

// The tensor is split into non-negative weights of a row, a column and one diagonal, and the centre
// pixel is taken implicitly. Each result is then a weighted mean, so every time step is stable.
void Advance(const Bordered& image, const Image& input, const TensorField& tensor, CSize size,
             float timeStep, float fidelity, float* __restrict out) {
  for (std::ptrdiff_t y = 0; y < size.height; ++y) {
    const float* above = image.Row(y - 1);
    const float* row = image.Row(y);
    const float* below = image.Row(y + 1);
    for (std::ptrdiff_t x = 0; x < size.width; ++x) {
      const std::ptrdiff_t i = y * size.width + x;
      const float diagonal = std::abs(tensor.xy[i]);
      // The diagonal's share is taken out of the row and column weights. Where xy exceeds xx or yy
      // the rest would be negative, so it is cut to 0 to keep the result a weighted mean.
      const float horizontal = NonNegative(tensor.xx[i] - diagonal);
      const float vertical = NonNegative(tensor.yy[i] - diagonal);
      const float falling = above[x - 1] + below[x + 1];
      const float rising = above[x + 1] + below[x - 1];
      // With y pointing down, a positive xy means diffusion along the diagonal from upper left to
      // lower right, so that pair of neighbours is used.
      const float pull = horizontal * (row[x - 1] + row[x + 1]) + vertical * (above[x] + below[x]) +
                         diagonal * (tensor.xy[i] > 0 ? falling : rising) + fidelity * input[i];
      const float weight = 2 * (horizontal + vertical + diagonal) + fidelity;
      // The denominator is at least 1. In a uniform area of grey 50 without fidelity, pull is 50
      // times weight and the result stays 50.
      out[i] = (row[x] + timeStep * pull) / (1 + timeStep * weight);
    }
  }
}

bool IsComplete(const PDEParams& params) {
  const auto arrays = {&params.alphaA, &params.alphaB,   &params.alphaC,         &params.sigma,
                       &params.rho,    &params.timeStep, &params.diffusionParam, &params.fidelity};
  // The arrays are indexed by iteration, so each needs at least that many entries. An iteration
  // count of 0 or less passes and leaves the image as it was.
  return std::all_of(arrays.begin(), arrays.end(),
                     [&](const auto* array) { return std::ssize(*array) >= params.iterations; });
}

}  // namespace

PDEParams::PDEParams(int count)
    : iterations(count),
      alphaA(count, 0.9f),
      alphaB(count, 0.9f),
      alphaC(count, 0.9f),
      sigma(count, 1.0f),
      rho(count, 2.0f),
      timeStep(count, 0.8f),
      diffusionParam(count, 0.2f),
      fidelity(count, 0.0f) {}

// Filters `data` in place. After the last iteration map1 holds the slope of the smoothed image and
// map2 the slope along the prevailing direction; both need cols * rows floats and stay unwritten
// if there are no iterations.
bool diffusionFilter4SLX(float* data, int cols, int rows, float* map1, float* map2,
                         PDEParams* params) {
  if (data == nullptr || map1 == nullptr || map2 == nullptr || params == nullptr) return false;
  if (cols < 1 || rows < 1 || !IsComplete(*params)) return false;

  const CSize size{cols, rows};
  // The fidelity term pulls towards the original image, which `data` no longer holds after the
  // first iteration.
  const Image input(data, data + std::ptrdiff_t{cols} * rows);
  Image smoothed(input.size());
  Bordered bordered(size);
  TensorField tensor(input.size());
  for (int k = 0; k < params->iterations; ++k) {
    Blur(data, smoothed.data(), size, params->sigma[k]);
    bordered.Load(smoothed.data());
    GradientProducts(bordered, size, tensor, map1);
    for (Image* entry : {&tensor.xx, &tensor.xy, &tensor.yy}) {
      // The products are blurred, not the gradients: slopes of 3 and -3 on the two walls of a
      // vessel would cancel, but both have the square 9.
      Blur(entry->data(), entry->data(), size, params->rho[k]);
    }
    ToDiffusionTensor(tensor, *params, k, map2);
    // The tensor came from the smoothed image but steers the unsmoothed one. This copy also lets
    // Advance overwrite `data` while it still reads the old neighbours.
    bordered.Load(data);
    Advance(bordered, input, tensor, size, NonNegative(params->timeStep[k]),
            NonNegative(params->fidelity[k]), data);
  }
  return true;
}

}  // namespace fex
