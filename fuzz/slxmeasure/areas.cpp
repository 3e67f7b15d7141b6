/*
 * Measures areas on a marked image, grows a shell around the marked points and colours a perfusion
 * map. The scene lasts over several calls and is sometimes redrawn. The rectangle that the
 * perfusion call writes is kept between calls too, because the colouring sizes its buffer by it.
 */
#include <array>

#include "fuzz/harness.h"
#include "fuzz/slxmeasure/scene.h"
#include "qef_filters.h"

namespace qef::fuzz {
namespace {

void MeasureArea(Input& input, QEF_SLXMeasure* object, const Scene& scene,
                 const SLXMeasureArea* area) {
  // Supplies the arguments that the area exports have in common; what is special to one of them
  // goes in `rest`, after the area.
  const auto measure = [&](auto function, auto... rest) {
    function(object, input.RarelyNull(scene.greys.data()), scene.width, scene.height, area,
             rest...);
  };
  const double pixelSize = input.HostileReal(0, 1);
  DenMeasureResults densities{};
  VelMeasureResults velocities{};
  // Rarely one bin short of 256. The export is told the true size, so it has to notice.
  std::vector<HistogramBin> bins(input.Rarely() ? 255 : 256);
  switch (input.Int(0, 6)) {
    case 0:
      return measure(QEF_CalSLXDen);
    case 1:
      return measure(QEF_CalSLXFractalDim);
    case 2:
      return measure(QEF_CalSLXVel);
    case 3:
      return measure(QEF_CalDenMeasureResults, pixelSize, input.RarelyNull(&densities));
    case 4:
      return measure(QEF_CalVelMeasureResults, pixelSize, input.RarelyNull(&velocities));
    case 5:
      return measure(QEF_CalHistogarm, input.RarelyNull(bins.data()),
                     static_cast<int>(bins.size()));
    default:
      return measure(QEF_CalSLXMeanCurvature, input.Int(0, 1));
  }
}

// A null output leaves that field of `map` as an earlier call set it, so the rectangle may mix two
// calls.
void MapPerfusion(Input& input, QEF_SLXMeasure* object, const Scene& scene,
                  const SLXMeasureArea* area, cv::Rect& map) {
  const auto values = input.Greys(scene.width, scene.height);
  QEF_CalPerfusion(object, input.RarelyNull(scene.greys.data()), input.RarelyNull(values.data()),
                   scene.width, scene.height, area, input.RarelyNull(&map.x),
                   input.RarelyNull(&map.y), input.RarelyNull(&map.width),
                   input.RarelyNull(&map.height));
}

void ColourPerfusion(Input& input, QEF_SLXMeasure* object, cv::Size mapSize) {
  const std::array<std::uint32_t, 256> table{};
  std::vector<std::uint32_t> colours(mapSize.area());
  std::uint32_t nothing = 0;
  QEF_GetPerfusionColorImg(object,
                           input.RarelyNull(colours.empty() ? &nothing + 1 : colours.data()),
                           input.RarelyNull(table.data()));
}

void GrowShell(Input& input, QEF_SLXMeasure* object, const Scene& scene) {
  int count = 0;
  // When the export gets no address for the count, it stays 0 and ReadPoints() reads nothing.
  const double* shell = QEF_GetShellOuterPoints(
      object, input.Rarely() ? input.HostileInt(1, 64) : scene.width, scene.height,
      input.RarelyNull(scene.points.data()), scene.count, input.RarelyNull(&count),
      input.HostileReal(0, 4), input.HostileReal(0.1, 1));
  ReadPoints(shell, count);
}

void Areas(Input& input) {
  const auto owned = host::Own(QEF_CreateSLXMeasure(), QEF_SLXMeasure_Release);
  Scene scene(input);
  cv::Rect map;
  while (input.AnotherCall()) {
    // One call in four starts with a new scene. This comes before the record is filled, since the
    // record points into the scene's points.
    if (input.Int(0, 3) == 3) scene = Scene(input);
    QEF_SLXMeasure* object = input.RarelyNull(owned.get());
    const SLXMeasureArea record{input.RarelyNull(scene.points.data()), scene.count,
                                input.HostileInt(QEF_SLX_RECTANGLE, QEF_SLX_TRACE)};
    const SLXMeasureArea* area = input.RarelyNull(&record);
    switch (input.Int(0, 5)) {
      case 0:
        GrowShell(input, object, scene);
        break;
      case 1:
        MapPerfusion(input, object, scene, area, map);
        break;
      case 2:
        ColourPerfusion(input, object, map.size());
        break;
      // Draws 3 to 5 land here, so half of the calls measure an area.
      default:
        MeasureArea(input, object, scene, area);
    }
  }
}

const Driver kDriver("areas", Areas);

}  // namespace
}  // namespace qef::fuzz
