#include "contrast/guide/simplex.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>

namespace qef {
namespace {

constexpr int kVariables = SimplexPoint::channels;
constexpr int kMaxEvaluations = 2000;  // which bounds the iterations too
constexpr double kStartSpread = 1.05;
constexpr double kValueTolerance = 1e-4;
constexpr double kPointTolerance = 1.0;

// How far a trial point lies beyond the centroid, in units of the worst vertex's distance from it.
constexpr double kReflection = 1;
constexpr double kExpansion = 2;
constexpr double kContraction = 0.5;
constexpr double kShrinkage = 0.5;

// The spacing of doubles at |x|; NaN if that is not finite.
double epsOf(double x) {
  return std::nextafter(std::abs(x), std::numeric_limits<double>::infinity()) - std::abs(x);
}

class Simplex {
 public:
  Simplex(const SimplexObjective& objective, const SimplexPoint& start) : m_objective(objective) {
    m_vertices[0] = Evaluate(start);
    for (int i = 0; i < kVariables; ++i) {
      SimplexPoint point = start;
      point[i] *= kStartSpread;
      m_vertices[i + 1] = Evaluate(point);
    }
    Sort();
  }

  const SimplexVertex& Best() const { return Ranked(0); }
  int Evaluations() const { return m_evaluations; }

  // Infinite values differ by NaN, which counts as agreement.
  bool Converged() const {
    const SimplexVertex& best = Best();
    const double largest = *std::max_element(best.point.val, best.point.val + kVariables);
    const double valueTolerance = std::fmax(kValueTolerance, 10 * epsOf(best.value));
    const double pointTolerance = std::fmax(kPointTolerance, 10 * epsOf(largest));
    return std::none_of(m_vertices.begin(), m_vertices.end(), [&](const SimplexVertex& vertex) {
      return std::abs(vertex.value - best.value) > valueTolerance ||
             cv::norm(vertex.point - best.point, cv::NORM_INF) > pointTolerance;
    });
  }

  void Step() {
    const SimplexVertex worst = Ranked(kVariables);
    const SimplexPoint centroid = Centroid();
    const auto trial = [&](double beyond) {
      return Evaluate((1 + beyond) * centroid - beyond * worst.point);
    };

    const SimplexVertex reflected = trial(kReflection);
    if (reflected.value < Best().value) {
      const SimplexVertex expanded = trial(kExpansion);
      ReplaceWorst(expanded.value < reflected.value ? expanded : reflected);
    } else if (reflected.value < Ranked(kVariables - 1).value) {
      ReplaceWorst(reflected);
    } else if (reflected.value < worst.value) {
      const SimplexVertex outside = trial(kContraction);
      outside.value <= reflected.value ? ReplaceWorst(outside) : Shrink();
    } else {
      const SimplexVertex inside = trial(-kContraction);
      inside.value < worst.value ? ReplaceWorst(inside) : Shrink();
    }
  }

 private:
  const SimplexVertex& Ranked(int rank) const { return m_vertices[m_order[rank]]; }

  SimplexVertex Evaluate(const SimplexPoint& point) {
    ++m_evaluations;
    return {point, m_objective(point)};
  }

  // Of all vertices but the worst.
  SimplexPoint Centroid() const {
    SimplexPoint centroid;
    for (int rank = 0; rank < kVariables; ++rank) centroid += Ranked(rank).point;
    for (double& coordinate : centroid.val) coordinate /= kVariables;
    return centroid;
  }

  // The objective has plateaus, so the order of equal values steers the search: a full sort leaves
  // them in the order of their storage, and a new vertex stays behind its equals.
  void Sort() {
    std::iota(m_order.begin(), m_order.end(), 0);
    std::stable_sort(m_order.begin(), m_order.end(),
                     [&](int a, int b) { return m_vertices[a].value < m_vertices[b].value; });
  }

  void ReplaceWorst(const SimplexVertex& vertex) {
    m_vertices[m_order.back()] = vertex;
    for (int rank = kVariables; rank > 0 && Ranked(rank - 1).value > vertex.value; --rank) {
      std::swap(m_order[rank - 1], m_order[rank]);
    }
  }

  void Shrink() {
    const SimplexPoint best = Best().point;
    for (int rank = 1; rank <= kVariables; ++rank) {
      m_vertices[m_order[rank]] = Evaluate(best + kShrinkage * (Ranked(rank).point - best));
    }
    Sort();
  }

  const SimplexObjective& m_objective;
  std::array<SimplexVertex, kVariables + 1> m_vertices;
  std::array<int, kVariables + 1> m_order{};  // from the best to the worst
  int m_evaluations = 0;
};

}  // namespace

SimplexVertex nelderMeadMinimize(const SimplexObjective& objective, const SimplexPoint& start) {
  Simplex simplex(objective, start);
  while (simplex.Evaluations() < kMaxEvaluations && !simplex.Converged()) simplex.Step();
  return simplex.Best();
}

}  // namespace qef
