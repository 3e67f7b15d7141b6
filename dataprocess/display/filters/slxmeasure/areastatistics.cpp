/*
 * Reduces the regions of a workspace to numbers. Density and grey statistics come from a histogram
 * of the pixels inside the mask, the fractal dimension from the vessel pixels themselves. The
 * single measurements and the histogram take the first region alone, while the records get a group
 * for each region, computed on a copy that replaces the caller's record at the end.
 */
#include "slxmeasure/areastatistics.h"

#include <algorithm>
#include <numeric>

#include "common/histogram.h"
#include "slxmeasure/boxcounting.h"

namespace qef {
namespace {

GreyHistogram CountInside(const cv::Mat1b& image, const Region& region) {
  if (region.mask.empty()) return {};
  GreyHistogram counts = CountGreys(region.Crop(image));
  // Crop turns the pixels outside the mask to 0, so they were counted as black and are taken out
  // again. In a box of 100 pixels with 60 inside, 5 of them black, 45 zeros were counted; less the
  // 40 outside, 5 remain.
  counts[0] -= region.box.area() - cv::countNonZero(region.mask);
  return counts;
}

double CountFrom(const GreyHistogram& counts, int grey) {
  // A grey of 256 is allowed and gives 0, which happens when the Otsu level is 255.
  return std::accumulate(counts.begin() + grey, counts.end(), 0.0);
}

double VesselShare(const GreyHistogram& counts, int otsuLevel) {
  // The lower limit of 1 makes an empty region give 0 instead of a division by 0.
  return CountFrom(counts, otsuLevel + 1) / std::max(CountFrom(counts, 0), 1.0);
}

// Grey 0 means that nothing was seen there, so it counts for the area alone.
VelMeasureGroup GrayStatsInMask(const GreyHistogram& counts, double pixelSize) {
  VelMeasureGroup stats{};
  stats.area = CountFrom(counts, 0) * (pixelSize * pixelSize);
  double sum = 0;
  for (int grey = 1; grey < 256; ++grey) {
    if (counts[grey] == 0) continue;
    // 0 can stand for "not yet seen" because the loop starts at grey 1.
    if (stats.valueMin == 0) stats.valueMin = grey;
    stats.valueMax = grey;
    sum += static_cast<double>(counts[grey]) * grey;
  }
  const double count = CountFrom(counts, 1);
  stats.valueMean = sum / std::max(count, 1.0);
  for (int grey = 1; grey < 256; ++grey) {
    stats.valueVariance += counts[grey] * (grey - stats.valueMean) * (grey - stats.valueMean);
  }
  // The divisor is one less than the count, and at least 1 so that a single pixel gives 0. Greys
  // 10, 10 and 40 have the mean 20 and the variance (100 + 100 + 400) / 2 = 300.
  stats.valueVariance /= std::max(count - 1, 1.0);
  return stats;
}

DenMeasureGroup DensityGroup(const SLXMeasureWorkspace& workspace, const Region& region,
                             double pixelSize) {
  // One histogram serves both the density and the greys, so the image is cropped and counted once.
  const GreyHistogram counts = CountInside(workspace.image, region);
  const VelMeasureGroup greys = GrayStatsInMask(counts, pixelSize);
  return {.density = VesselShare(counts, workspace.otsuLevel),
          .fractalDim = BoxCountingDimension(workspace.Vessels(region)),
          .greyMax = greys.valueMax,
          .greyMin = greys.valueMin,
          .greyMean = greys.valueMean,
          .greyVariance = greys.valueVariance,
          .area = greys.area};
}

// One group for each region: all of them or, after an exception, none.
template <typename Results, typename Measure>
void FillGroups(const SLXMeasureWorkspace& workspace, Results& results, Measure measure) {
  Results filled = results;
  // Nothing limits the writing here: groups must have room for as many regions as the workspace
  // holds, which is three for a trace. Groups beyond these keep the caller's values.
  std::ranges::transform(workspace.regions, filled.groups, measure);
  results = filled;
}

}  // namespace

double CalSLXDen(const SLXMeasureWorkspace& workspace) {
  return VesselShare(CountInside(workspace.image, workspace.Area()), workspace.otsuLevel);
}

double CalSLXFractalDim(const SLXMeasureWorkspace& workspace) {
  return BoxCountingDimension(workspace.Vessels(workspace.Area()));
}

double CalSLXVel(const SLXMeasureWorkspace& workspace) {
  // The mean does not depend on the pixel's size, so 1 will do.
  return GrayStatsInMask(CountInside(workspace.image, workspace.Area()), 1).valueMean;
}

void CalDenMeasureResults(const SLXMeasureWorkspace& workspace, double pixelSize,
                          DenMeasureResults& results) {
  FillGroups(workspace, results,
             [&](const Region& region) { return DensityGroup(workspace, region, pixelSize); });
}

void CalVelMeasureResults(const SLXMeasureWorkspace& workspace, double pixelSize,
                          VelMeasureResults& results) {
  FillGroups(workspace, results, [&](const Region& region) {
    return GrayStatsInMask(CountInside(workspace.image, region), pixelSize);
  });
}

void AddToHistogram(const SLXMeasureWorkspace& workspace, std::span<HistogramBin> bins) {
  const GreyHistogram counts = CountInside(workspace.image, workspace.Area());
  for (int grey = 0; grey < 256; ++grey) {
    bins[grey].grey = grey;
    // Adds to what is there, so a caller can sum several images; for a fresh histogram the counts
    // must start at 0. The span must hold 256 bins.
    bins[grey].count += counts[grey];
  }
}

}  // namespace qef
