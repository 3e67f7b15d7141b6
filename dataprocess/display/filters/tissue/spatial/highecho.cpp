/*
 * Darkens a frame in place through a table indexed by the blurred surroundings and the pixel's own
 * grey. Process blurs the frame, settles the knee, has the table rebuilt if the knee or sigma has
 * changed, and then maps the pixels. The table and the blur buffers stay in the object between
 * frames, so one object cannot process two frames at once.
 */
#include "tissue/spatial/highecho.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <numeric>
#include <span>

#include "common/saturate.h"
#include "tissue/spatial/wideblur.h"

namespace qef {
namespace {

constexpr int kAdaptiveKnee = 1;
constexpr int kKeepDetail = 2;
constexpr int kBrightGrey = 128;

int BlurSize(cv::Size frame, int minKernelSize) {
  const int side = std::min(frame.width, frame.height);
  // Gives an odd size no larger than the shorter side. A side of 480 gives 61; a side of 20 with a
  // minimum of 21 is cut to 20 and then made 19.
  return (std::min(std::max(side / 16 * 2 + 1, minKernelSize), side) - 1) | 1;
}

// 0 without a bright pixel.
int MeanOfBright(const cv::Mat1b& image) {
  std::int64_t sum = 0;
  std::int64_t count = 0;
  // Reads the pixels as one run, so the image must have no gaps between its rows. The 64-bit sum
  // is needed because some 8.4 million white pixels would overflow an int.
  for (const std::uint8_t grey : std::span(image.data, image.total())) {
    sum += grey > kBrightGrey ? grey : 0;
    count += grey > kBrightGrey;
  }
  return count > 0 ? static_cast<int>(sum / count) : 0;
}

void FillTable(int knee, double sigma, cv::Mat1b& table) {
  table.create(256, 256);
  for (int around = 0; around < 256; ++around) {
    std::uint8_t* row = table[around];
    std::iota(row, row + 256, 0);
    // Up to the knee the row stays the identity. The exponent is 1 at the knee itself, so the
    // curves set in without a jump.
    if (around <= knee) continue;
    // With knee 120, sigma 0.75 and surroundings of 240 the exponent is 0.75^-1 = 1.33, which
    // takes grey 120 to 93.
    const double exponent = std::pow(sigma, 1 - static_cast<double>(around) / knee);
    for (int grey = 0; grey < 256; ++grey)
      row[grey] = TruncateToGrey(255 * std::pow(grey / 255.0, exponent));
  }
}

void MapPixels(const cv::Mat1b& table, const cv::Mat1b& surroundings, bool keepsDetail,
               cv::Mat1b frame) {
  const std::uint8_t* entries = table.data;
  const int width = frame.cols;
  for (int y = 0; y < frame.rows; ++y) {
    const std::uint8_t* around = surroundings[y];
    std::uint8_t* row = frame[y];
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* curve = entries + around[x] * 256;
      // Keeping the detail darkens only the surroundings and leaves the pixel's difference from
      // them: if the curve takes 240 to 235, a 250 there becomes 245. A 0 would become -5, hence
      // the saturation.
      row[x] = keepsDetail ? cv::saturate_cast<std::uint8_t>(row[x] - around[x] + curve[around[x]])
                           : curve[row[x]];
    }
  }
}

}  // namespace

void HighEchoSuppressor::Process(cv::Mat1b frame, const HighEchoParams& params) {
  if (frame.empty()) return;
  const int size = BlurSize(frame.size(), params.minKernelSize);
  BlurWidely(frame, size, size / std::numbers::sqrt2, m_blurredRows, m_around);
  const int brightMean = params.mode == kAdaptiveKnee ? MeanOfBright(m_around) : 0;
  // The knee is at least 1 because the exponent divides by it, and because a stored knee of 0
  // marks a missing table, so the first call always builds one.
  BuildTables(std::max({params.threshold, brightMean, 1}), params.sigma);
  MapPixels(m_table, m_around, params.mode == kKeepDetail, frame);
}

void HighEchoSuppressor::BuildTables(int knee, float sigma) {
  if (knee == m_knee && sigma == m_sigma) return;
  FillTable(knee, sigma, m_table);
  m_knee = knee;
  m_sigma = sigma;
}

}  // namespace qef
