#include "tissue/dynamicrange/depthgain.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/saturate.h"

namespace qef {
namespace {

constexpr double kLeastFadeSlope = 0.001;
constexpr float kSlopeStepsPerGrey = 20;

using Contents = std::span<const BlockContent>;

struct Node {
  int column;
  float gain;
};

// The nearest block in front of `index` that is tissue, or is not; -1 for none.
int Previous(Contents contents, int index, bool tissue) {
  while (--index >= 0 && contents[index].IsTissue() != tissue) {
  }
  return std::max(index, -1);
}

// Dark and bright blocks in front of this one get their default gains. The gap before an isolated
// last run of tissue does not.
int EndOfDefaults(Contents contents, int lastTissue, const DepthGainRules& rules) {
  if (rules.interpolatesGaps) return 0;
  const int gapEnd = Previous(contents, lastTissue, false);
  const int gapStart = Previous(contents, gapEnd, true) + 1;
  const bool isolated =
      gapEnd - gapStart + 1 >= rules.isolatingGap && lastTissue - gapEnd <= rules.isolatedRun;
  return isolated ? gapStart : lastTissue;
}

std::vector<Node> TissueNodes(std::span<const Stretch> blocks, Contents contents, Stretch tissue,
                              const DepthGainRules& rules) {
  std::vector<Node> nodes;
  if (tissue.first > 0) nodes.push_back({0, 0});
  if (tissue.first > 1) nodes.push_back({blocks[tissue.first - 1].Middle(), 0});

  const int endOfDefaults = EndOfDefaults(contents, tissue.last, rules);
  float tissueGain = 0;
  for (int i = tissue.first; i <= tissue.last; ++i) {
    const int column = i == 0 ? 0 : blocks[i].Middle();
    if (contents[i].IsTissue()) {
      tissueGain = rules.targetGrey - contents[i].mean;
      nodes.push_back({column, tissueGain});
    } else if (i < endOfDefaults) {
      // A default may only hold a dark block down or a bright one up.
      const bool dark = contents[i].kind == BlockClass::kDark;
      if (dark && rules.darkGain <= tissueGain) nodes.push_back({column, rules.darkGain});
      if (!dark && rules.brightGain >= tissueGain) nodes.push_back({column, rules.brightGain});
    }
  }
  return nodes;
}

// Where the gain has faded to 0, or what is left of it at the frame's end.
Node FadeNode(Node last, float slope, int width) {
  const int length = TruncateTo<int>(std::abs(last.gain * kSlopeStepsPerGrey / slope));
  const int room = width - last.column;
  if (length <= room) return {last.column + length, 0};
  return {width, last.gain * (1 - static_cast<float>(room) / static_cast<float>(length))};
}

}  // namespace

float MeanOfTissue(Contents contents) {
  float sum = 0;
  for (const BlockContent& content : contents) sum += content.mean;
  const auto count = std::ranges::count_if(contents, &BlockContent::IsTissue);
  return count > 0 ? sum / static_cast<float>(count) : 0;
}

ColumnGain BuildDepthGain(std::span<const Stretch> blocks, Contents contents,
                          const DepthGainRules& rules, int width) {
  const int count = static_cast<int>(contents.size());
  const Stretch tissue{
      static_cast<int>(std::ranges::find_if(contents, &BlockContent::IsTissue) - contents.begin()),
      Previous(contents, count, true)};
  ColumnGain gain(width, 0.0f);
  if (tissue.last < 0 || (tissue.first > 0 && tissue.first == tissue.last)) return gain;

  std::vector<Node> nodes = TissueNodes(blocks, contents, tissue, rules);
  if (tissue.last < count - 1 && std::abs(rules.fadeSlope) >= kLeastFadeSlope) {
    nodes.push_back(FadeNode(nodes.back(), rules.fadeSlope, width));
  }
  nodes.push_back({width, nodes.back().gain});
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    const Node from = nodes[i - 1];
    FillRamp(gain, from.column, nodes[i].column - from.column, from.gain, nodes[i].gain);
  }
  return gain;
}

}  // namespace qef
