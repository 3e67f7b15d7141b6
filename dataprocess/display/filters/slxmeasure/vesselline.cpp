/*
 * Samples the grey values along a line across vessels, scales them to a maximum of 1, fits peaks
 * to them and records the statistics of the peaks' widths and spacings. Samples, positions and
 * profile points share one index, and the length of the caller's profile sets how many there are.
 * Peaks travel with a sample index and a width, and only the width is converted into positions.
 * Fields of the result that cannot be measured are left as the caller set them.
 */
#include "slxmeasure/vesselline.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "kcl/resourcemgr.h"
#include "slxmeasure/profilefit.h"

namespace qef {
namespace {

constexpr double kPositionsPerUnit = 10;  // of the pixel size

using Values = std::vector<double>;

// 0 outside the image and on its last row and column. Less than a pixel before the first, the
// weights extrapolate.
double Bilinear(const cv::Mat1b& image, cv::Point2d point) {
  const bool inside =
      point.x > -1 && point.x < image.cols - 1 && point.y > -1 && point.y < image.rows - 1;
  if (!inside || image.cols < 2 || image.rows < 2) return 0;
  // The cast rounds towards 0, so a point just before the image still reads pixels 0 and 1. At x =
  // -0.5 the share is -0.5 and the weights are 1.5 and -0.5: greys of 100 and 80 give 110.
  const int x = static_cast<int>(point.x);
  const int y = static_cast<int>(point.y);
  const cv::Point2d share = point - cv::Point2d(x, y);
  return image(y, x) * (1 - share.x) * (1 - share.y) + image(y + 1, x) * (1 - share.x) * share.y +
         image(y, x + 1) * share.x * (1 - share.y) + image(y + 1, x + 1) * share.x * share.y;
}

Values SampleLine(const cv::Mat1b& image, cv::Point2d from, cv::Point2d step, int count) {
  Values values(count);
  for (int i = 0; i < count; ++i) values[i] = Bilinear(image, from + i * step);
  return values;
}

Values Positions(double stepLength, int count) {
  Values positions(count);
  for (int i = 0; i < count; ++i) positions[i] = kPositionsPerUnit * stepLength * i;
  return positions;
}

// Returns false, and changes nothing, when no value is positive.
bool ScaleToMaximum(Values& values) {
  // Needs at least one value, as there is no maximum of none to read.
  const double maximum = *std::ranges::max_element(values);
  if (maximum <= 0) return false;
  for (double& value : values) value /= maximum;
  return true;
}

struct Statistics {
  double max;
  double min;
  double mean;
  double variance;
};

Statistics ProfileStats(const Values& values) {
  const auto count = static_cast<double>(values.size());
  const double mean = std::accumulate(values.begin(), values.end(), 0.0) / count;
  double squares = 0;
  for (const double value : values) squares += (value - mean) * (value - mean);
  const auto [min, max] = std::minmax_element(values.begin(), values.end());
  // This is the sample variance, divided by count - 1: widths of 2 and 4 give a mean of 3 and a
  // variance of 2. A single value gives 0 instead of a division by 0.
  return {*max, *min, mean, squares / std::max(count - 1, 1.0)};
}

// A width counts the line's length as one step for each sample.
Points InPositions(const std::vector<ProfilePeak>& peaks, const Values& positions) {
  Points converted;
  for (const ProfilePeak& peak : peaks) {
    // With 100 samples one position apart the last position is 99, so a width of 4 samples becomes
    // 4 / 100 * 99 = 3.96.
    converted.emplace_back(peak.sample,
                           peak.width / static_cast<double>(positions.size()) * positions.back());
  }
  return converted;
}

void RecordWidths(const Points& peaks, VessMeasureResult& result) {
  if (peaks.empty()) return;
  Values widths;
  for (const cv::Point2d& peak : peaks) widths.push_back(peak.y);
  const Statistics stats = ProfileStats(widths);
  result.widthMax = stats.max;
  result.widthMin = stats.min;
  result.widthMean = stats.mean;
  result.widthVariance = stats.variance;
  result.peakCount = static_cast<int>(peaks.size());
  for (const cv::Point2d& peak : peaks) {
    // The comparison can be exact because the extremes are copies of these very widths. Among
    // equal widths the last peak wins.
    if (peak.y == stats.max) result.widestIndex = cvRound(peak.x);
    if (peak.y == stats.min) result.narrowestIndex = cvRound(peak.x);
  }
}

void RecordSpacings(const std::vector<ProfilePeak>& peaks, const Values& positions,
                    VessMeasureResult& result) {
  // One peak has no neighbour to be spaced from.
  if (peaks.size() < 2) return;
  Values spacings;
  for (std::size_t i = 1; i < peaks.size(); ++i) {
    spacings.push_back(positions[peaks[i].sample] - positions[peaks[i - 1].sample]);
  }
  const Statistics stats = ProfileStats(spacings);
  result.spacingMax = stats.max;
  result.spacingMin = stats.min;
  result.spacingMean = stats.mean;
  result.spacingVariance = stats.variance;
}

void WriteProfile(const Values& positions, const Values& values,
                  std::span<VessProfilePoint> profile) {
  for (std::size_t i = 0; i < profile.size(); ++i) profile[i] = {positions[i], values[i]};
}

}  // namespace

Points CalVessMeasureResults(const cv::Mat1b& image, cv::Point2d from, cv::Point2d to,
                             double pixelSize, VessMeasureResult& result,
                             std::span<VessProfilePoint> profile) {
  const double minProminence = ResourceMgr::GetValue("DebugHelper", "SLXVessFitThresh", 0.005);
  const int count = static_cast<int>(profile.size());
  // With count - 1 steps the first and last samples fall on the two ends: 5 samples from x = 0 to
  // 8 are 2 apart. A single sample divides by 1 and lies at the start.
  const cv::Point2d step = (to - from) / std::max(count - 1, 1);
  const Values positions = Positions(cv::norm(step) * pixelSize, count);
  Values values = SampleLine(image, from, step, count);
  // Scaling comes before the fit, so that the prominence threshold is a share of the brightest
  // sample, 0.005 being half a percent of it. A line without a positive value still gets its
  // profile, but no peaks.
  if (!ScaleToMaximum(values)) {
    WriteProfile(positions, values, profile);
    return {};
  }

  ProfileFit fit = fitVesselProfile(values, minProminence);
  Points peaks = InPositions(fit.peaks, positions);
  RecordWidths(peaks, result);
  RecordSpacings(fit.peaks, positions, result);
  // The fitted curve need not peak at 1 even though the samples did, so it is scaled again.
  ScaleToMaximum(fit.curve);
  WriteProfile(positions, fit.curve, profile);
  return peaks;
}

}  // namespace qef
