#include "slxmeasure/profilefit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/saturate.h"

namespace qef {
namespace {

using Values = std::vector<double>;

// The first sample of a top or a valley, or an end of the profile.
struct Turn {
  int sample;
  bool isTop;
};

// On one side of a top, the lowest sample before the ground is as high again (the saddle), and
// before it is higher (the base).
struct Flank {
  int saddle;
  int base;
};

struct Top {
  int sample;
  int leftSaddle;
  int rightSaddle;
};

std::vector<Turn> FindTurns(const Values& values) {
  std::vector<Turn> turns;
  const int count = static_cast<int>(values.size());
  int runStart = 0;
  int direction = 0;
  for (int sample = 1; sample < count; ++sample) {
    if (values[sample] == values[runStart]) continue;
    const int next = values[sample] > values[runStart] ? 1 : -1;
    if (next != direction) turns.push_back({runStart, direction > 0});
    direction = next;
    runStart = sample;
  }
  if (count > 0) turns.push_back({count - 1, false});
  return turns;
}

// For each top, its flank on the side from which the turns are walked.
std::vector<Flank> peakBaseStack(const Values& values, const std::vector<Turn>& turns) {
  struct Hill {
    double height;
    int valley;
  };
  std::vector<Hill> hills;
  std::vector<Flank> flanks;
  int valley = 0;
  const auto absorbWhile = [&](auto isPassed) {
    for (; !hills.empty() && isPassed(hills.back().height); hills.pop_back()) {
      if (values[hills.back().valley] < values[valley]) valley = hills.back().valley;
    }
    return valley;
  };
  for (const Turn& turn : turns) {
    const double value = values[turn.sample];
    if (turn.isTop) {
      const int saddle = absorbWhile([&](double height) { return height < value; });
      const int base = absorbWhile([&](double height) { return height <= value; });
      flanks.push_back({saddle, base});
      hills.push_back({value, base});
    } else {
      valley = turn.sample;
      while (!hills.empty() && values[hills.back().valley] > value) hills.pop_back();
    }
  }
  return flanks;
}

std::vector<Top> ProminentTops(const Values& values, double minProminence) {
  const std::vector<Turn> turns = FindTurns(values);
  const std::vector<Flank> lefts = peakBaseStack(values, turns);
  const std::vector<Flank> rights = peakBaseStack(values, {turns.rbegin(), turns.rend()});
  auto left = lefts.begin();
  auto right = rights.rbegin();
  std::vector<Top> tops;
  for (const Turn& turn : turns) {
    if (!turn.isTop) continue;
    const double height = values[turn.sample];
    if (height > 0 && height - std::max(values[left->base], values[right->base]) >= minProminence) {
      tops.push_back({turn.sample, left->saddle, right->saddle});
    }
    ++left;
    ++right;
  }
  return tops;
}

// Where the profile falls to half the top's height on the way to `bound`, or else the bound.
double HalfHeightEdge(const Values& values, int top, int bound) {
  const double half = 0.5 * values[top];
  const int step = bound < top ? -1 : 1;
  for (int inner = top; inner != bound; inner += step) {
    const int outer = inner + step;
    if (values[outer] > half) continue;
    return outer - step * (half - values[outer]) / (values[inner] - values[outer]);
  }
  return bound;
}

// A peak ends at its own saddles, or at its neighbours' where those lie nearer.
std::vector<ProfilePeak> findProfilePeaks(const Values& values, double minProminence) {
  const std::vector<Top> tops = ProminentTops(values, minProminence);
  std::vector<ProfilePeak> peaks;
  for (auto top = tops.begin(); top != tops.end(); ++top) {
    int first = top->leftSaddle;
    int last = top->rightSaddle;
    if (top != tops.begin() && top[-1].rightSaddle <= top->sample) {
      first = std::max(first, top[-1].rightSaddle);
    }
    if (top + 1 != tops.end() && top[1].leftSaddle >= top->sample) {
      last = std::min(last, top[1].leftSaddle);
    }
    peaks.push_back({top->sample, HalfHeightEdge(values, top->sample, last) -
                                      HalfHeightEdge(values, top->sample, first)});
  }
  return peaks;
}

// The Gaussian reaches one width to either side, and is lowered to end at 0 there.
void RaiseToGaussian(const ProfilePeak& peak, double height, Values& curve) {
  const int first = std::max(RoundTo<int>(peak.sample + 1 - peak.width) - 1, 0);
  const int last =
      std::min(RoundTo<int>(peak.sample + peak.width), static_cast<int>(curve.size()) - 1);
  const auto bell = [&](int sample) {
    const double widths = (sample - peak.sample) / peak.width;
    return std::exp(-4 * std::numbers::ln2 * widths * widths);
  };
  const double lowest = std::min(bell(first), bell(last));
  if (!(lowest < 1)) return;
  for (int sample = first; sample <= last; ++sample) {
    curve[sample] = std::max(curve[sample], (bell(sample) - lowest) * height / (1 - lowest));
  }
}

}  // namespace

ProfileFit fitVesselProfile(const Values& values, double minProminence) {
  ProfileFit fit{findProfilePeaks(values, minProminence), Values(values.size())};
  for (const ProfilePeak& peak : fit.peaks) RaiseToGaussian(peak, values[peak.sample], fit.curve);
  return fit;
}

}  // namespace qef
