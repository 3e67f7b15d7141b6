/*
 * Binarises an image, thins the vessels to lines, cuts these at their forks and averages how much
 * the remaining pieces bend. The steps depend on their order. NeighbourBits reads all eight
 * neighbours without a bounds check, so the border has to be cleared before anything looks at
 * neighbours, and MeasureBranches can only add up links once the forks are gone.
 */
#include "slxmeasure/skeleton.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "common/hotkernel.h"
#include "contrast/morphology/morphology.h"
#include "slxmeasure/otsu.h"

namespace qef {
namespace {

constexpr int kLeastBranchPixels = 5;

// A pixel's eight neighbours as bits, in reading order from the lowest.
constexpr std::array<std::array<int, 2>, 8> kNeighbours{
    {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}};

// A neighbourhood whose centre the thinning clears, drawn row by row: 1 set, 0 clear, x either.
struct Template {
  std::uint8_t cared = 0;
  std::uint8_t set = 0;

  // The factor 4 steps over three marks and the space after them. "111 x1x 000" gives set = 0x07
  // and cared = 0xE7, because bits 3 and 4, left and right, are x. The centre mark is not stored;
  // a clear centre simply stays clear in ThinRow.
  consteval explicit Template(std::string_view drawing) {
    for (int bit = 0; bit < 8; ++bit) {
      const char mark = drawing[4 * (kNeighbours[bit][1] + 1) + kNeighbours[bit][0] + 1];
      cared |= (mark != 'x') << bit;
      set |= (mark == '1') << bit;
    }
  }
};

constexpr std::array kThinning{Template("111 x1x 000"), Template("x1x 011 00x"),
                               Template("1x0 110 1x0"), Template("x1x 110 x00"),
                               Template("0x1 011 0x1"), Template("x00 110 x1x"),
                               Template("000 x1x 111"), Template("00x 011 x1x")};

// Of a pixel that is not on the border of an image of 0 and 255.
inline std::uint8_t NeighbourBits(const std::uint8_t* pixel, std::ptrdiff_t stride) {
  std::uint8_t bits = 0;
  for (int bit = 0; bit < 8; ++bit) {
    // A set pixel is 255 and so has a one at whichever bit is asked for; no comparison is needed.
    bits |= pixel[kNeighbours[bit][1] * stride + kNeighbours[bit][0]] & (1 << bit);
  }
  return bits;
}

// Returns whether it cleared a pixel.
QEF_HOT_KERNEL bool ThinRow(const std::uint8_t* src, std::ptrdiff_t stride, Template match,
                            std::uint8_t* dst, int width) noexcept {
  std::uint8_t cleared = 0;
  for (int x = 1; x < width - 1; ++x) {
    const std::uint8_t matches =
        (NeighbourBits(src + x, stride) & match.cared) == match.set ? 255 : 0;
    cleared |= src[x] & matches;
    dst[x] = src[x] & ~matches;
  }
  return cleared != 0;
}

void ClearBorder(cv::Mat1b& binary) {
  for (const int y : {0, binary.rows - 1}) binary.row(y) = 0;
  for (const int x : {0, binary.cols - 1}) binary.col(x) = 0;
}

// Each template reads the whole of one buffer and writes the other, so a pixel cleared by a
// template cannot affect its neighbours until the next template. ThinRow skips the border, which
// therefore has to be 0 in both buffers. The work ends after a full round of eight templates that
// clears nothing. The column count serves as the stride, so the matrix has to be continuous.
void Thin(cv::Mat1b& binary) {
  cv::Mat1b thinned = cv::Mat1b::zeros(binary.size());
  for (bool changed = true; changed;) {
    changed = false;
    for (const Template& match : kThinning) {
      for (int y = 1; y < binary.rows - 1; ++y) {
        changed |= ThinRow(binary[y], binary.cols, match, thinned[y], binary.cols);
      }
      cv::swap(binary, thinned);
    }
  }
}

std::vector<cv::Point> SetPixels(const cv::Mat1b& binary) {
  std::vector<cv::Point> pixels;
  cv::findNonZero(binary, pixels);
  return pixels;
}

void ClearBranchPoints(cv::Mat1b& skeleton) {
  // All forks are found before the first is cleared. Clearing them on the way would lower the
  // counts of adjoining forks and leave some of them standing.
  std::vector<cv::Point> forks = SetPixels(skeleton);
  std::erase_if(forks, [&](cv::Point pixel) {
    return std::popcount(NeighbourBits(&skeleton(pixel), skeleton.cols)) <= 2;
  });
  for (const cv::Point fork : forks) skeleton(fork) = 0;
}

struct Branch {
  double arc = 0;
  std::vector<cv::Point> ends;
};

// No pixel has more than two neighbours now, so a branch is a chain and its arc the sum of its
// links.
std::vector<Branch> MeasureBranches(const cv::Mat1b& skeleton) {
  cv::Mat1i labels;
  std::vector<Branch> branches(labelRegions(skeleton, labels));
  for (const cv::Point pixel : SetPixels(skeleton)) {
    Branch& branch = branches[labels(pixel) - 1];
    const std::uint8_t bits = NeighbourBits(&skeleton(pixel), skeleton.cols);
    if (std::popcount(bits) == 1) branch.ends.push_back(pixel);
    for (int bit = 0; bit < 4; ++bit) {  // the earlier neighbours, so that each link counts once
      if ((bits >> bit & 1) != 0)
        branch.arc += std::hypot(kNeighbours[bit][0], kNeighbours[bit][1]);
    }
  }
  // A closed loop has no pixel with a single neighbour and drops out here, as does a lone pixel.
  std::erase_if(branches, [](const Branch& branch) { return branch.ends.size() != 2; });
  return branches;
}

}  // namespace

double skeletonMeanCurvature(const cv::Mat1b& image, bool arcOverChord) {
  cv::Mat1b skeleton = binarizeOtsu(image);
  ClearBorder(skeleton);
  Thin(skeleton);
  ClearBranchPoints(skeleton);
  areaOpenInPlace(skeleton, kLeastBranchPixels);

  const std::vector<Branch> branches = MeasureBranches(skeleton);
  if (branches.empty()) return std::numeric_limits<double>::quiet_NaN();
  double sum = 0;
  for (const Branch& branch : branches) {
    // The two ends are different pixels, so the chord is above 0. The chain (1,1), (2,1), (3,1),
    // (4,2), (5,3) has an arc of 2 + 2 * 1.414 = 4.83 and a chord of 4.47, which gives 1.08, or
    // 0.93 the other way round.
    const double chord = cv::norm(branch.ends[1] - branch.ends[0]);
    sum += arcOverChord ? branch.arc / chord : chord / branch.arc;
  }
  return sum / static_cast<double>(branches.size());
}

}  // namespace qef
