/*
 * Draws numbers, images and preset texts from the fuzzer's bytes. The methods read through one
 * cursor, so the order of the draws decides what an input means, and an added draw shifts those
 * after it. The hostile variants first spend a byte on Rarely(), then take a listed extreme or a
 * value of the working range. Greys() supplies the pixels that Reals() scales, and SetPresets()
 * writes hostile reals as text.
 */
#include "fuzz/input.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <opencv2/imgproc.hpp>

namespace qef::fuzz {
namespace {

constexpr int kMaxCalls = 16;
constexpr int kIntMin = std::numeric_limits<int>::min();
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::initializer_list<double> kHostileReals{
    0, -1, 1e-40, 1e-300, 1e6, 2147483647, -2147483648, 3e38, -3e38, kInfinity, -kInfinity, kNaN};

}  // namespace

bool Input::AnotherCall() { return m_next != m_end && m_calls++ < kMaxCalls; }

// Takes no more bytes than the range needs: none for one choice, one for up to 256, two for 257.
// With Int(1, 40), a byte of 85 gives 1 + 85 % 40 = 6. The sum is 64-bit because the full int
// range has 2^32 choices; an empty range gives `lowest`.
int Input::Int(int lowest, int highest) {
  const std::int64_t choices = std::int64_t{highest} - lowest + 1;
  std::int64_t drawn = 0;
  for (std::int64_t reach = 1; reach < choices; reach *= 256) drawn = drawn * 256 + Byte();
  return choices > 0 ? static_cast<int>(lowest + drawn % choices) : lowest;
}

double Input::Real(double lowest, double highest) {
  return lowest + (highest - lowest) * Byte() / 255;
}

int Input::HostileInt(int lowest, int highest) {
  if (!Rarely()) return Int(lowest, highest);
  return OneOf({0, -1, 1, lowest - 1, highest + 1, 256, 65536, 1 << 30, kIntMin, kIntMax});
}

double Input::HostileReal(double lowest, double highest) {
  return Rarely() ? OneOf(kHostileReals) : Real(lowest, highest);
}

int Input::Extent(int highest) { return Rarely() ? OneOf({0, -1, kIntMin}) : Int(1, highest); }

std::vector<std::uint8_t> Input::Greys(int width, int height) {
  if (width < 1 || height < 1) return {};
  std::vector<std::uint8_t> greys(static_cast<std::size_t>(width) * height);
  cv::Mat1b image(height, width, greys.data());
  const int darkest = Byte();
  const int spread = Byte();
  // The upper bound of a uniform fill is exclusive, hence the + 1: darkest 200 and spread 100 give
  // 200 to 255, and spread 0 gives a flat image.
  cv::RNG(Byte()).fill(image, cv::RNG::UNIFORM, darkest, std::min(darkest + spread, 255) + 1);
  for (int strokes = Int(0, 3); strokes > 0; --strokes) {
    const cv::Point from{Int(0, width - 1), Int(0, height - 1)};
    const cv::Point to{Int(0, width - 1), Int(0, height - 1)};
    const int grey = 255 - Byte();
    cv::line(image, from, to, grey, Int(1, 16));
  }
  return greys;
}

template <typename Real>
std::vector<Real> Input::Reals(double highest, int width, int height) {
  const std::vector<std::uint8_t> greys = Greys(width, height);
  std::vector<Real> reals(greys.size());
  std::transform(greys.begin(), greys.end(), reals.begin(),
                 [&](int grey) { return static_cast<Real>(highest * grey / 255); });
  while (!reals.empty() && Rarely()) {
    const int last = static_cast<int>(reals.size()) - 1;
    const int first = Int(0, last);
    const int count = Flag() ? last - first + 1 : 1;
    std::fill_n(reals.begin() + first, count, static_cast<Real>(OneOf(kHostileReals)));
  }
  return reals;
}

// The template's body is visible only here, so another element type needs its own line to link.
template std::vector<float> Input::Reals(double, int, int);
template std::vector<double> Input::Reals(double, int, int);

void Input::SetPresets(host::Presets& presets, const std::string& section,
                       std::initializer_list<Key> keys) {
  for (const Key& key : keys) {
    if (Flag()) presets.Set(section, key.name, PresetText(key));
  }
}

std::string Input::PresetText(const Key& key) {
  // A list key with a count of 4 rarely gets 0 to 8 values instead; 0 leaves an empty text.
  const int count = key.count == 0 ? 1 : Rarely() ? Int(0, 2 * key.count) : key.count;
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += cv::format(i == 0 ? "%.10g" : ",%.10g", HostileReal(key.lowest, key.highest));
  }
  return text;
}

}  // namespace qef::fuzz
