#include "speckle/fusion/footprints.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
#include <vector>

#include "speckle/fusion/depthprofile.h"

namespace qef {
namespace {

constexpr double kOriginCorrection = 0.08;  // of the footprint

// The sector's tuning is for frames of this size.
constexpr double kSectorSamples = 1024;
constexpr double kSectorLines = 120;
constexpr double kSectorFadeSamples = 50;
constexpr double kFewLinesFadeShare = 0.05;
constexpr int kSectorFadeSamplesPerLine = 2;
constexpr int kSectorUnfadedLines = 2;  // on either side

constexpr double kThird = 1.0 / 3;
constexpr double kWedgeHandover =
    0.8 - 2 * kThird;  // what the unsteered frame gives up at the edge

// Writes weightAt(line, sample) into the valid samples of the given lines.
template <typename WeightAt>
void FillValid(const Footprint& footprint, cv::Range lines, cv::Mat1f& weights, WeightAt weightAt) {
  for (int line = lines.start; line < lines.end; ++line) {
    const int count = std::min(footprint.validCounts[line], weights.cols);
    float* row = weights[line];
    for (int sample = 0; sample < count; ++sample)
      row[sample] = static_cast<float>(weightAt(line, sample));
  }
}

template <typename WeightAt>
void FillValid(const Footprint& footprint, cv::Mat1f& weights, WeightAt weightAt) {
  FillValid(footprint, {0, weights.rows}, weights, weightAt);
}

template <typename Function>
std::vector<float> Tabulate(std::span<const double> values, Function function) {
  std::vector<float> table(values.size());
  std::transform(values.begin(), values.end(), table.begin(), function);
  return table;
}

// A sample at (line, depth) was acquired on the line that starts at lines[line] - shifts[depth].
struct SteeredGrid {
  std::vector<float> lines;
  std::vector<float> shifts;

  float StartOf(int line, int sample) const { return lines[line] - shifts[sample]; }
};

// In shares of the footprint, from its left edge.
SteeredGrid LinearGrid(const Footprint& footprint, double steerAngle) {
  const double span = footprint.Span();
  return {Tabulate(footprint.positions,
                   [&](double position) { return (position - footprint.leftEdge) / span; }),
          Tabulate(footprint.depths,
                   [&](double depth) { return std::tan(steerAngle) * depth / span; })};
}

// In radians.
SteeredGrid CurvedGrid(const Footprint& footprint, double steerAngle) {
  return {{footprint.positions.begin(), footprint.positions.end()},
          Tabulate(footprint.depths, [&](double depth) {
            return CurvedSteeringShift(steerAngle, footprint.params.radius, depth);
          })};
}

// Lines that pivot below the surface make the footprint end earlier on one side.
double OriginCorrectedWeight(const Footprint& footprint, double across) {
  if (footprint.params.originDepth > 0) {
    if (footprint.steerAngle < 0 && across > 0.5) across += kOriginCorrection;
    if (footprint.steerAngle > 0 && across < 0.5) across -= kOriginCorrection;
  }
  return footprint.ramp(across);
}

// The angle of the element whose steered line passes through a sample: a root of a quadratic in
// its tangent, on the side from which the steering comes.
std::optional<double> SourceElement(double steerAngle, double radius, double lineAngle,
                                    double depth) {
  const double steering = std::tan(steerAngle);
  const double cosine = std::cos(lineAngle);
  const double quadratic = -steering * radius;
  if (!(std::abs(quadratic) > DBL_EPSILON && std::abs(cosine) > DBL_EPSILON)) return std::nullopt;

  const double fromCentre = depth - radius / cosine;
  const double axial = depth * cosine;
  const double linear = radius - std::sin(lineAngle) * steering * fromCentre - axial;
  const double constant = std::sin(lineAngle) * fromCentre - steering * axial;
  const double root = std::sqrt(linear * linear - constant * 4 * quadratic);
  if (!(root > 0)) return std::nullopt;

  for (const double signedRoot : {root, -root}) {
    const double element = std::atan((signedRoot - linear) / quadratic * 0.5);
    const double beyondLine = steerAngle >= 0 ? element - lineAngle : lineAngle - element;
    if (beyondLine <= DBL_EPSILON) return element;
  }
  return std::nullopt;
}

// The samples over which a sector fades in on its outermost line.
struct SectorFade {
  double start;
  double end;
};

SectorFade SectorFadeOf(cv::Size size) {
  const double scale = size.width / kSectorSamples;
  double start = std::floor(kSectorFadeSamples / scale);
  if (size.height < kSectorLines) start = std::floor(start / kFewLinesFadeShare);
  return {start, start + std::floor(kSectorFadeSamples * scale)};
}

// A sample as seen from the moved apex.
struct SectorSample {
  float range;  // in samples
  double angle;
};

SectorSample FromMovedApex(const FusionParams& params, double lineAngle, double depth,
                           double apexOffset) {
  const auto axial = static_cast<float>(std::cos(lineAngle) * depth);
  const auto lateral = static_cast<float>(std::sin(lineAngle) * depth - apexOffset);
  const float distance = std::sqrt(lateral * lateral + axial * axial);
  const double sampleLength = (params.endDepth - params.startDepth) / params.width;
  return {static_cast<float>(std::abs(distance - params.startDepth) / sampleLength),
          std::asin(double{lateral / distance})};
}

// An angle of 0 marks a sample outside the sector. That gets no weight, unless the angle 0 itself
// lies on the rising slope.
double SectorRampWeight(const Footprint& footprint, float angle, bool fromLastLine) {
  const double fromEdge =
      fromLastLine ? footprint.positions.back() - angle : angle - footprint.positions.front();
  const double across = fromEdge / footprint.Span();
  return angle == 0 && across >= footprint.ramp.width ? 0 : footprint.ramp.Closed(across);
}

// Where a sample lies in the wedge that the opposite frame misses: 1 at the region's edge, 0 at the
// wedge's, and -1 as far again inwards.
double PlaceInWedge(const Footprint& footprint, const SteeredGrid& opposite, int line, int sample) {
  const int edgeLine = footprint.steerAngle < 0 ? 0 : footprint.params.height - 1;
  const float start = opposite.StartOf(line, sample);
  if (footprint.params.linearArray) {
    return (opposite.lines[edgeLine] - start) / opposite.shifts[sample];
  }
  const double edge =
      footprint.steerAngle < 0 ? footprint.positions.front() : footprint.positions.back();
  return (start - edge) / (opposite.StartOf(edgeLine, sample) - edge);
}

cv::Range HalfOfLines(int lines, bool first) {
  const int middle = lines - lines / 2;
  return first ? cv::Range(0, middle) : cv::Range(middle, lines);
}

}  // namespace

double FootprintRamp::Closed(double across) const {
  if (!(across >= 0 && across <= 1)) return 0;
  const double slope = (1 - start) / width;
  if (across < width) return start + slope * across;
  return across <= 1 - width ? 1 : start + slope * (1 - across);
}

double FootprintRamp::operator()(double across) const { return across < 1 ? Closed(across) : 0; }

double CurvedSteeringShift(double steerAngle, double radius, double depth) {
  return steerAngle - std::asin(-(std::sin(steerAngle) * radius) / (depth - radius));
}

void LinearWeights(const Footprint& footprint, cv::Mat1f weights) {
  const SteeredGrid grid = LinearGrid(footprint, footprint.steerAngle);
  FillValid(footprint, weights, [&](int line, int sample) {
    return OriginCorrectedWeight(footprint, grid.StartOf(line, sample));
  });
}

void CurvedWeights(const Footprint& footprint, cv::Mat1f weights) {
  const SteeredGrid grid = CurvedGrid(footprint, footprint.steerAngle);
  FillValid(footprint, weights, [&](int line, int sample) {
    return OriginCorrectedWeight(
        footprint, (grid.StartOf(line, sample) - footprint.leftEdge) / footprint.Span());
  });
}

void IntersectionWeights(const Footprint& footprint, std::span<const float> profile,
                         cv::Mat1f weights) {
  // Here the last sample lies at the end depth itself.
  const FusionParams& params = footprint.params;
  const double step = (params.endDepth - params.startDepth) / std::max(weights.cols - 1, 1);
  const std::vector<double> depths = SampleDepths(params.startDepth, step, weights.cols);
  FillValid(footprint, weights, [&](int line, int sample) {
    const std::optional<double> element = SourceElement(footprint.steerAngle, params.radius,
                                                        footprint.positions[line], depths[sample]);
    if (!element) return 0.0;
    return footprint.ramp.Closed((*element - footprint.leftEdge) / footprint.Span()) *
           profile[sample];
  });
}

double ScaledApexOffset(double apexOffset, cv::Size size) {
  return std::min(size.height / kSectorLines, 1.0) * (size.width / kSectorSamples * apexOffset);
}

void SectorWeights(const Footprint& footprint, std::span<const double> lineAngles,
                   double apexOffset, cv::Mat1f weights) {
  const SectorFade fade = SectorFadeOf(weights.size());
  const bool fromLastLine = apexOffset > 0;
  const double width = weights.cols;
  FillValid(footprint, weights, [&](int line, int sample) {
    const SectorSample seen =
        FromMovedApex(footprint.params, lineAngles[line], footprint.depths[sample], apexOffset);
    const double delay =
        double{kSectorFadeSamplesPerLine} * (fromLastLine ? weights.rows - line : line);
    // The fade compares shares of the width, the sample's rounded to single precision, so that a
    // whole number of samples may fall on either side of an end.
    const float place = seen.range / static_cast<float>(weights.cols);
    const double low = (fade.start + delay) / width, high = (fade.end + delay) / width;
    const bool lineFades = line >= kSectorUnfadedLines && line < weights.rows - kSectorUnfadedLines;
    if (lineFades && low < place && place < high) return (place - low) / (high - low);
    const bool inside = apexOffset != 0 && seen.range - delay >= fade.end &&
                        seen.angle >= footprint.positions.front() &&
                        seen.angle <= footprint.positions.back();
    return SectorRampWeight(footprint, inside ? static_cast<float>(seen.angle) : 0, fromLastLine);
  });
}

// At depth 0 the wedge has no width and a place in it is infinite or NaN: each frame has its third.
void ThreeFrameWeights(const Footprint& footprint, cv::Mat1f weights, cv::Mat1f unsteeredWeights) {
  const SteeredGrid opposite = footprint.params.linearArray
                                   ? LinearGrid(footprint, -footprint.steerAngle)
                                   : CurvedGrid(footprint, -footprint.steerAngle);
  FillValid(footprint, weights, [&](int line, int sample) {
    const double place = PlaceInWedge(footprint, opposite, line, sample);
    if (!(std::abs(place) <= 1)) return kThird;
    return 2 * kThird + place * (place > 0 ? kWedgeHandover : kThird);
  });
  const cv::Range ownHalf = HalfOfLines(weights.rows, footprint.steerAngle < 0);
  FillValid(footprint, ownHalf, unsteeredWeights, [&](int line, int sample) {
    const double place = PlaceInWedge(footprint, opposite, line, sample);
    return place > 0 && place <= 1 ? kThird - place * kWedgeHandover : kThird;
  });
}

void CompleteThreeFrameWeights(const cv::Mat1f& unsteered, cv::Mat1f left, cv::Mat1f right) {
  const int middle = HalfOfLines(unsteered.rows, /*first=*/true).end;
  for (int line = 0; line < unsteered.rows; ++line) {
    const float* own = line < middle ? left[line] : right[line];
    float* opposite = line < middle ? right[line] : left[line];
    for (int sample = 0; sample < unsteered.cols; ++sample) {
      opposite[sample] = 1 - own[sample] - unsteered(line, sample);
    }
  }
}

}  // namespace qef
