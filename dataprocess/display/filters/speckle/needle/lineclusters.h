// Joins the pieces in which the Hough transform finds one needle.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "speckle/needle/linegeometry.h"

namespace qef {

// Whether the segments, each extended by `extendFraction` of its length, are parallel within
// `angleTolerance` degrees, and an end of the shorter lies inside the band around the longer.
bool IsSameNeedleLine(const LineSegment& a, const LineSegment& b, float extendFraction,
                      float angleTolerance, float bandWidth);

// One line for each class, from its leftmost to its rightmost end. Nothing if a class lies in one
// column.
std::optional<std::vector<LineSegment>> MergeClusterLines(std::span<const LineSegment> segments,
                                                          int classes, std::span<const int> labels);

// The index of the first of the longest.
int LongestLine(std::span<const LineSegment> lines);

}  // namespace qef
