/*
 * Looks for a needle in one image and reports its angle, score and line. Preprocess has to run
 * before DetectNeedle: it halves the image, stretches and smooths it and settles the entry side,
 * all of which detection reads from members. DetectNeedle goes from the line response through a
 * threshold and Hough segments to one selected line and its angle, and gives up at the first step
 * without a result. The returned line is in pixels of the half-size image.
 */
#include "speckle/needle/needleangle.h"

#include <cmath>
#include <numbers>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "speckle/needle/lineclusters.h"
#include "speckle/needle/needlefilters.h"
#include "speckle/needle/ridgetrace.h"

namespace qef {
namespace {

constexpr double kDetectorGainDb = -11.0;
constexpr float kResizeScale = 0.5f;
constexpr float kDiffusionRate = 0.25f;

// Lengths are in pixels of the half-size image.
constexpr int kHoughVotes = 50;
constexpr double kHoughShortestLine = 20;
constexpr double kHoughWidestGap = 10;

constexpr float kClusterExtension = 0.2f;  // of a segment's length
constexpr float kClusterDegrees = 6.0f;
constexpr float kClusterBandWidth = 10.0f;

constexpr int kCornerColumns = 5;  // how far from its corner a needle may cross the top row
constexpr int kCornerRows = 6;     // how far above the image it may cross the first column
constexpr int kEdgeColumns = 20;   // how far from the side its echo may begin
constexpr int kBottomRows = 5;     // how far from the bottom it must end

std::vector<LineSegment> HoughSegments(const cv::Mat1b& binary) {
  std::vector<cv::Vec4i> found;
  cv::HoughLinesP(binary, found, 1, std::numbers::pi / 180, kHoughVotes, kHoughShortestLine,
                  kHoughWidestGap);
  std::vector<LineSegment> segments;
  segments.reserve(found.size());
  for (const cv::Vec4i& ends : found) segments.push_back({{ends[0], ends[1]}, {ends[2], ends[3]}});
  return segments;
}

std::optional<std::vector<LineSegment>> JoinCollinear(const std::vector<LineSegment>& pieces) {
  std::vector<int> labels;
  // Pieces are joined through their neighbours, so a chain of them along one needle becomes one
  // class even if the outermost two do not match each other.
  const int classes = cv::partition(pieces, labels, [](const LineSegment& a, const LineSegment& b) {
    return IsSameNeedleLine(a, b, kClusterExtension, kClusterDegrees, kClusterBandWidth);
  });
  return MergeClusterLines(pieces, classes, labels);
}

}  // namespace

// In degrees and pixels; the limits themselves are excluded.
struct NeedleAngle::SegmentLimits {
  float minAngle;
  float maxAngle;
  float minLength;
  float maxLength;

  bool Admit(float angle, float length) const {
    return angle > minAngle && angle < maxAngle && length > minLength && length < maxLength;
  }
};

// The parameters are copied, because preprocessing changes the spacings and may fill in the
// direction.
NeedleAngle::NeedleAngle(const NeedleDetectorParams& params, cv::Mat1b input)
    : m_params(params), m_input_img(std::move(input)) {}

void NeedleAngle::Preprocess() {
  m_gray_map = GainCurve(kDetectorGainDb).grayMap;
  cv::Mat1b resized;
  cv::resize(m_input_img, resized, {}, kResizeScale, kResizeScale, cv::INTER_LINEAR);
  // Half as many pixels cover the same extent, so each spacing doubles: 0.1 becomes 0.2. A second
  // run on the same object would double it again.
  m_params.rowSpacing /= kResizeScale;
  m_params.colSpacing /= kResizeScale;
  EnhanceNeedle(resized);
  m_preprocess_img = Smoothed(resized);
  NeedleDir();
}

void NeedleAngle::EnhanceNeedle(cv::Mat1b image) const {
  // The image header is passed by value but shares its pixels, so the caller's resized image is
  // changed in place.
  ApplyStretch(NeedleStretch(image, m_gray_map), image);
}

// A Gaussian without a pass gives no image.
cv::Mat1b NeedleAngle::Smoothed(cv::Mat1b image) const {
  cv::Mat1b smoothed;
  if (m_params.sigma > 0) {
    for (int pass = 0; pass < m_params.passes; ++pass) {
      // The first pass reads the input and the later ones blur the previous result again.
      cv::GaussianBlur(pass == 0 ? image : smoothed, smoothed, {3, 3}, m_params.sigma);
    }
  } else {
    AnisotropicDiffusion(image, smoothed, m_params.passes, kDiffusionRate);
  }
  return smoothed;
}

void NeedleAngle::NeedleDir() {
  if (m_preprocess_img.empty()) {
    // The place is spelled out, so that hosts log the same report from every build.
    constexpr int kReportedLine = 134;
    cv::error(cv::Error::StsAssert, "!m_preprocess_img.empty()", "NeedleAngle::NeedleDir",
              "needleangle", kReportedLine);
  }
  // A direction that was given is kept; the image decides only if it is undecided.
  if (m_params.direction != NeedleSide::kUndecided) return;
  const double left = cv::sum(m_preprocess_img.col(0))[0];
  const double right = cv::sum(m_preprocess_img.col(m_preprocess_img.cols - 1))[0];
  // The side whose outermost column is brighter in total is taken as the entry side. Equal sums
  // give the left.
  m_params.direction = right > left ? NeedleSide::kRight : NeedleSide::kLeft;
}

std::optional<NeedleDetection> NeedleAngle::DetectNeedle() {
  LineResponse(m_preprocess_img, m_response_img);
  // Only responses above the threshold become 255; one equal to it becomes 0.
  cv::threshold(m_response_img, m_binary_img, m_params.threshold, 255, cv::THRESH_BINARY);
  const std::optional<LineSegment> line = SelectLine(HoughSegments(m_binary_img));
  if (!line) return std::nullopt;
  const std::optional<float> angle =
      CalcNeedleAngle(m_preprocess_img, *line, m_params.rowSpacing, m_params.colSpacing);
  if (!angle) return std::nullopt;
  // The score is taken from the response image, where the strengths that the threshold removed are
  // still present.
  return NeedleDetection{*angle, LineScore(m_response_img, *line), *line};
}

std::optional<LineSegment> NeedleAngle::SelectLine(std::span<const LineSegment> segments) const {
  // Pieces pass wider limits than the joined line. A piece 10 pixels long is admitted here,
  // although a line of that length would fail the second set.
  constexpr SegmentLimits kPiece{15, 80, 1, 5000};
  constexpr SegmentLimits kWholeNeedle{20, 75, 15, 2000};

  const std::vector<LineSegment> pieces = FilterSegments(segments, kPiece, /*edgeCheck=*/false);
  if (pieces.empty()) return std::nullopt;
  const std::optional<std::vector<LineSegment>> merged = JoinCollinear(pieces);
  if (!merged) return std::nullopt;

  const bool several = merged->size() > 1;
  // The edge check serves to choose between several lines, so a single line is spared it but must
  // still meet the limits.
  std::vector<LineSegment> lines = FilterSegments(*merged, kWholeNeedle, /*edgeCheck=*/several);
  // If none of several lines passes, all of them return, including those outside the angle and
  // length limits. A single line that fails ends the search.
  if (lines.empty() && several) lines = *merged;
  if (lines.empty()) return std::nullopt;

  const LineSegment longest = lines[LongestLine(lines)];
  // Only the longest line is tested; if it fails, no shorter one takes its place.
  if (!EntersInTopThird(FitSegmentLine(longest))) return std::nullopt;
  return longest;
}

std::vector<LineSegment> NeedleAngle::FilterSegments(std::span<const LineSegment> segments,
                                                     const SegmentLimits& limits,
                                                     bool edgeCheck) const {
  std::vector<LineSegment> kept;
  for (const LineSegment& given : segments) {
    // StartsAtEdge relies on this order, in which first is the left end.
    const LineSegment segment = given.LeftToRight();
    const LineEquation line = FitSegmentLine(segment);
    // Admit has to come first. A vertical or level segment has slope 0 and so an angle of 0, which
    // both sets of limits refuse before ComesFromEntrySide divides by the slope.
    if (limits.Admit(std::abs(line.Degrees()), segment.Length()) && ComesFromEntrySide(line) &&
        (!edgeCheck || StartsAtEdge(segment))) {
      kept.push_back(segment);
    }
  }
  return kept;
}

bool NeedleAngle::ComesFromEntrySide(const LineEquation& line) const {
  if (line.intercept <= -kCornerRows) return false;
  // The column at which the line crosses row 0. From the left, slope 0.5 and intercept 2 give
  // column -4, which passes. From the right in an image 200 columns wide, slope -0.5 and intercept
  // 99 give 198, which is beyond 195 and passes.
  const auto topColumn = static_cast<float>(-line.intercept / line.slope);
  if (m_params.direction == NeedleSide::kRight) {
    return line.slope < 0 && topColumn > m_preprocess_img.cols - kCornerColumns;
  }
  return line.slope > 0 && topColumn < kCornerColumns;
}

// For a segment that comes from the entry side, so that its end on that side is the upper one.
bool NeedleAngle::StartsAtEdge(const LineSegment& segment) const {
  const bool fromRight = m_params.direction == NeedleSide::kRight;
  const cv::Point entry = fromRight ? segment.last : segment.first;
  const cv::Point tip = fromRight ? segment.first : segment.last;
  // In an image 200 columns wide, a right end at column 185 is 15 columns from the edge and
  // passes.
  const int columnsFromEdge = fromRight ? m_preprocess_img.cols - entry.x : entry.x;
  return columnsFromEdge < kEdgeColumns && entry.y < m_preprocess_img.rows / 3 &&
         tip.y < m_preprocess_img.rows - kBottomRows;
}

bool NeedleAngle::EntersInTopThird(const LineEquation& line) const {
  if (line.slope == 0) return false;
  // The side follows from the sign of the slope here, not from the direction. With 200 columns and
  // 100 rows, slope -0.5 and intercept 120 give row 20.5 at column 199, which is within the limit
  // of 33.
  const int entryColumn = line.slope < 0 ? m_preprocess_img.cols - 1 : 0;
  const int lowestRow = m_preprocess_img.rows / 3;
  return static_cast<float>(line.At(entryColumn)) <= static_cast<float>(lowestRow);
}

}  // namespace qef
