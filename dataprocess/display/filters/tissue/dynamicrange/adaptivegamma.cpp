#include "tissue/dynamicrange/adaptivegamma.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include <opencv2/imgproc.hpp>

#include "common/saturate.h"

namespace qef {
namespace {

using Greys = std::array<double, 256>;

// The table follows every frame's mean, so its powers are taken as OpenCV's vectorised exponential.
void GammaRow(const Greys& logGreys, double gamma, std::uint8_t* row) {
  constexpr double kBlack = -8;       // e to this power is less than one grey
  constexpr double kExpError = 1e-6;  // in greys; without it a gamma of 1 would lose a grey
  Greys powers;
  for (int grey = 0; grey < 256; ++grey) {
    // A gamma of 0 takes black to the power 0 as well, which is 1, where 0 x ln 0 would be NaN.
    const double exponent = gamma == 0 ? 0 : gamma * logGreys[grey];
    powers[grey] = std::min(std::max(kBlack, exponent), 0.0);
  }
  cv::exp(powers, powers);
  for (int grey = 0; grey < 255; ++grey) row[grey] = TruncateToGrey(255 * powers[grey] + kExpError);
  row[255] = 255;
}

}  // namespace

double GammaBase(const cv::Mat1b& frame, int meanDivisor) {
  const int count = cv::countNonZero(frame);
  const double sum = cv::sum(frame)[0];
  return std::sqrt((count > 2 ? sum / count : sum) / meanDivisor);
}

void BuildGammaTable(double base, int exponentScale, cv::Mat1b& table) {
  Greys logGreys;
  for (int grey = 0; grey < 256; ++grey) logGreys[grey] = std::log(grey / 255.0);
  table.create(256, 256);
  for (int darkness = 0; darkness < 256; ++darkness) {
    const double gamma = std::pow(base, static_cast<double>(darkness) / exponentScale);
    GammaRow(logGreys, gamma, table[darkness]);
  }
}

void MeasureDarkness(const cv::Mat1b& frame, cv::Mat1b& darkness) {
  cv::bitwise_not(frame, darkness);
  cv::GaussianBlur(darkness, darkness, {5, 5}, 1.0, 1.0, cv::BORDER_REPLICATE);
}

void ApplyGammaTable(const cv::Mat1b& table, const cv::Mat1b& darkness, cv::Mat1b frame) {
  const std::uint8_t* entries = table.data;
  const int width = frame.cols;
  for (int y = 0; y < frame.rows; ++y) {
    const std::uint8_t* around = darkness[y];
    std::uint8_t* row = frame[y];
    for (int x = 0; x < width; ++x) row[x] = entries[around[x] * 256 + row[x]];
  }
}

}  // namespace qef
