/*
 * Implements closing, edge enhancement and gain on single lines of grey samples, plus the table of
 * weights that EdgeEnhanceOperation can look up by grey. The functions share no state. Loops run
 * over the source or the line being changed, so the other spans must be at least as long as the
 * code indexes them.
 */
#include "tissue/lines/lineoperations.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <vector>

#include "common/saturate.h"

namespace qef {
namespace {

constexpr std::int64_t kFullWeight = 256;
constexpr int kMaxEdgeRaise = 48;
constexpr double kMaxGain = 8;
constexpr double kGreysPerDb = 7;
constexpr int kFullGainGrey = 150;
constexpr double kUnboundedLevel = 9;

std::uint8_t Clamped(InputLine line, std::ptrdiff_t index) {
  // Repeats the end samples outside the line, which must not be empty.
  return line[std::clamp<std::ptrdiff_t>(index, 0, std::ssize(line) - 1)];
}

// Gives each sample the extreme of those within `radius`. Each pass triples the window, so a wide
// one costs little more than a narrow one.
template <typename Pick>
void Spread(std::vector<std::uint8_t>& line, std::ptrdiff_t radius, Pick pick) {
  std::vector<std::uint8_t> before;
  for (std::ptrdiff_t reached = 0; reached < radius;) {
    // A step over 2 * reached + 1 would leave gaps between the three windows being joined. Radius
    // 5 takes steps of 1, 3 and 1.
    const std::ptrdiff_t step = std::min(2 * reached + 1, radius - reached);
    before = line;
    for (std::ptrdiff_t i = 0; i < std::ssize(line); ++i) {
      line[i] = pick(before[i], pick(Clamped(before, i - step), Clamped(before, i + step)));
    }
    reached += step;
  }
}

}  // namespace

void ImageClosingOperation(InputLine src, OutputLine dst, int window, int weight) {
  std::vector<std::uint8_t> closed(src.begin(), src.end());
  // The maximum has to come first: it closes narrow dark gaps, and the minimum then brings bright
  // areas back to their former extent.
  Spread(closed, window / 2, std::ranges::max);
  Spread(closed, window / 2, std::ranges::min);
  for (std::size_t i = 0; i < src.size(); ++i) {
    // With weight 64, a source of 100 and a closed value of 200 give (100 * 192 + 200 * 64) / 256
    // = 125.
    const std::int64_t blend = src[i] * (kFullWeight - weight) + closed[i] * std::int64_t{weight};
    dst[i] = static_cast<std::uint8_t>(blend / kFullWeight);
  }
}

void GetTransitionCoeffLut(std::span<int> lut, int low, int peak, int high, int maxValue) {
  for (std::int64_t grey = 0; grey < std::ssize(lut); ++grey) {
    if (grey < low || grey > high) {
      lut[grey] = 0;
    } else if (grey == peak) {
      lut[grey] = maxValue;
    } else {
      // The flank is never 0, as grey lies strictly between peak and the chosen end or on that
      // end. With low 50, peak 100 and maxValue 256, grey 75 gets 256 - 128 = 128.
      const std::int64_t flank = std::int64_t{grey < peak ? low : high} - peak;
      lut[grey] = static_cast<int>(maxValue - (grey - peak) * maxValue / flank);
    }
  }
}

void EdgeEnhanceOperation(OutputLine line, std::span<const int> lut) {
  if (line.size() < 3) return;
  int previous = line[0];
  for (std::size_t i = 1; i + 1 < line.size(); ++i) {
    const int current = line[i];
    const std::int64_t weight = lut[current];
    const std::int64_t enhanced =
        ((3 * line[i + 1] - previous - current) * weight + (kFullWeight - weight) * current) /
        kFullWeight;
    // The result only ever brightens, by at most 48. For previous and current 100, next 120 and
    // weight 128 it is 130.
    line[i] = static_cast<std::uint8_t>(
        std::clamp<std::int64_t>(enhanced, current, std::min(current + kMaxEdgeRaise, 255)));
    // Keeps the unmodified grey, since line[i] has just been overwritten.
    previous = current;
  }
}

void OneDGainOperation(OutputLine line, double gain) {
  const double fullDb = 20 * std::log10(std::clamp(gain, 1 / kMaxGain, kMaxGain));
  std::array<std::uint8_t, 256> gained{};
  for (int grey = 0; grey < 256; ++grey) {
    // A boost grows linearly up to grey 150 to spare dark samples, while a cut applies in full
    // everywhere. Gain 2 is about 6.02 dB, so grey 75 gets half of it and becomes 96.
    const double db = grey < kFullGainGrey && fullDb > 0 ? fullDb / kFullGainGrey * grey : fullDb;
    gained[grey] = TruncateToGrey(db * kGreysPerDb + grey + 0.5);
  }
  for (std::uint8_t& sample : line) sample = gained[sample];
}

void OneDEdgeEnhanceOperation(InputLine src, OutputLine dst, int level) {
  const double divisor = kUnboundedLevel - level;
  for (std::ptrdiff_t i = 0; i < std::ssize(src); ++i) {
    // Reads two samples back, so dst must not overlap src.
    const int difference = 4 * src[i] - Clamped(src, i - 2) - Clamped(src, i - 1) -
                           Clamped(src, i + 1) - Clamped(src, i + 2);
    // A divisor of 0 gives an infinity of the difference's sign, which saturates.
    dst[i] = difference == 0 ? src[i] : TruncateToGrey((difference + src[i] * divisor) / divisor);
  }
}

}  // namespace qef
