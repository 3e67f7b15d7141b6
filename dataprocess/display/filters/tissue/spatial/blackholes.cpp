/*
 * Two filters against dark spots in a frame. BlackHoleCancel keeps its weights per level, so
 * UpdateLevel has to follow LoadParameters before FilterFrame uses them. BlackHoleFill settles
 * everything on loading, and the sign of its order then picks between filling by threshold and
 * lifting by a weight table.
 */
#include "tissue/spatial/blackholes.h"

#include "common/checks.h"
#include "common/saturate.h"

namespace qef {

void BlackHoleCancel::LoadParameters(const std::string& preset) {
  const std::string section = "SpatialFilter:BlackPointReduction";
  m_smoothWeights = ReadLevels(section, preset, "SmoothWeight", {6});
  m_reductionWeights = ReadLevels(section, preset, "ReductionWeight", {3});
  m_reductionThresholds = ReadLevels(section, preset, "ReductionThreshold", {32});
}

// A short list holds the later ones to its last level too.
void BlackHoleCancel::UpdateLevel(int level) {
  // Each call passes on the level it settled on, so the order of these three matters.
  level = SelectLevel(m_smoothWeights, level, m_rules.smoothWeight);
  level = SelectLevel(m_reductionWeights, level, m_rules.reductionWeight);
  SelectLevel(m_reductionThresholds, level, m_rules.reductionThreshold);
}

bool BlackHoleCancel::FilterFrame(const ImageFrame& in, const ImageFrame& out) {
  if (!HavePixels("BlackHoleCancel.FilterFrame", in, out)) return false;
  // A smooth weight below 1 turns the reduction off: the input is still copied to the output, but
  // the result is false.
  if (m_rules.smoothWeight < 1) {
    CopyWithinOutput(in, out);
    return false;
  }
  // Tested only once the filter is known to be on, so a disabled level may hold -2.
  if (m_rules.reductionWeight == -2) Refuse("ReductionWeight is -2, which makes a divisor 0");
  const FramePair frames = CheckedFrames(in, out);
  ReduceBlackPoints(frames.in, m_rules, frames.out);
  return true;
}

void BlackHoleFill::LoadParameters(const std::string& preset) {
  const PresetReader reader = Reader("SpatialFilter:BlackHoleFilling", preset);
  // Starting from defaults on each load keeps values of an earlier preset from lingering.
  m_weighting = {.threshold = 39, .diffThreshold = 50, .order = -1, .mix = 1};
  m_isRect = m_isBlock = true;
  for (const Pass pass : kPasses) {
    // The value so far serves as the default, so a later pass overrides an earlier one only where
    // it has its own entry.
    m_weighting.threshold = SaturateToFloat(
        ReadIn(reader, pass, "BlackHoleFillingThreshold", double{m_weighting.threshold}));
    m_isRect = ReadIn(reader, pass, "BlackHoleFillingisRect", m_isRect);
    m_isBlock = ReadIn(reader, pass, "BlackHoleFillingisBlock", m_isBlock);
    m_weighting.order = ReadIn(reader, pass, "BlackHoleFilterOrder", m_weighting.order);
    m_weighting.diffThreshold = SaturateToFloat(ReadWholeThenReal(
        reader, pass, "BlackHoleFillingDiffThreshold", 50, m_weighting.diffThreshold));
    m_weighting.mix =
        SaturateToFloat(ReadIn(reader, pass, "BlackHoleFillingMixAlpha", double{m_weighting.mix}));
  }
  // Once both sections are read, whichever way the holes are filled.
  Finite("BlackHoleFillingThreshold", m_weighting.threshold);
  Finite("BlackHoleFillingDiffThreshold", m_weighting.diffThreshold);
  Finite("BlackHoleFillingMixAlpha", m_weighting.mix);
  // The table is needed only for an order of at least 0; FilterFrame makes the same test before
  // using it.
  if (m_weighting.order >= 0) m_table = BuildWeightTable(m_weighting);
}

bool BlackHoleFill::FilterFrame(const ImageFrame& in, const ImageFrame& out) {
  if (m_weighting.order < 0) {
    return FillBlackHolesByThreshold(in, out, m_isRect, m_isBlock, m_weighting.threshold);
  }
  // The frames are checked before the copy writes to the output.
  const FramePair frames = CheckedFrames(in, out);
  CopyWithinOutput(in, out);
  LiftHoles(frames.in, m_table, frames.out);
  return true;
}

bool FillBlackHolesByThreshold(const ImageFrame& in, const ImageFrame& out, bool isRect,
                               bool isBlock, double threshold) {
  const FramePair frames = CheckedFrames(in, out);
  CopyWithinOutput(in, out);
  FillHoles(frames.in, isRect, isBlock, threshold, frames.out);
  return true;
}

}  // namespace qef
