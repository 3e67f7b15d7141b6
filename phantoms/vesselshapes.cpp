/*
 * Draws test vessels by stamping Gaussian spots along sampled curves. MakeWindingVessels passes
 * each line from CentreLine to DrawVessel, which adds it to one shared map, and keeps the points,
 * from which Tortuosity can be computed.
 */
#include "phantoms/vesselshapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qef::phantom {

std::vector<cv::Point2d> CentreLine(const std::function<cv::Point2d(double)>& curve) {
  constexpr int kSteps = 1500;
  std::vector<cv::Point2d> points;
  // Both ends are included, which makes 1501 points.
  for (int step = 0; step <= kSteps; ++step)
    points.push_back(curve(static_cast<double>(step) / kSteps));
  return points;
}

double Tortuosity(const std::vector<cv::Point2d>& centreLine) {
  double length = 0;
  for (std::size_t i = 1; i < centreLine.size(); ++i)
    length += cv::norm(centreLine[i] - centreLine[i - 1]);
  // The chord is the divisor, so the list must not be empty and its ends must differ. A straight
  // line gives 1.
  return length / cv::norm(centreLine.back() - centreLine.front());
}

void DrawVessel(cv::Mat1b& map, const std::vector<cv::Point2d>& centreLine, double width,
                double peak) {
  // At 1.5 widths the profile is down to 2^-9 of its peak, which rounds to 0 even for a peak of
  // 255.
  const cv::Point reach(cvCeil(1.5 * width) + 1, cvCeil(1.5 * width) + 1);
  for (const cv::Point2d& centre : centreLine) {
    const cv::Rect near =
        cv::Rect(cv::Point(centre) - reach, cv::Point(centre) + reach) & cv::Rect({}, map.size());
    for (int y = near.y; y < near.br().y; ++y) {
      for (int x = near.x; x < near.br().x; ++x) {
        const double widths = cv::norm(cv::Point2d(x, y) - centre) / width;
        // Half a width from the centre the exponent is -1, hence half the peak. The maximum keeps
        // overlapping stamps from adding up.
        map(y, x) =
            std::max(map(y, x), cv::saturate_cast<uchar>(peak * std::exp2(-4 * widths * widths)));
      }
    }
  }
}

WindingVessels MakeWindingVessels() {
  WindingVessels vessels{cv::Mat1b::zeros(480, 640), {}};
  for (int i = 0; i < 5; ++i) {
    vessels.centreLines.push_back(CentreLine([&](double t) {
      return cv::Point2d(20 + 600 * t,
                         60 + 90 * i + 28 * std::sin((i + 1) * 2 * std::numbers::pi * t));
    }));
    DrawVessel(vessels.map, vessels.centreLines.back(), 13 - 2 * i, 240 - 20 * i);
  }
  return vessels;
}

}  // namespace qef::phantom
