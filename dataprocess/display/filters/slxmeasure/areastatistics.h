// The measurements that reduce an area to numbers; the public header says what each means.
#pragma once

#include <span>

#include "qef/slxmeasure.h"
#include "slxmeasure/area.h"

namespace qef {

double CalSLXDen(const SLXMeasureWorkspace& workspace);
double CalSLXFractalDim(const SLXMeasureWorkspace& workspace);
double CalSLXVel(const SLXMeasureWorkspace& workspace);

// These write one group for each region of the workspace.
void CalDenMeasureResults(const SLXMeasureWorkspace& workspace, double pixelSize,
                          DenMeasureResults& results);
void CalVelMeasureResults(const SLXMeasureWorkspace& workspace, double pixelSize,
                          VelMeasureResults& results);

void AddToHistogram(const SLXMeasureWorkspace& workspace, std::span<HistogramBin> bins);

}  // namespace qef
