/*
 * Blends a source frame's brightest structures into a destination frame. Enhance keeps a grey map
 * for the current gain, derives a stretch table from it and from the source's extreme greys, and
 * hands both to the blend. The map is rebuilt only for the first frame or a new gain, the stretch
 * for each frame.
 */
#include "speckle/needle/needleenhancement.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "common/saturate.h"
#include "speckle/needle/needlefilters.h"

namespace qef {
namespace {

constexpr double kLowestAlpha = 0.1;
constexpr double kHighestAlpha = 0.9;
constexpr double kDefaultAlpha = 0.75;
constexpr double kDisplayedRange = 2173.335601;  // the linear span of a logarithmic display

// Undoes the logarithm, multiplies by `factor` and takes the logarithm again, so grey 0 stays 0.
// With a factor of 10, grey 128 is 46.3 on the linear scale and becomes 204.
GrayMap LogarithmicGainMap(double factor) {
  const double greysPerNeper = 255 / std::log(kDisplayedRange);
  GrayMap map{};
  for (int grey = 0; grey < 256; ++grey) {
    const double linear = std::exp(grey / greysPerNeper) - 1;
    map[grey] = TruncateToGrey(greysPerNeper * std::log(1 + factor * linear) + 0.5);
  }
  return map;
}

GrayMap Mirrored(const GrayMap& map) {
  GrayMap mirrored{};
  std::transform(map.rbegin(), map.rend(), mirrored.begin(), [](int grey) { return 255 - grey; });
  return mirrored;
}

}  // namespace

CNeedleEnhancement::CNeedleEnhancement(std::string method) : m_method(std::move(method)) {}

void CNeedleEnhancement::Enhance(const cv::Mat1b& src, cv::Mat1b dst, double gainDb, double alpha) {
  if (src.empty() || dst.empty()) return;
  const bool sameGain = std::abs(m_gainDb - gainDb) <= DBL_EPSILON;
  if (!m_grayMap || !sameGain) {
    m_gainDb = gainDb;
    UpdateGrayMap();
  }
  // A NaN fails both comparisons and so gets the default too.
  const bool usable = alpha >= kLowestAlpha && alpha <= kHighestAlpha;
  BlendWhereBrighter(src, NeedleStretch(src, *m_grayMap), usable ? alpha : kDefaultAlpha, dst);
}

void CNeedleEnhancement::UpdateGrayMap() {
  // The sign of the gain is dropped here, so outside "OldMethod" the name alone sets the
  // direction; -15 dB gives 5.62.
  const double factor = std::pow(10.0, std::abs(m_gainDb) / 20);
  if (m_method == "OldMethod") {
    m_grayMap = GainCurve(m_gainDb).grayMap;
  } else if (m_method == "DecreaseGain") {
    m_grayMap = LogarithmicGainMap(1 / factor);
  } else if (m_method == "IncreaseGain") {
    m_grayMap = Mirrored(LogarithmicGainMap(factor));
  } else {
    m_grayMap = LogarithmicGainMap(factor);
  }
}

}  // namespace qef
