/*
 * Keeps one 4-tap kernel in two precisions and passes it to the remapping functions. The 8-bit
 * form hands over both tables, because a position of 0 falls back to float coordinates; the form
 * for pairs needs the float table only. The tables are filled in the constructor and only read
 * afterwards.
 */
#include "speckle/tilt/tilttocenter.h"

#include <algorithm>

namespace qef {
namespace {

// Phase p is phase 16 - p read backwards, as rows 1 and 15 show. Phase 0 is no plain copy: the
// pixel itself weighs 0.8604 and its two neighbours 0.0698 each, so even whole-pixel positions are
// slightly smoothed.
constexpr CubicTaps<double> kKernel{{
    {0.0698, 0.8604, 0.0698, 0.0},
    {0.0344, 0.8575, 0.1159, -0.0077},
    {0.0042, 0.8481, 0.1735, -0.0258},
    {-0.0223, 0.8305, 0.2396, -0.0479},
    {-0.0458, 0.8038, 0.3114, -0.0694},
    {-0.0664, 0.7674, 0.3862, -0.0871},
    {-0.0835, 0.7213, 0.4614, -0.0992},
    {-0.0962, 0.6663, 0.5346, -0.1047},
    {-0.1036, 0.6036, 0.6036, -0.1036},
    {-0.1047, 0.5346, 0.6663, -0.0962},
    {-0.0992, 0.4614, 0.7213, -0.0835},
    {-0.0871, 0.3862, 0.7674, -0.0664},
    {-0.0694, 0.3114, 0.8038, -0.0458},
    {-0.0479, 0.2396, 0.8305, -0.0223},
    {-0.0258, 0.1735, 0.8481, 0.0042},
    {-0.0077, 0.1159, 0.8575, 0.0344},
}};

// Tuned so that every phase sums to exactly 128, at the price of the mirror symmetry.
constexpr CubicTaps<std::int16_t> kKernelQ7{{
    {9, 110, 9, 0},
    {5, 109, 14, 0},
    {1, 108, 22, -3},
    {-2, 106, 30, -6},
    {-5, 102, 39, -8},
    {-8, 98, 49, -11},
    {-10, 91, 59, -12},
    {-12, 85, 68, -13},
    {-13, 77, 77, -13},
    {-13, 68, 85, -12},
    {-12, 58, 92, -10},
    {-11, 49, 98, -8},
    {-8, 39, 102, -5},
    {-6, 30, 106, -2},
    {-3, 23, 108, 0},
    {1, 14, 109, 4},
}};

}  // namespace

TiltToCenter::TiltToCenter() : m_kernelQ7(kKernelQ7) {
  for (int phase = 0; phase < kCubicPhases; ++phase) {
    // Narrows each tap from double to float.
    std::copy(kKernel[phase].begin(), kKernel[phase].end(), m_kernel[phase].begin());
  }
}

void TiltToCenter::CalcOutImage_optm(const cv::Mat1b& src, const FixedPointMap& positions,
                                     const CoordinateMap& coordinates, cv::Mat1b dst) const {
  RemapGrey(src, positions, m_kernelQ7, coordinates, m_kernel, dst);
}

void TiltToCenter::CalcOutImage(const cv::Mat2f& src, const CoordinateMap& coordinates,
                                cv::Mat2f dst) const {
  RemapPairs(src, coordinates, m_kernel, dst);
}

}  // namespace qef
