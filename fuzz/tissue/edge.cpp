/*
 * Fuzzes the edge filter in two ways on the same object: whole frames, and the single contrast
 * steps in random order. Both work on whatever state the calls before them left behind. Before a
 * step, the filter's own planes may be overwritten with random numbers, as a host could do between
 * steps.
 */
#include <algorithm>
#include <string>

#include "fuzz/harness.h"
#include "qef_filters.h"

namespace qef::fuzz {
namespace {

void FilterFrame(Input& input, QEF_KEdge* filter, bool hasPitch, int width, int height) {
  const int pitch = input.Rarely() ? input.Extent(64) : std::max(width, 0) + input.Int(0, 3);
  // Only a filter that honours the pitch gets padded rows. With width 10 and pitch 13 it has 13
  // bytes a row, the others just 10, although the same pitch is passed to them. A pitch below the
  // width still leaves whole rows.
  auto src = input.Greys(hasPitch ? std::max(pitch, width) : width, height);
  auto dst = src;
  QEF_KEdge_FrameProcess(filter, input.RarelyNull(src.data()),
                         input.RarelyNull(input.Flag() ? src.data() : dst.data()), height, width,
                         pitch);
}

// A host may write anything into the planes between the steps.
template <typename Real>
void OverwritePlane(Input& input, QEF_KEdge* filter, int index, int width, int height) {
  const auto values = input.Reals<Real>(input.OneOf({1, 300, -1}), width, height);
  // A null plane is skipped. Otherwise the copy writes every value without a check, so the plane
  // must already have room for width x height elements of this very type.
  if (auto* plane = static_cast<Real*>(QEF_Contrast_GetRawData(filter, index))) {
    std::ranges::copy(values, plane);
  }
}

void RunStep(Input& input, QEF_KEdge* filter, int width, int height) {
  auto diffused = input.Greys(width, height);
  auto greys = input.Greys(width, height);
  // Both take their length from the grey buffer, so all the buffers of a step cover the same
  // pixels.
  std::vector<float> floats(greys.size());
  std::vector<double> doubles(greys.size());
  int numbers[] = {input.HostileInt(0, 255), input.HostileInt(0, 255), input.HostileInt(0, 255)};
  // The Sync steps take the numbers by pointer and the processing steps by value, so only the
  // former can be handed null here.
  const auto number = [&](int index) { return input.RarelyNull(&numbers[index]); };
  const auto data = [&](auto& buffer) { return input.RarelyNull(buffer.data()); };
  // Nothing makes a step wait for the ones that would normally precede it. Each numbered case
  // returns its call directly, which stands in for a break.
  switch (input.Int(0, 7)) {
    case 0:
      return QEF_Contrast_Sync1(filter, width, height, data(greys), number(0), number(1),
                                number(2));
    case 1:
      return QEF_Contrast_MaskProcess1(filter, data(diffused), data(greys), width, height,
                                       numbers[0], numbers[1], numbers[2], data(floats));
    case 2:
      return QEF_Contrast_EdgeMask(filter, data(diffused), data(greys), width, height, data(floats),
                                   data(doubles));
    case 3:
      return QEF_Contrast_Normalization(filter, width, height);
    case 4:
      return QEF_Contrast_Sync2(filter, width, height, nullptr, number(0), number(1), number(2));
    case 5:
      return QEF_Contrast_Process2(filter, width, height, nullptr, numbers[0], numbers[1],
                                   numbers[2], input.HostileInt(0, 8));
    case 6:
      return QEF_Contrast_Sync3(filter, width, height, data(greys));
    default:
      QEF_Contrast_ParamLevel(filter);
      QEF_Contrast_GetRawData(filter, input.HostileInt(0, 3));
      // Asks for a size unrelated to this frame, so the next step can come with another one.
      QEF_Contrast_EnsureBuffer(filter, input.Extent(120), input.Extent(120));
  }
}

void Edge(Input& input) {
  const std::string type =
      input.OneOf({"RBlockEdgeEnhance", "RContrastEnhance", "RFilterEdgeEnhance", ""});
  // The same name selects the algorithm and the section that holds its values, so the random
  // presets below belong to the algorithm under test.
  host::Presets presets("EdgeEhanceFilterType", {{"AlgorithmType", type}});
  input.SetPresets(presets, type,
                   {{"ImageCompoundStrategy", 0, 3, 2},
                    {"HighThresh", -50, 50, 2},
                    {"OriginalWeight", 0, 2, 2},
                    {"HighWeight", 0, 2, 2},
                    {"LowWeight", 0, 2, 2},
                    {"BlockSize", 1, 20, 2},
                    {"MeanThresh", 0, 100, 2},
                    {"VarianceThresh", 0, 2000, 2},
                    {"CorrelationThresh", 0, 200, 2},
                    {"NeighbourhoodSize", 1, 20, 2},
                    {"MaxGrayscale", 0, 255, 2},
                    {"TurnGrayscale", 0, 2, 2},
                    {"HorizontalStretch", -5, 50, 2}});
  const auto owner =
      host::Own(QEF_KEdge_CreateEdgeEhanceFilter(input.HostileInt(0, 48), input.HostileInt(0, 48),
                                                 input.RarelyNull<Tovrand>(presets)),
                QEF_KEdge_Release);
  QEF_KEdge* filter = owner.get();
  while (input.AnotherCall()) {
    if (input.Flag()) QEF_KEdge_UpdateFilterLevel(filter, input.HostileInt(0, 2));
    const int width = input.Extent(40);
    const int height = input.Extent(40);
    if (input.Flag()) {
      // This type alone is given a buffer with padded rows.
      FilterFrame(input, filter, type == "RContrastEnhance", width, height);
      continue;
    }
    if (input.Flag()) {
      // Has to come before the overwriting and with the same size, since the copies rely on the
      // planes having this room. The mask is a plane of doubles, the other two are floats.
      QEF_Contrast_EnsureBuffer(filter, width, height);
      OverwritePlane<float>(input, filter, QEF_CONTRAST_WEIGHTED, width, height);
      OverwritePlane<float>(input, filter, QEF_CONTRAST_EDGE, width, height);
      OverwritePlane<double>(input, filter, QEF_CONTRAST_MASK, width, height);
    }
    RunStep(input, filter, width, height);
  }
}

const Driver kDriver("edge", Edge);

}  // namespace
}  // namespace qef::fuzz
