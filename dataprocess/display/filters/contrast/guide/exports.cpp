/*
 * Forms the C interface of the guide: it checks the raw arguments, wraps the caller's buffers as
 * images and runs the work inside Guarded.
 */
#include "common/checks.h"
#include "common/frames.h"
#include "common/guard.h"
#include "contrast/guide/cbiguide.h"
#include "contrast/guide/otsu.h"
#include "qef/contrast.h"

using namespace qef;

namespace {

// At this radius the median's box has a side of 8193 and an area of 67,125,249, which still fits
// the int that counts its pixels.
constexpr int kMaxMedianRadius = 4096;

cv::Mat4b Rgba(const uint8_t* rgba, int width, int height) {
  AtLeast("width", width, 1);
  AtLeast("height", height, 1);
  return Packed("rgba", reinterpret_cast<const cv::Vec4b*>(rgba), width, height);
}

}  // namespace

void qef_cbi_guide_get_edge(const uint8_t* rgba, int32_t width, int32_t height,
                            int32_t thresholdIndex, int32_t minArea, int32_t medianRadius,
                            int32_t diskRadius, uint8_t* edge, uint8_t* threshold, uint8_t* mask) {
  Guarded([&] {
    const cv::Mat4b image = Rgba(rgba, width, height);
    // The other two need no range: a minArea of 1 or less removes nothing, a negative diskRadius
    // selects a 3 x 3 square, and Outline caps a large one at width plus height.
    InRange("thresholdIndex", thresholdIndex, 1, kOtsuThresholdCount);
    InRange("medianRadius", medianRadius, 0, kMaxMedianRadius);
    NotNull("threshold", threshold);
    *threshold =
        CbiGuideGetEdge(image, {thresholdIndex, minArea, medianRadius, diskRadius},
                        Packed("edge", edge, width, height), Packed("mask", mask, width, height));
  });
}

void qef_cbi_guide_get_score(const uint8_t* rgba, int32_t width, int32_t height, uint8_t threshold,
                             int32_t minArea, const uint8_t* grey, double* ncc, double* psnr,
                             double* mse) {
  Guarded([&] {
    const cv::Mat4b image = Rgba(rgba, width, height);
    NotNull("ncc", ncc);
    NotNull("psnr", psnr);
    NotNull("mse", mse);
    // The outputs are written once the score is complete, so an exception before that leaves all
    // three as they were.
    const GuideScore score =
        CbiGuideGetScore(image, threshold, minArea, Packed("grey", grey, width, height));
    *ncc = score.ncc;
    *psnr = score.psnr;
    *mse = score.mse;
  });
}

void qef_cbi_guide_release() { Guarded(CbiGuideRelease); }
