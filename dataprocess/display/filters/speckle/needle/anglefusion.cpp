/*
 * Settles on one needle angle from detections made at several steer angles, and picks the sighting
 * to show. Detections are grouped into classes of agreeing angles: a single class takes the
 * unanimous path, several classes take the majority path, and several detections that all disagree
 * give nothing. Both paths return the mean angle of the winning class, while the sighting is a
 * compromise between the nearest steering and the best score. Nothing is remembered here; the
 * caller hands in its previous choice.
 */
#include "speckle/needle/anglefusion.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "speckle/needle/lineclusters.h"

namespace qef {
namespace {

using Sightings = std::span<const NeedleSighting>;

constexpr float kLowestLoneDegrees = 8.0f;
constexpr float kHighestLoneDegrees = 50.0f;
constexpr float kAgreementDegrees = 2.5f;
constexpr double kSmallestMajority = 0.3;  // of the frames with a needle
constexpr float kAlikeScores = 4.0f;
constexpr int kFarthestBestFrame = 2;  // frames before the one that is steered nearest
constexpr int kReachMargin = 10;       // pixels
constexpr int kMissing = -9999;        // the score and the columns of a frame without a needle

// The sightings that hold a needle, and their classes of agreeing angles.
struct Votes {
  // The four vectors run in parallel, with one entry for each vote. If only sightings 0 and 2 hold
  // a needle, indices is {0, 2}, so a vote's position must not be used as a sighting's.
  std::vector<int> indices;
  std::vector<float> angles;
  std::vector<LineSegment> lines;
  std::vector<int> labels;
  int classes = 0;

  int Count() const { return static_cast<int>(indices.size()); }
  int ClassSize(int label) const {
    return static_cast<int>(std::count(labels.begin(), labels.end(), label));
  }
};

Votes CollectVotes(Sightings sightings) {
  Votes votes;
  for (int i = 0; i < std::ssize(sightings); ++i) {
    if (!sightings[i].needle) continue;
    votes.indices.push_back(i);
    votes.angles.push_back(sightings[i].needle->angle);
    votes.lines.push_back(sightings[i].needle->line);
  }
  if (votes.Count() == 0) return votes;
  // Agreement is passed on from angle to angle: 20, 22 and 24 degrees form one class, although the
  // outer two are 4 degrees apart.
  votes.classes = cv::partition(votes.angles, votes.labels, [](float a, float b) {
    return std::abs(a - b) < kAgreementDegrees;
  });
  return votes;
}

int LargestClass(const Votes& votes) {
  int largest = 0;
  for (int label = 1; label < votes.classes; ++label) {
    // On a tie the lower label wins.
    if (votes.ClassSize(label) > votes.ClassSize(largest)) largest = label;
  }
  return largest;
}

double MeanAngle(const Votes& votes, int label) {
  double sum = 0;
  for (int i = 0; i < votes.Count(); ++i) {
    if (votes.labels[i] == label) sum += votes.angles[i];
  }
  return sum / votes.ClassSize(label);
}

// A needle that only one frame sees must lie within the steering. NaN does not.
bool IsPlausibleAlone(float angle, Sightings sightings) {
  // The sightings come by falling steer angle, so the front is the upper limit and the back the
  // lower. With steering from 30 down to 10 degrees, 25 passes and 9 does not.
  return angle <= sightings.front().steerAngle && angle >= sightings.back().steerAngle &&
         angle >= kLowestLoneDegrees && angle <= kHighestLoneDegrees;
}

float Score(const NeedleSighting& sighting) {
  return sighting.needle ? sighting.needle->score : kMissing;
}

int NearestSteered(Sightings sightings, double angle) {
  // If two sightings are equally near, the first one wins, which is the one with the larger steer
  // angle.
  const auto nearest =
      std::min_element(sightings.begin(), sightings.end(), [&](const auto& a, const auto& b) {
        return std::abs(a.steerAngle - angle) < std::abs(b.steerAngle - angle);
      });
  return static_cast<int>(nearest - sightings.begin());
}

std::optional<int> BestScored(Sightings sightings) {
  const auto best =
      std::max_element(sightings.begin(), sightings.end(),
                       [](const auto& a, const auto& b) { return Score(a) < Score(b); });
  // A best score of zero or less counts as no best at all, and ChooseFrame then falls back on the
  // nearest steering.
  if (Score(*best) <= 0) return std::nullopt;
  return static_cast<int>(best - sightings.begin());
}

// A newly best frame yields to the one before it if that scores almost as well.
int StepBack(Sightings sightings, int best, int previousIndex) {
  // There is no step back to sighting 0, none without a previous choice, and none if the best is
  // the previous choice. Otherwise, with sighting 4 at score 20 and sighting 3 at 17, the
  // difference of 3 is small enough to give 3.
  if (best <= 1 || previousIndex == -1 || best == previousIndex) return best;
  const float before = Score(sightings[best - 1]);
  return before > 0 && std::abs(before - Score(sightings[best])) < kAlikeScores ? best - 1 : best;
}

int ChooseFrame(Sightings sightings, int nearest, std::optional<int> best) {
  if (!best) return nearest;
  // With nearest 5, a best of 3, 4 or 5 is taken, while 2 or 6 gives way to 5. If sighting 5 has
  // no needle, its score is negative and the best is taken wherever it lies.
  const bool closeBefore = *best >= nearest - kFarthestBestFrame && *best <= nearest;
  return closeBefore || Score(sightings[nearest]) < 0 ? *best : nearest;
}

std::optional<FusedNeedle> FuseUnanimous(Sightings sightings, const Votes& votes,
                                         int previousIndex) {
  const double angle = MeanAngle(votes, 0);
  const int nearest = NearestSteered(sightings, angle);
  // The angle is dropped if neither the sighting steered nearest to it nor the one before holds a
  // needle.
  if (nearest > 0 && !sightings[nearest].needle && !sightings[nearest - 1].needle)
    return std::nullopt;
  std::optional<int> best = BestScored(sightings);
  if (best) best = StepBack(sightings, *best, previousIndex);
  return FusedNeedle{static_cast<float>(angle), ChooseFrame(sightings, nearest, best)};
}

// Whether `line` reaches clearly further towards its entry side than the chosen frame's.
bool ReachesFurther(const LineSegment& line, float angle, const NeedleSighting& chosen) {
  const LineSegment other =
      chosen.needle ? chosen.needle->line : LineSegment{{kMissing, kMissing}, {kMissing, kMissing}};
  return (angle > 0 && line.last.x - other.last.x > kReachMargin) ||
         (angle < 0 && other.first.x - line.first.x > kReachMargin);
}

std::optional<FusedNeedle> FuseMajority(Sightings sightings, const Votes& votes) {
  const int majority = LargestClass(votes);
  // The share must exceed the limit: 3 of 10 votes are too few, 4 of 10 are enough.
  if (static_cast<double>(votes.ClassSize(majority)) / votes.Count() <= kSmallestMajority)
    return std::nullopt;
  const double angle = MeanAngle(votes, majority);
  int index = ChooseFrame(sightings, NearestSteered(sightings, angle), BestScored(sightings));

  const int longest = LongestLine(votes.lines);
  // A longest line from outside the majority can still decide which sighting is shown. The angle
  // returned remains that of the majority.
  if (votes.labels[longest] != majority &&
      std::abs(sightings.front().steerAngle) > votes.angles[longest] &&
      ReachesFurther(votes.lines[longest], votes.angles[longest], sightings[index])) {
    index = votes.indices[longest];
  }
  return FusedNeedle{static_cast<float>(angle), index};
}

}  // namespace

std::optional<FusedNeedle> FuseNeedleAngles(Sightings sightings, int previousIndex) {
  const Votes votes = CollectVotes(sightings);
  if (votes.Count() == 0) return std::nullopt;
  if (votes.Count() == 1 && !IsPlausibleAlone(votes.angles[0], sightings)) return std::nullopt;
  // This test must precede the next one, because a single vote is one class of one and would
  // otherwise be dropped. Angles of 20, 30 and 40 degrees end at the next test, while 20, 21 and
  // 40 go on to the majority.
  if (votes.classes == 1) return FuseUnanimous(sightings, votes, previousIndex);
  if (votes.classes == votes.Count()) return std::nullopt;
  return FuseMajority(sightings, votes);
}

}  // namespace qef
