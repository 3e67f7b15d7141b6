/*
 * Builds the edge filter that the presets name and holds the loading, level selection and argument
 * checks that filters share. Creating a filter loads the values for all levels but selects none,
 * so the current values stay zero until a level is chosen.
 */
#include "tissue/edge/edgefilter.h"

#include <algorithm>
#include <array>
#include <functional>

#include "kcl/log.h"
#include "tissue/edge/blockedgeenhance.h"
#include "tissue/edge/contrastenhance.h"
#include "tissue/edge/filteredgeenhance.h"

namespace qef {
namespace {

// The type is handed on as well, since the filter later reads its presets from the section of that
// name.
std::unique_ptr<CEdgeEhanceFilterBase> NewFilter(const std::string& type, const Tovrand* source) {
  if (type == kFilterEdgeEnhanceType) return std::make_unique<CFilterEdgeEnhance>(type, source);
  if (type == kBlockEdgeEnhanceType) return std::make_unique<CBlockEdgeEnhance>(type, source);
  if (type == kContrastEnhanceType) return std::make_unique<CContrastEnhance>(type, source);
  return nullptr;
}

}  // namespace

bool CEdgeEhanceFilterBase::CanFilter(const char* category, const void* src, const void* dst,
                                      int height, int width, int leastSide) {
  if (src == nullptr || dst == nullptr) {
    LogError(category, "%s", "The InputImage or OutputImage is NULL !");
    return false;
  }
  // For a frame of 9 x 20 a side of 9 passes and 10 does not. An empty frame fails with any side.
  if (leastSide < 1 || leastSide > std::min(height, width)) {
    LogError(category, "%s", "The BlockSize is zeros or larger than the height or width!!");
    return false;
  }
  return true;
}

void BlockPresets::Load(const CEdgeEhanceFilterBase& filter) {
  filter.Read("BlockSize", BlockSize);
  filter.Read("MeanThresh", MeanThresh);
  filter.Read("VarianceThresh", VarianceThresh);
  filter.Read("CorrelationThresh", CorrelationThresh);
  filter.Read("NeighbourhoodSize", NeighbourhoodSize);
  filter.Read("MaxGrayscale", MaxGrayscale);
  filter.Read("TurnGrayscale", TurnGrayscale);
  filter.Read("HorizontalStretch", HorizontalStretch);
}

bool BlockPresets::Select(int level) {
  // Building the array runs all eight selections before any result is looked at. A chain of &&
  // would stop at the first preset without the level and leave the later ones at the old level.
  const std::array found{BlockSize.Select(level),         MeanThresh.Select(level),
                         VarianceThresh.Select(level),    CorrelationThresh.Select(level),
                         NeighbourhoodSize.Select(level), MaxGrayscale.Select(level),
                         TurnGrayscale.Select(level),     HorizontalStretch.Select(level)};
  return std::ranges::all_of(found, std::identity());
}

std::unique_ptr<CEdgeEhanceFilterBase> CreateEdgeEhanceFilter(const Tovrand& source) {
  auto filter =
      NewFilter(source.GetValue("EdgeEhanceFilterType", "AlgorithmType", std::string()), &source);
  // Virtual, so it is called on the finished object and not from the base constructor. An unknown
  // type has no filter to load and gives null.
  if (filter) filter->LoadParameters();
  return filter;
}

}  // namespace qef
