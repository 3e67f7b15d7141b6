/*
 * Minimises a function of four parameters without analytic derivatives. Each round brackets a
 * minimum along the current direction, narrows the bracket by golden section and takes a new
 * forward-difference gradient at the result. The change in position and gradient then updates an
 * estimate of the inverse Hessian, which bends the next direction. After a worse value or four
 * updates the estimate returns to the identity, which means plain steepest descent.
 */
#include "contrast/tic/optimiser.h"

#include <algorithm>
#include <utility>

namespace qef {
namespace {

constexpr int kMaxIterations = 100;
constexpr int kUpdatesBeforeRestart = 4;
constexpr double kDifferenceStep = 0.001;
constexpr double kFlatGradient = 1e-4;
constexpr double kMinCurvature = 1e-5;

constexpr int kMaxBracketSteps = 20;
constexpr double kMinDirectionLength = 1e-8;
constexpr double kMinParameter = 1e-10;

constexpr int kMaxSections = 20;
// The two fractions add up to 1, and 0.618 squared is about 0.382. That lets one probe of a
// bracket serve again in the shortened one.
constexpr double kNearSection = 0.382;
constexpr double kFarSection = 0.618;
constexpr double kNarrowBracket = 1e-4;

struct Bracket {
  TicParameters from;
  TicParameters to;

  TicParameters At(double fraction) const { return from + fraction * (to - from); }
};

// OpenCV's operator multiplies by the reciprocal, and the search magnifies such last digits.
template <typename Matrix>
Matrix TicMatrixDivide(Matrix matrix, double divisor) {
  for (double& element : matrix.val) element /= divisor;
  return matrix;
}

TicParameters KeptPositive(TicParameters p) {
  // With the element as first argument, std::max lets NaN through instead of turning it into the
  // floor.
  for (double& element : p.val) element = std::max(element, kMinParameter);
  return p;
}

// `value` is the objective at `p`.
TicParameters TicNumericGradient(const TicObjective& objective, const TicParameters& p,
                                 double value) {
  TicParameters gradient;
  for (int i = 0; i < kTicParameterCount; ++i) {
    TicParameters ahead = p;
    ahead[i] += kDifferenceStep;
    gradient[i] = (objective(ahead) - value) / kDifferenceStep;
  }
  return gradient;
}

// Adds the curvature seen along the step and removes what the old estimate predicted for it. The
// floor keeps both divisors positive where the curvature is negative or tiny. A step of zero with
// no change in gradient leaves the matrix as it was.
cv::Matx44d TicDfpUpdate(const cv::Matx44d& inverseHessian, const cv::Matx41d& step,
                         const cv::Matx41d& gradientChange) {
  const auto floored = [](double value) { return value > kMinCurvature ? value : kMinCurvature; };
  const cv::Matx41d column = inverseHessian * gradientChange;
  const cv::Matx14d row = gradientChange.t() * inverseHessian;
  return inverseHessian + TicMatrixDivide(step * step.t(), floored(step.dot(gradientChange))) -
         TicMatrixDivide(column * row, floored((row * gradientChange)(0)));
}

// Walks downhill in steps of length 1 until the objective rises.
Bracket TicBracketStep(const TicObjective& objective, const TicParameters& start, double startValue,
                       const TicParameters& direction) {
  TicParameters step =
      TicMatrixDivide(direction, std::max(cv::norm(direction), kMinDirectionLength));
  TicParameters behind = start;
  TicParameters here = start + step;
  double value = objective(here);
  // Also true for NaN. The walk then turns round with the start as its current point, and the
  // first probe becomes the end behind it.
  if (!(value < startValue)) {
    step = -step;
    std::swap(behind, here);
    value = startValue;
  }
  TicParameters ahead;
  for (int i = 0; i < kMaxBracketSteps; ++i) {
    ahead = here + step;
    const double valueAhead = objective(ahead);
    if (valueAhead > value) break;
    // Keeps three successive points. For (x - 2.4)^2 from 0 the walk visits 1, 2 and 3, stops at 3
    // because the value rises, and returns 1 .. 3 around the minimum.
    behind = std::exchange(here, ahead);
    value = valueAhead;
  }
  // The walk itself may try parameters at or below zero; only the ends are raised. Every point
  // between them is then positive too.
  return {KeptPositive(behind), KeptPositive(ahead)};
}

TicParameters TicGoldenSectionSearch(const TicObjective& objective, Bracket bracket) {
  struct Probe {
    TicParameters point;
    double value;
  };
  const auto probe = [&](double fraction) {
    const TicParameters point = bracket.At(fraction);
    return Probe{point, objective(point)};
  };
  Probe near = probe(kNearSection);
  Probe far = probe(kFarSection);
  for (int i = 0; i < kMaxSections; ++i) {
    if (far.value <= near.value) {
      // The bracket has to shrink before the new probe is taken, as the probe's position is a
      // fraction of it. From 0 .. 1 the new bracket is 0.382 .. 1, where the old far point at
      // 0.618 lies at the near fraction, so one evaluation per round is enough.
      bracket.from = near.point;
      near = std::exchange(far, probe(kFarSection));
    } else {
      bracket.to = far.point;
      far = std::exchange(near, probe(kNearSection));
    }
    // A bracket of length 2 is still about 1.3e-4 long after 20 rounds, so there the round limit
    // ends the search; shorter ones can stop here.
    if (cv::norm(bracket.to - bracket.from) < kNarrowBracket) break;
  }
  return (bracket.from + bracket.to) * 0.5;
}

}  // namespace

TicParameters TicMinimize(const TicObjective& objective, const TicParameters& start) {
  TicParameters point = start;
  double value = objective(point);
  TicParameters gradient = TicNumericGradient(objective, point, value);
  TicParameters direction = -gradient;
  cv::Matx44d inverseHessian = cv::Matx44d::eye();
  int updates = 0;

  for (int i = 0; i < kMaxIterations; ++i) {
    if (cv::norm(gradient) < kFlatGradient) break;
    const TicParameters next =
        TicGoldenSectionSearch(objective, TicBracketStep(objective, point, value, direction));
    // The search returns the middle of its last bracket, a point it has not evaluated.
    const double nextValue = objective(next);
    const TicParameters nextGradient = TicNumericGradient(objective, next, nextValue);

    // A step that made things worse is kept too; only the curvature is forgotten.
    if (nextValue > value || updates == kUpdatesBeforeRestart) {
      inverseHessian = cv::Matx44d::eye();
      direction = -nextGradient;
      updates = 0;
    } else {
      // Needs the old point and gradient, so it must run before they are replaced below.
      inverseHessian = TicDfpUpdate(inverseHessian, next - point, nextGradient - gradient);
      direction = -(inverseHessian * nextGradient);
      ++updates;
    }
    point = next;
    value = nextValue;
    gradient = nextGradient;
  }
  return point;
}

}  // namespace qef
