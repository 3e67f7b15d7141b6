#include "tissue/lines/flowtables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "common/checks.h"
#include "common/saturate.h"
#include "qef/tissue.h"

namespace qef {
namespace {

constexpr int kLevels = 6;
constexpr int kLevelEntries = 256 * 256;
constexpr int kNoThreshold = 255;
constexpr double kSameKnot = 1e-5;

bool SameKnots(double first, double second) { return std::abs(second - first) < kSameKnot; }

// The weights of a new value at one level.
struct Weights {
  double decay = 1;
  double hold = 1;
  double ramp = 1;
  double leastHold = 1;
  double leastRamp = 1;
};

// A weaker new value weighs 1 - exp(-exponent) at level 0.
double DecayExponent(const FlowDecay& decay) {
  return decay.count * decay.time * decay.scale / (decay.persistence + 1);
}

Weights BaseWeights(const FlowDecay& decay, const PowerRules& power) {
  if (decay.persistence == 0) return {};
  return {1 - std::exp(-DecayExponent(decay)), std::pow(power.holdBase, decay.persistence / 10),
          std::pow(power.rampBase, decay.persistence / 10)};
}

// Each level raises the weights of the one before, so the exponents compound.
Weights WeightsOfLevel(const Weights& before, int level) {
  const double exponent = (kLevels - 1.0 - level) / (kLevels - 1);
  const double decay = std::pow(before.decay, exponent);
  const double hold = std::pow(before.hold, exponent);
  const double ramp = std::pow(before.ramp, exponent);
  return {decay, std::max(hold, decay), std::max(ramp, decay), std::min(decay, hold),
          std::min(decay, ramp)};
}

// The velocity that each two's-complement byte stands for once the baseline has moved.
std::array<int, 256> UnwrappedVelocities(double baseline) {
  const std::int64_t shift = TruncateTo<int>(baseline * 255.5 - 128.0);
  std::array<int, 256> velocities{};
  for (int byte = 0; byte < 256; ++byte) {
    const int velocity = byte < 128 ? byte : byte - 256;
    velocities[byte] = velocity + (velocity < -128 - shift  ? 255
                                   : velocity > 127 - shift ? -255
                                                            : 0);
  }
  return velocities;
}

// The weight of a slower new velocity, as far as the held speed alone decides it.
double WeightAgainstHeld(int heldSpeed, double decay, const VelocityRules& rules) {
  if (rules.fadesSlowFlowSooner || rules.threshold == kNoThreshold ||
      heldSpeed <= rules.threshold) {
    return decay;
  }
  const double threshold = rules.threshold;
  const double excess = (heldSpeed - threshold) / (255 - threshold);
  const double weight = std::min(std::pow(1 - excess, rules.exponent) * decay, decay);
  return weight > 0 ? weight : 0;
}

// Its weight against a held speed below the threshold, where such flow fades sooner.
double WeightAgainstSlowFlow(int speed, double decay, double threshold) {
  const double raised = std::abs(speed - threshold) / (255 - threshold) * (1 - decay) + decay;
  return std::min(std::max(decay, raised), 1.0);
}

// The speed comes from both, the direction from the new velocity unless that is 0.
int BlendVelocities(int fresh, int held, double weight) {
  const double speed = std::abs(held) * (1 - weight) + std::abs(fresh) * weight;
  const double velocity = fresh == 0 ? held * (1 - weight) : fresh < 0 ? -speed : speed;
  const double wrapped = velocity > 127    ? velocity - 256
                         : velocity < -128 ? velocity + 255
                                           : velocity;
  return TruncateTo<std::int8_t>(wrapped);
}

template <typename Entry>
void FillVelocityTable(Entry* table, double decay, bool persists, const VelocityRules& rules) {
  const std::array<int, 256> velocities = UnwrappedVelocities(rules.baseline);
  std::array<double, 256> againstHeld{};
  std::ranges::transform(velocities, againstHeld.begin(),
                         [&](int held) { return WeightAgainstHeld(std::abs(held), decay, rules); });
  const bool hasSlowFlow = rules.fadesSlowFlowSooner && rules.threshold != kNoThreshold;
  const int slowFlowLimit = hasSlowFlow ? rules.threshold : 0;

  for (const int fresh : velocities) {
    const double againstSlowFlow = WeightAgainstSlowFlow(std::abs(fresh), decay, slowFlowLimit);
    for (int byte = 0; byte < 256; ++byte) {
      const int heldSpeed = std::abs(velocities[byte]);
      const double weaker = heldSpeed < slowFlowLimit ? againstSlowFlow : againstHeld[byte];
      const double weight = persists && std::abs(fresh) < heldSpeed ? weaker : 1;
      *table++ = static_cast<Entry>(BlendVelocities(fresh, velocities[byte], weight));
    }
  }
}

double RampWeight(int power, const Weights& weights, const PowerRules& rules) {
  if (SameKnots(rules.rampStart, rules.rampEnd)) return weights.leastRamp;
  const double length = rules.rampEnd - rules.rampStart;
  const double weight =
      weights.leastRamp + (weights.leastRamp - weights.ramp) * (power - rules.rampEnd) / length;
  return std::min(std::max(weight, weights.leastRamp), weights.ramp);
}

template <typename Entry>
void FillPowerTable(Entry* table, const Weights& weights, bool ramps, const PowerRules& rules) {
  const bool holds = ramps && SameKnots(rules.holdKnotA, rules.holdKnotB);
  const double stronger = holds ? weights.leastHold : 1;
  for (int fresh = 0; fresh < 256; ++fresh) {
    const double weaker = ramps ? RampWeight(fresh, weights, rules) : weights.decay;
    for (int held = 0; held < 256; ++held) {
      const double weight = fresh >= held ? stronger : weaker;
      *table++ = TruncateToGrey((1 - weight) * held + weight * fresh);
    }
  }
}

template <typename Entry>
void FillTables(Entry* table, const FlowDecay& decay, const VelocityRules& velocity,
                const PowerRules& power) {
  Weights weights = BaseWeights(decay, power);
  for (int level = 0; level < kLevels; ++level, table += kLevelEntries) {
    weights = WeightsOfLevel(weights, level);
    FillVelocityTable(table, weights.decay, decay.persistence != 0, velocity);
    FillPowerTable(table + QEF_FLOW_POWER_TABLES, weights,
                   power.rampPersistence < decay.persistence, power);
  }
}

// A bound base^(persistence / 10) on the weights must be a finite weight, at least 0: the levels
// take fractional powers of it, which are NaN below 0, and an infinite one leaves NaN in the ramp.
void CheckLevelBound(std::string_view name, double base, double persistence) {
  const double bound = std::pow(base, persistence / 10);
  if (!(bound >= 0 && std::isfinite(bound))) {
    Refuse(name, "^(persistence / 10) is ", bound, " for ", base, " and ", persistence,
           "; it must be a finite number of at least 0");
  }
}

}  // namespace

void CheckFlowArguments(const FlowDecay& decay, const VelocityRules& velocity,
                        const PowerRules& power) {
  const bool persists = Finite("persistence", decay.persistence) != 0;
  Finite("baseline", velocity.baseline);
  const bool ramps = Finite("rampPersistence", power.rampPersistence) < decay.persistence;
  if (persists) {
    Finite("decayTime", decay.time);
    Finite("decayScale", decay.scale);
    // Below 0 the weight would be negative, and the levels' fractional powers of it NaN. An
    // exponent beyond double's range is the weight 1, as are all from about 37 up.
    if (const double exponent = DecayExponent(decay); !(exponent >= 0)) {
      Refuse("decayCount * decayTime * decayScale / (persistence + 1) is ", exponent, " for ",
             decay.count, ", ", decay.time, ", ", decay.scale, " and ", decay.persistence,
             "; it must be at least 0");
    }
    if (!velocity.fadesSlowFlowSooner && velocity.threshold < kNoThreshold) {
      Finite("velocityExponent", velocity.exponent);
    }
  }
  if (!ramps) return;
  const bool holds =
      SameKnots(Finite("holdKnotA", power.holdKnotA), Finite("holdKnotB", power.holdKnotB));
  Finite("rampStart", power.rampStart);
  Finite("rampEnd", power.rampEnd);
  if (!persists) return;
  if (holds) CheckLevelBound("holdBase", Finite("holdBase", power.holdBase), decay.persistence);
  CheckLevelBound("rampBase", Finite("rampBase", power.rampBase), decay.persistence);
}

void GenVelPowTables(void* table, bool byteEntries, const FlowDecay& decay,
                     const VelocityRules& velocity, const PowerRules& power) {
  if (byteEntries) {
    FillTables(static_cast<std::uint8_t*>(table), decay, velocity, power);
  } else {
    FillTables(static_cast<std::int32_t*>(table), decay, velocity, power);
  }
}

}  // namespace qef
