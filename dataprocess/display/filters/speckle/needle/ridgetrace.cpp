#include "speckle/needle/ridgetrace.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace qef {
namespace {

constexpr int kProbeReach = 8;  // rows above and below the line
constexpr double kInlierRows = 5.0;
constexpr int kFitIterations = 25;
constexpr int kScoreWindow = 8;  // pixels

// A probe is kept if it is fewer rows than this from the last one kept, or else from the line.
struct TraceLimits {
  int fromLastKept;
  int fromLine;
};

constexpr TraceLimits kRightwards{5, 4};
constexpr TraceLimits kLeftwards{4, 2};

// The topmost brightest pixel above or below `centre`, if any of them is inside the image.
std::optional<cv::Point> Probe(const cv::Mat1b& image, cv::Point centre) {
  if (centre.x < 0 || centre.x >= image.cols) return std::nullopt;
  std::optional<cv::Point> brightest;
  const int bottom = std::min(centre.y + kProbeReach, image.rows - 1);
  for (int y = std::max(centre.y - kProbeReach, 0); y <= bottom; ++y) {
    if (!brightest || image(y, centre.x) > image(*brightest)) brightest = cv::Point(centre.x, y);
  }
  return brightest;
}

// `probed` is the latest probe, which stands in where the line leaves the image.
std::vector<cv::Point> Trace(const cv::Mat1b& image, const std::vector<cv::Point>& path,
                             TraceLimits limits, cv::Point& probed) {
  std::vector<cv::Point> kept;
  int referenceRow = 0;
  for (const cv::Point& point : path) {
    probed = Probe(image, point).value_or(probed);
    if (!kept.empty() && std::abs(referenceRow - probed.y) >= limits.fromLastKept) {
      referenceRow = point.y;
      if (std::abs(referenceRow - probed.y) >= limits.fromLine) continue;
    }
    kept.push_back(probed);
    referenceRow = probed.y;
  }
  return kept;
}

}  // namespace

std::vector<cv::Point> CollectLinePoints(const cv::Mat1b& image, const LineSegment& line) {
  const auto [left, right] = line.LeftToRight();
  const std::vector<cv::Point> path = LinePoints(left, right);
  const auto middle = path.begin() + std::ssize(path) / 2;

  cv::Point probed(0, 0);
  const std::vector<cv::Point> rightHalf = Trace(image, {middle, path.end()}, kRightwards, probed);
  std::vector<cv::Point> ridge =
      Trace(image, {std::reverse_iterator(middle + 1), path.rend()}, kLeftwards, probed);
  std::reverse(ridge.begin(), ridge.end());
  ridge.insert(ridge.end(), rightHalf.begin(), rightHalf.end());
  return JoinPointChain(ridge);
}

std::optional<float> CalcNeedleAngle(const cv::Mat1b& preprocessed, const LineSegment& line,
                                     float rowSpacing, float colSpacing) {
  const auto fit = RansacLineFit(CollectLinePoints(preprocessed, line), kInlierRows, kFitIterations,
                                 rowSpacing, colSpacing);
  if (!fit) return std::nullopt;
  return -fit->Degrees();
}

float LineScore(const cv::Mat1b& response, const LineSegment& line) {
  const std::vector<cv::Point> ridge = CollectLinePoints(response, line);
  const cv::Rect frame({}, response.size());
  double sum = 0;
  for (const cv::Point& point : ridge) {
    const cv::Rect window(point.x - kScoreWindow / 2, point.y - kScoreWindow / 2, kScoreWindow,
                          kScoreWindow);
    sum += cv::mean(response(window & frame))[0];
  }
  return static_cast<float>(sum / static_cast<double>(ridge.size()));
}

}  // namespace qef
