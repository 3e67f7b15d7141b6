#include "tissue/spatial/lateralfilter.h"

#include "common/checks.h"
#include "common/frames.h"
#include "common/saturate.h"
#include "kcl/log.h"
#include "tissue/spatial/columnsmoothing.h"

namespace qef {
namespace {

constexpr int kFirstWideLevel = 7;

void ReadCurve(const PresetReader& reader, Pass pass, const std::string& name,
               CorrectionCurve& curve) {
  curve.on = ReadIn(reader, pass, name, int{curve.on}) != 0;
  curve.order = ReadIn(reader, pass, name + "_Order", curve.order);
  curve.offset =
      SaturateToFloat(ReadWholeThenReal(reader, pass, name + "_Offest", 0, curve.offset));
  curve.inflection =
      SaturateToFloat(ReadIn(reader, pass, name + "_inflection", double{curve.inflection}));
  curve.alpha = SaturateToFloat(ReadIn(reader, pass, name + "_alpha", double{curve.alpha}));
}

// Once both sections are read, whether the curve is on or not.
void CheckCurve(const std::string& name, const CorrectionCurve& curve) {
  Finite(name + "_Offest", curve.offset);
  Finite(name + "_inflection", curve.inflection);
  Finite(name + "_alpha", curve.alpha);
}

// The minimum kernel size is read from the general section only.
void ReadHighEcho(const PresetReader& reader, Pass pass, HighEchoParams& params) {
  params.mode = ReadIn(reader, pass, "SuppressHighEchoOn", params.mode);
  params.threshold = ReadIn(reader, pass, "SuppressHighEchoThreshold", params.threshold);
  params.sigma =
      SaturateToFloat(ReadIn(reader, pass, "SuppressHighEchoSigma", double{params.sigma}));
  if (pass == Pass::kGeneral) params.minKernelSize = reader.General("SuppressHighEchoMinSize", 21);
}

// `frame` cut to the size of `other`, which it may exceed.
ImageFrame CutToSizeOf(ImageFrame frame, const ImageFrame& other) {
  frame.width = other.width;
  frame.height = other.height;
  return frame;
}

}  // namespace

void LateralFilter::LoadParameters(const std::string& preset) {
  m_smoothWeights = ReadLevels("SpatialFilter:LateralSmooth", preset, "SmoothWeight", {6});
  const PresetReader lateral = Reader("SpatialFilter:LateralSmooth", preset);
  const PresetReader highEcho = Reader("SuppressHighEcho", preset);
  m_depthCorr = {.inflection = 0.5f, .alpha = 0.65f};
  m_focusCorr = {.inflection = 0.25f, .alpha = 0.5f};
  m_highEcho = {.threshold = 120, .sigma = 0.75f};
  for (const Pass pass : kPasses) {
    ReadCurve(lateral, pass, "depthCorr", m_depthCorr);
    ReadCurve(lateral, pass, "focusCorr", m_focusCorr);
    ReadHighEcho(highEcho, pass, m_highEcho);
  }
  CheckCurve("depthCorr", m_depthCorr);
  CheckCurve("focusCorr", m_focusCorr);
  Finite("SuppressHighEchoSigma", m_highEcho.sigma);
}

void LateralFilter::UpdateLevel(int level) {
  m_reach = SelectLevel(m_smoothWeights, level, m_centreWeight) < kFirstWideLevel ? 1 : 2;
  if (!m_taps.empty()) UpdateWeight(m_taps.cols);
}

bool LateralFilter::FilterFrame(const ImageFrame& in, const ImageFrame& out) {
  const bool smooths = m_centreWeight >= 1;
  const bool weighs = smooths && (m_depthCorr.on || m_focusCorr.on);
  const FramePair frames = smooths ? CheckedFrames(in, out) : FramePair();
  // A frame that is only copied takes the output's size; the weighted smoothing starts from a copy
  // of the frame that it smooths, which takes the gaps between equal strides along.
  const ImageFrame copied = smooths ? CutToSizeOf(out, in) : out;
  const bool copies = !smooths || weighs;
  if (copies) CheckCopy(NarrowedTo(in, copied), copied);  // before the input is overwritten
  if (m_highEcho.mode != 0) {
    // Hosts rely on finding the suppressed image in their input frame.
    m_suppressor.Process(
        Packed("in", in.pixels, AtLeast("in.stride", in.stride, in.width), in.height), m_highEcho);
  }
  if (copies) CopyWithinOutput(in, copied);
  if (!smooths) return false;
  if (!weighs) {
    SmoothColumns(frames.in, m_centreWeight, m_reach, frames.out);
  } else if (!frames.in.empty()) {
    if (in.width != m_taps.cols) UpdateWeight(in.width);
    SmoothRows(frames.in, m_taps, frames.out);
  }
  return true;
}

void LateralFilter::UpdateWeight(int columns) {
  LogInfo("smooth", " update weight");
  m_taps.release();  // so that a failure leaves none of the old level's
  m_taps = BuildLateralTaps(columns, m_centreWeight, m_reach, m_depthCorr, m_focusCorr);
}

}  // namespace qef
