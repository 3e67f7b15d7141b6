#include "tissue/dehaze/dehazefilter.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/checks.h"
#include "common/presetreader.h"
#include "common/saturate.h"
#include "kcl/log.h"

namespace qef {
namespace {

constexpr char kLogCategory[] = "Dehaze";
constexpr int kMaxWindow = 4095;  // pixels; beyond any frame, and a bound on a frame's time
constexpr float kFullScalePower = 255.0f * 255.0f;

// A list that is too short leaves the remaining fields as they are.
template <typename T>
void TakePair(const std::vector<T>& list, T& first, T& second) {
  if (!list.empty()) first = list[0];
  if (list.size() > 1) second = list[1];
}

// The same for a pair of reals, each of which must be finite.
void TakeFinitePair(const std::vector<float>& list, std::string_view key, float& first,
                    float& second) {
  FiniteEntries(key, std::span(list).first(std::min<std::size_t>(list.size(), 2)));
  TakePair(list, first, second);
}

void CheckWindows(const DehazeParams& params) {
  if (!params.Dehazes()) return;
  if (params.UsesRetinex()) {
    InRange("retinex_ker[0]", params.retinexKernel.width, 0, kMaxWindow);
    InRange("retinex_ker[1]", params.retinexKernel.height, 0, kMaxWindow);
  }
  if (!params.wienerMask.empty()) {
    AtMost("wiener_ker[0]", params.wienerMask.width, kMaxWindow);
    AtMost("wiener_ker[1]", params.wienerMask.height, kMaxWindow);
  }
}

}  // namespace

deHazeFilterImpl::deHazeFilterImpl(const Tovrand* source) : m_presets(source) {
  LogInfo(kLogCategory, " create dehaze");
}

deHazeFilterImpl::~deHazeFilterImpl() { LogInfo(kLogCategory, " release dehaze"); }

void deHazeFilterImpl::setParam(const DehazeParams& params) {
  DehazeParams withOwnMode = params;
  withOwnMode.deHazeMode = m_params.deHazeMode;
  initBuffers(withOwnMode);
}

void deHazeFilterImpl::filter(const cv::Mat1b& src, cv::Mat1b dst, int level) {
  LogInfo(kLogCategory, " do dehaze ,level = %d", level);
  if (level != m_level) {
    initBuffers(loadParam(level));
    m_level = level;
  }
  if (src.empty()) return;
  if (m_params.Dehazes()) {
    dehaze(src, dst);
  } else {
    src.copyTo(dst);
  }
}

// The limits and the Wiener mask have no default: a level without them keeps the last level's. A
// real that is not finite is refused, and the level loaded before stays in force.
DehazeParams deHazeFilterImpl::loadParam(int level) const {
  const PresetReader presets(m_presets, "deHazeFilter",
                             "deHazeFilter:level_" + std::to_string(level));
  DehazeParams params = m_params;
  params.deHazeMode = presets.Value("deHazeMode", 1);
  params.retinex_sigma = presets.FiniteFloat("retinex_sigma", 10.0);
  TakePair(presets.List<int>("retinex_ker", {2, 2, 2}), params.retinexKernel.width,
           params.retinexKernel.height);
  TakeFinitePair(presets.List<float>("reflectlimit"), "reflectlimit",
                 params.reflectanceLimits.lower, params.reflectanceLimits.upper);
  params.retinex_r_weight = presets.FiniteFloat("retinex_r_weight", 0.6);
  params.retinex_l_weight = presets.FiniteFloat("retinex_l_weight", 1.1);
  params.wiener_noise =
      SaturateToFloat(Finite("wiener_noise", presets.WholeThenReal("wiener_noise", 0)));
  TakePair(presets.List<int>("wiener_ker"), params.wienerMask.width, params.wienerMask.height);
  return params;
}

// Builds what depends on the parameters and adopts them, or refuses them and changes nothing. The
// work images follow the frame's size by themselves.
void deHazeFilterImpl::initBuffers(const DehazeParams& params) {
  CheckWindows(params);
  if (params.Dehazes() && params.UsesRetinex()) {
    m_blur = GaussianKernel(params.retinexKernel, params.retinex_sigma);
  }
  m_params = params;
}

void deHazeFilterImpl::dehaze(const cv::Mat1b& src, cv::Mat1b dst) {
  src.convertTo(m_frame, CV_32F);
  if (m_params.UsesRetinex()) {
    EstimateIllumination(m_frame, m_blur, m_illumination);
    ComputeReflectance(m_frame, m_illumination, m_reflectance);
    Denoise();
    SubtractReflectance(dst);
  } else {
    Denoise();
    m_frame.convertTo(dst, CV_8U);
  }
}

void deHazeFilterImpl::Denoise() {
  if (m_params.wienerMask.empty()) return;
  MeasureLocalStatistics(m_frame, m_params.wienerMask, m_statistics);
  const float noisePower = m_params.wiener_noise == 0 ? MeanVariance(m_statistics)
                                                      : m_params.wiener_noise * kFullScalePower;
  ApplyWiener(m_statistics, noisePower, m_frame);
}

void deHazeFilterImpl::SubtractReflectance(cv::Mat1b dst) {
  const ReflectanceScale scale =
      ScaleToIllumination(m_reflectance, m_params.reflectanceLimits, m_illumination);
  WeightedDifference(m_frame, m_params.retinex_l_weight, m_reflectance, scale,
                     m_params.retinex_r_weight, dst);
}

}  // namespace qef
