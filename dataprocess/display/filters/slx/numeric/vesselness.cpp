#include "slx/numeric/vesselness.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "common/checks.h"
#include "common/hotkernel.h"
#include "slx/numeric/planes.h"
#include "slx/numeric/weightedsum.h"

namespace qef::slx {
namespace {

constexpr int kWorkingCols = 200;
// A map at most 20 times as tall as wide, so that each work image holds at most 6.4 MB.
constexpr double kMaxWorkingRows = 4000;
// In pixel-taps (see ScaleTaps), of 0.2 to 0.45 ns each on one core, for all the passes of one
// call: under a second. The map of a plane of 1000 x 800 needs 6e7 a pass at the default scales.
constexpr double kMaxWork = 2e9;

// The images of one scale, kept for the next.
struct Derivatives {
  explicit Derivatives(cv::Size size)
      : smoothed(size), first(size), dxx(size), dyy(size), dxy(size) {}
  cv::Mat1d smoothed;
  cv::Mat1d first;
  cv::Mat1d dxx;
  cv::Mat1d dyy;
  cv::Mat1d dxy;
};

enum class Axis { kX, kY };

std::vector<double> Scales(double sigmaMax, double sigmaStep) {
  constexpr double kFirstScale = 0.1;
  constexpr int kMaxScales = 10000;
  Finite("sigmaMax", sigmaMax);
  Finite("sigmaStep", sigmaStep);
  std::vector<double> scales;
  double sigma = kFirstScale;
  for (int count = 1; sigmaMax > sigma; ++count) {
    if (!(sigmaStep > 0)) Refuse("sigmaStep is ", sigmaStep, "; it must be above 0");
    if (count > kMaxScales || sigma > kMaxSigma) {
      Refuse("sigmaMax is ", sigmaMax, " and sigmaStep is ", sigmaStep, "; they must give at most ",
             kMaxScales, " scales, none above ", kMaxSigma);
    }
    scales.push_back(sigma);
    sigma = kFirstScale + count * sigmaStep;
  }
  return scales;
}

// The blur's 8 sigma + 1 taps, and 17 for the derivatives, which cost about as much.
double ScaleTaps(double sigma) { return 8 * sigma + 18; }

// What one measure will do: its scales, on a working copy of this many rows.
struct Plan {
  std::vector<double> scales;
  double workingRows = 0;

  bool IsIdle() const { return scales.empty() || workingRows < 2; }
};

// Refuses a copy too tall, or scales that would blur it for too long in `passes` passes.
Plan Planned(cv::Size map, double sigmaMax, double sigmaStep, int passes) {
  Plan plan{Scales(sigmaMax, sigmaStep),
            std::trunc(static_cast<double>(map.height) / map.width * kWorkingCols)};
  if (plan.IsIdle()) return plan;
  if (plan.workingRows > kMaxWorkingRows) {
    Refuse("the map is ", map.width, " x ", map.height, "; its vesselness's copy of ", kWorkingCols,
           " x ", plan.workingRows, " may have at most ", kMaxWorkingRows, " rows");
  }
  double taps = 0;
  for (const double sigma : plan.scales) taps += ScaleTaps(sigma);
  const double work = passes * kWorkingCols * plan.workingRows * taps;
  if (work > kMaxWork) {
    Refuse("sigmaMax is ", sigmaMax, " and sigmaStep is ", sigmaStep, "; on a map of ", map.width,
           " x ", map.height, " their ", plan.scales.size(), " scales of vesselness, in ", passes,
           passes == 1 ? " pass" : " passes", ", would take ", work,
           " pixel-taps, and they may take at most ", kMaxWork);
  }
  return plan;
}

// Where BORDER_REFLECT_101 takes an index, however far outside: the blur of a wide scale may reach
// many times across a flat copy, and cv::borderInterpolate walks there one reflection at a time.
int Reflected(int index, int length) {
  if (length == 1) return 0;
  const int period = 2 * (length - 1);
  const int folded = std::abs(index) % period;
  return folded < length ? folded : period - folded;
}

// What cv::GaussianBlur makes of doubles, which it does not vectorise.
void Smooth(const cv::Mat1d& src, double sigma, cv::Mat1d dst) {
  const int radius = cvRound(8 * sigma + 1) / 2;
  const int size = 2 * radius + 1;
  const cv::Mat1d taps = cv::getGaussianKernel(size, sigma, CV_64F);
  const auto inside = [](int index, int length) {
    return index >= 0 && index < length ? index : Reflected(index, length);
  };

  std::vector<const double*> rows(src.rows + 2 * radius);
  for (int y = -radius; y < src.rows + radius; ++y) rows[y + radius] = src[inside(y, src.rows)];
  std::vector<double> padded(src.cols + 2 * radius);
  std::vector<const double*> shifts(size);
  for (int t = 0; t < size; ++t) shifts[t] = &padded[t];

  double* line = &padded[radius];
  const int last = src.cols - 1;
  for (int y = 0; y < src.rows; ++y) {
    WeightedSum(std::span(rows).subspan(y, size), taps[0], line, src.cols);
    for (int i = 1; i <= radius; ++i) {
      line[-i] = line[i <= last ? i : inside(-i, src.cols)];
      line[last + i] = line[i <= last ? last - i : inside(last + i, src.cols)];
    }
    WeightedSum(shifts, taps[0], dst[y], src.cols);
  }
}

QEF_HOT_KERNEL void Difference(const double* after, const double* before, double factor,
                               double* out, int count) noexcept {
  for (int x = 0; x < count; ++x) out[x] = (after[x] - before[x]) * factor;
}

// Central differences, and one-sided ones at the two borders.
void axisGradient(const cv::Mat1d& src, cv::Mat1d dst, Axis axis) {
  const int last = src.cols - 1;
  for (int y = 0; y < src.rows; ++y) {
    if (axis == Axis::kY) {
      const int above = std::max(y - 1, 0);
      const int below = std::min(y + 1, src.rows - 1);
      Difference(src[below], src[above], 1.0 / (below - above), dst[y], src.cols);
    } else {
      dst(y, 0) = src(y, 1) - src(y, 0);
      Difference(src[y] + 2, src[y], 0.5, dst[y] + 1, src.cols - 2);
      dst(y, last) = src(y, last) - src(y, last - 1);
    }
  }
}

void computeHessian(const cv::Mat1d& src, double sigma, Derivatives& work) {
  Smooth(src, sigma, work.smoothed);
  axisGradient(work.smoothed, work.first, Axis::kY);
  axisGradient(work.first, work.dyy, Axis::kY);
  axisGradient(work.smoothed, work.first, Axis::kX);
  axisGradient(work.first, work.dxx, Axis::kX);
  axisGradient(work.first, work.dxy, Axis::kY);
}

// Where the trace is not positive, the lower eigenvalue is the one of largest magnitude.
QEF_HOT_KERNEL void BrightCurvature(const double* dxx, const double* dyy, const double* dxy,
                                    double normalisation, double* out, int count) noexcept {
  constexpr double kLeastCurvature = 1e-5;
  constexpr double kLargest = std::numeric_limits<double>::max();
  for (int i = 0; i < count; ++i) {
    const double xx = dxx[i] * normalisation;
    const double yy = dyy[i] * normalisation;
    const double xy = dxy[i] * normalisation;
    const double gap = std::sqrt(4 * xy * xy + (xx - yy) * (xx - yy));
    const double curvature = xx + yy <= 0 ? (gap - (xx + yy)) / 2 : 0;
    const double finite = curvature <= kLargest ? curvature : 0;
    out[i] = finite >= kLeastCurvature ? finite : 0;
  }
}

// The magnitude of the scale-normalised Hessian's largest eigenvalue on bright structures, else 0.
void hessianEigenImage(const cv::Mat1d& src, double sigma, Derivatives& work, cv::Mat1d dst) {
  computeHessian(src, sigma, work);
  BrightCurvature(work.dxx[0], work.dyy[0], work.dxy[0], sigma * sigma, dst[0],
                  static_cast<int>(dst.total()));
}

// With x the curvature and r its regularised copy: 27 x^2 (r - x) / (r + x)^3, and 1 from r / 2.
QEF_HOT_KERNEL void KeepStrongerResponse(const double* curvature, double reference, double* best,
                                         int count) noexcept {
  for (int i = 0; i < count; ++i) {
    const double x = curvature[i];
    const double r = std::max(reference, x);
    const double rising = (r - x) * x * x * 27 / ((r + x) * (r + x) * (r + x));
    const double response = x >= r / 2 ? 1 : rising;
    best[i] = std::max(best[i], x > 0 ? response : 0);
  }
}

}  // namespace

void CheckVesselnessWork(cv::Size map, double sigmaMax, double sigmaStep, int passes) {
  Planned(map, sigmaMax, sigmaStep, passes);
}

cv::Mat1d vesselnessJerman(const cv::Mat1d& src, double sigmaMax, double sigmaStep, double tau) {
  const Plan plan = Planned(src.size(), sigmaMax, sigmaStep, 1);
  if (plan.IsIdle()) return cv::Mat1d::zeros(src.size());
  const cv::Size size(kWorkingCols, static_cast<int>(plan.workingRows));

  cv::Mat1d working;
  cv::resize(src, working, size, 0, 0, cv::INTER_CUBIC);
  Derivatives derivatives(size);
  cv::Mat1d curvature(size);
  cv::Mat1d response = cv::Mat1d::zeros(size);
  for (const double sigma : plan.scales) {
    hessianEigenImage(working, sigma, derivatives, curvature);
    KeepStrongerResponse(curvature[0], tau * Extremes(curvature).upper, response[0], size.area());
  }

  cv::Mat1d dst;
  cv::resize(response, dst, src.size(), 0, 0, cv::INTER_CUBIC);
  return dst;
}

}  // namespace qef::slx
