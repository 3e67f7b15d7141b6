#include "tissue/spatial/lateralfilter.h"

#include "common/checks.h"
#include "common/frames.h"
#include "kcl/log.h"
#include "tissue/spatial/columnsmoothing.h"

namespace qef {
namespace {

constexpr int kFirstWideLevel = 7;

CorrectionCurve ReadCurve(const PresetReader& reader, const std::string& name, double inflection,
                          double alpha) {
  return {.on = reader.Value(name, 0) != 0,
          .order = reader.Value(name + "_Order", 4),
          .offset = static_cast<float>(reader.WholeThenReal(name + "_Offest", 0)),
          .inflection = static_cast<float>(reader.Value(name + "_inflection", inflection)),
          .alpha = static_cast<float>(reader.Value(name + "_alpha", alpha))};
}

HighEchoParams ReadHighEcho(const PresetReader& reader) {
  return {.mode = reader.Value("SuppressHighEchoOn", 0),
          .threshold = reader.Value("SuppressHighEchoThreshold", 120),
          .sigma = static_cast<float>(reader.Value("SuppressHighEchoSigma", 0.75)),
          .minKernelSize = reader.General("SuppressHighEchoMinSize", 21)};
}

// `frame` cut to the size of `other`, which it may exceed.
ImageFrame CutToSizeOf(ImageFrame frame, const ImageFrame& other) {
  frame.width = other.width;
  frame.height = other.height;
  return frame;
}

}  // namespace

void LateralFilter::LoadParameters(const std::string& preset) {
  const PresetReader reader = Reader("SpatialFilter:LateralSmooth", preset);
  m_smoothWeights = reader.List<int>("SmoothWeight", {6});
  m_depthCorr = ReadCurve(reader, "depthCorr", 0.5, 0.65);
  m_focusCorr = ReadCurve(reader, "focusCorr", 0.25, 0.5);
  m_highEcho = ReadHighEcho(Reader("SuppressHighEcho", preset));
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
