/*
 * Splits a map into detail images and a coarse rest, and offers the weights and sums with which a
 * caller puts them together again. Each detail is a level less its expanded coarser level, so
 * adding that expansion back, with the same kernel and size, restores the level up to rounding. In
 * between, the details can be diffused, weighted by brightness and edges, or scaled.
 */
#include "slx/specklefilter/pyramid.h"

#include <algorithm>
#include <limits>

#include <opencv2/imgproc.hpp>

#include "slx/numeric/planes.h"

namespace qef::slx {
namespace {

cv::Mat1f Blurred(const cv::Mat1f& level, const cv::Mat1d& kernel) {
  cv::Mat1f blurred;
  cv::sepFilter2D(level, blurred, -1, kernel, kernel);
  return blurred;
}

}  // namespace

Pyramid BuildPyramid(const cv::Mat1d& map, int levels, const cv::Mat1d& kernel) {
  cv::Mat1f level;
  map.convertTo(level, CV_32F);
  // Must precede the stretch, which takes its scale from the smallest and largest values. A flat
  // map becomes 0 throughout.
  cv::patchNaNs(level);
  cv::normalize(level, level, 0, 255, cv::NORM_MINMAX);

  Pyramid pyramid;
  // Makes one detail fewer than there are levels; a single level leaves the whole map as the
  // coarsest. Widths from 3000 run 1500, 750, 375, 188.
  for (int i = 1; i < levels; ++i) {
    cv::Mat1f coarser;
    cv::pyrDown(Blurred(level, kernel), coarser);
    level -= Expanded(coarser, level.size(), kernel);
    pyramid.details.push_back(level);
    // Rebinds the header to the coarser buffer, so the detail just stored, which shared the old
    // one, stays untouched.
    level = coarser;
  }
  pyramid.coarsest = level;
  return pyramid;
}

cv::Mat1f Enlarged(const cv::Mat1f& level, cv::Size size) {
  cv::Mat1f enlarged;
  // The size is given because doubling cannot recover an odd one: 375 shrinks to 188, which would
  // double to 376.
  cv::resize(level, enlarged, size, 0, 0, cv::INTER_LINEAR);
  return enlarged;
}

cv::Mat1f Expanded(const cv::Mat1f& level, cv::Size size, const cv::Mat1d& kernel) {
  return Blurred(Enlarged(level, size), kernel);
}

cv::Mat1f BrightnessWeights(const cv::Mat1f& level) {
  constexpr double kDarkestWeighted = 100;
  cv::Mat1f weights;
  // In a level from 0 to 200, a grey of 150 weighs 0.5. If nothing exceeds 100, all weights are 0.
  cv::normalize(cv::max(level, kDarkestWeighted), weights, 0, 1, cv::NORM_MINMAX);
  return weights;
}

cv::Mat1f DiffusionEdges(const cv::Mat1f& level) {
  constexpr double kStrongEdge = 60;
  fex::PDEParams probe;
  probe.iterations = 1;
  probe.sigma[0] = 1;
  probe.rho[0] = 1;
  probe.fidelity[0] = 0;

  // The diffusion works in place, so it gets a copy and only its edge outputs are kept.
  cv::Mat1f discarded = level.clone();
  cv::Mat1f edges = cv::Mat1f::zeros(level.size());
  cv::Mat1f oriented = cv::Mat1f::zeros(level.size());
  fex::diffusionFilter4SLX(discarded[0], level.cols, level.rows, edges[0], oriented[0], &probe);
  const auto stronger = [](float first, float second) {
    return std::min(static_cast<float>(std::max(first, second) * (1 / kStrongEdge)), 1.0f);
  };
  Update(edges, stronger, oriented);
  return edges;
}

void CarryWeights(cv::Mat1f weights, const cv::Mat1f& edges, float edgeShare) {
  const auto carry = [=](float weight, float edge) {
    // Weight 0.5, edge 0.8 and share 0.25 give 0.3 + 0.2 = 0.5; without an edge the result is 0.
    return (1 - edgeShare) * (weight * edge) + edgeShare * edge;
  };
  Update(weights, carry, edges);
}

void Diffuse(cv::Mat1f detail, fex::PDEParams& schedule) {
  cv::Mat1f edges(detail.size());
  cv::Mat1f oriented(detail.size());
  fex::diffusionFilter4SLX(detail[0], detail.cols, detail.rows, edges[0], oriented[0], &schedule);
}

void AddWeightedDetail(cv::Mat1f level, const cv::Mat1f& detail, const cv::Mat1f& weights,
                       float boost) {
  const auto add = [=](float grey, float fine, float weight) {
    // A weight of 0 still adds the plain detail.
    return grey + fine * (boost * weight + 1);
  };
  Update(level, add, detail, weights);
}

void AddScaledDetail(cv::Mat1f level, const cv::Mat1f& detail, float factor) {
  double highest = std::numeric_limits<double>::infinity();
  double lowest = -highest;
  // A factor up to 1 cannot amplify, so its limits stay infinite. With factor 3 and detail from -8
  // to 12, a 5 adds 12 and not 15.
  if (factor > 1) cv::minMaxIdx(detail, &lowest, &highest);
  const auto add = [=, low = static_cast<float>(lowest), high = static_cast<float>(highest)](
                       float grey, float fine) {
    return grey + std::max(std::min(factor * fine, high), low);
  };
  Update(level, add, detail);
}

}  // namespace qef::slx
