#pragma once

#include <string_view>

#include <opencv2/core.hpp>

#include "tovrand/tovrand.h"

namespace qef {

// A rule's switch and its weight.
struct EchoBoostRule {
  bool on = false;
  double factor = 1;

  double Weight() const { return on ? factor : 0; }
};

struct EchoBoostPresets {
  EchoBoostRule uhss;    // suppresses high greys
  EchoBoostRule uler;    // lifts low greys within echoes, by defultLB
  EchoBoostRule ube;     // lifts them by a fixed amount
  EchoBoostRule tissue;  // darkens bright blocks; the factor limits that, in 10 greys
  EchoBoostRule cavity;  // darkens dark blocks; the factor limits both, in 6 greys
  cv::Size block{10, 10};
  double calTissueRate = 0;  // shares of the span between the bounds
  double calNoiseRate = 0;
  double calDeltaI = 6;  // the depth weight, one frame's width down
  double defultLB = 20;
  double defultUB = 0;
  double TgtTisIntensity = 70;
  double TgtNsIntensity = 4;
};

// With every rule off. An unknown probe has a sector's.
EchoBoostPresets DefaultEchoBoostPresets(std::string_view probe);

// Some keys exist for levels 1 to 3 only, and an unknown probe has none: those stay as in `before`.
// A real value that is not finite is refused, naming its key.
EchoBoostPresets ReadEchoBoostPresets(const TovrandResReference& source, std::string_view probe,
                                      int level, const EchoBoostPresets& before);

}  // namespace qef
