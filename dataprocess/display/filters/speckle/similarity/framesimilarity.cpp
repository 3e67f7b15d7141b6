/*
 * Computes the cosine between two frames seen as vectors of greys, so doubling each grey of one
 * frame does not change the result. AddBlock sums products in fast integers, and FrameSimilarity
 * collects them in doubles.
 */
#include "speckle/similarity/framesimilarity.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "common/hotkernel.h"

namespace qef {
namespace {

constexpr std::uint8_t kNearlyBlack = 10;
// 32768 * 255 * 255 is 2,130,739,200, just below the int32 limit of 2,147,483,647.
constexpr std::size_t kBlockPixels = 32768;  // so many products of greys fit in an int32

struct ProductSums {
  double aa = 0;
  double bb = 0;
  double ab = 0;
};

QEF_HOT_KERNEL void AddBlock(const std::uint8_t* a, const std::uint8_t* b, std::size_t count,
                             ProductSums& sums) noexcept {
  std::int32_t aa = 0;
  std::int32_t bb = 0;
  std::int32_t ab = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // A pixel drops out only if it is dark in both frames: 5 and 10 are skipped, 5 and 11 count.
    const std::uint8_t mask = std::max(a[i], b[i]) > kNearlyBlack ? 0xFF : 0;
    const std::int16_t greyA = a[i] & mask;
    const std::int16_t greyB = b[i] & mask;
    aa += greyA * greyA;
    bb += greyB * greyB;
    ab += greyA * greyB;
  }
  sums.aa += aa;
  sums.bb += bb;
  sums.ab += ab;
}

}  // namespace

double FrameSimilarity(const cv::Mat1b& a, const cv::Mat1b& b) {
  ProductSums sums;
  for (std::size_t first = 0; first < a.total(); first += kBlockPixels) {
    AddBlock(a.data + first, b.data + first, std::min(kBlockPixels, a.total() - first), sums);
  }
  // If either frame contributes only zeros, or the frames are empty, this is 0 / 0 and the result
  // is NaN. Rounding can push equal frames slightly above 1, hence the cap.
  const double cosine = sums.ab / std::sqrt(sums.bb * sums.aa);
  return cosine > 1 ? 1 : cosine;
}

}  // namespace qef
