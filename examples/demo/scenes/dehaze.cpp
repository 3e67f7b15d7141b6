/*
 * Runs the dehazing filter on one synthetic scene at two levels and checks the cyst's grey and
 * contrast. Both levels start from the same input, so the second result does not build on the
 * first.
 */
#include "examples/demo/scene.h"
#include "phantoms/bmode.h"
#include "phantoms/host.h"
#include "phantoms/measures.h"
#include "qef_filters.h"

namespace qef::demo {
namespace {

void Dehaze(Report& report) {
  constexpr int kRetinexLevel = 1;
  constexpr int kDenoisingLevel = 2;
  host::Presets presets("deHazeFilter", {{"retinex_ker", "7,5"}});
  presets.Set("deHazeFilter:level_2", "wiener_ker", "5,5");
  const auto filter = host::Own(QEF_deHazeFilter_Create(presets), QEF_deHazeFilter_Delete);

  const phantom::BModeScene scene = phantom::MakeBModeScene({.size = {640, 400}});
  const auto dehaze = [&](int level) {
    const cv::Mat1b& src = scene.image;
    // The filter is given pointers and a size but no row stride; a newly created matrix has its
    // rows packed.
    cv::Mat1b dst(src.size());
    QEF_deHazeFilter_filter(filter.get(), src.data, dst.data, src.cols, src.rows, level);
    return dst;
  };
  const cv::Mat1b dehazed = dehaze(kRetinexLevel);
  const cv::Mat1b denoised = dehaze(kDenoisingLevel);

  // The reflectance averages 0, which the default limits -0.8 .. 1.4 map to 0.8 / 2.2 of the mean.
  const double veil = 0.6 * phantom::Mean(scene.image) * 0.8 / 2.2;
  const auto contrastToNoise = [&](const cv::Mat1b& image) {
    return phantom::ContrastToNoise(image, scene.cyst, scene.background);
  };
  // For a scene mean of 110 the veil is 0.6 x 110 x 0.8 / 2.2 = 24, so a cyst of grey 40 should
  // come out at 1.1 x 40 - 24 = 20.
  report.Near("grey of the cyst, with the veil taken off", phantom::Mean(dehazed(scene.cyst)),
              1.1 * phantom::Mean(scene.image(scene.cyst)) - veil, 3);
  report.Above("contrast-to-noise ratio of the cyst, with Wiener denoising",
               contrastToNoise(denoised), contrastToNoise(scene.image));
  report.Picture("dehaze",
                 {{"input", scene.image}, {"dehazed", dehazed}, {"dehazed and denoised", denoised}},
                 3);
}

const Scene kScene("dehaze", Dehaze);

}  // namespace
}  // namespace qef::demo
