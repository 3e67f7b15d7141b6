// The persistence tables of colour flow; the public header gives their layout and the parameters.
#pragma once

namespace qef {

struct FlowDecay {
  double persistence;
  int count;
  double time;
  double scale;
};

struct VelocityRules {
  double baseline;
  int threshold;
  double exponent;
  bool fadesSlowFlowSooner;  // or else fast flow persists longer
};

struct PowerRules {
  double holdBase;
  double rampBase;
  double holdKnotA;
  double holdKnotB;
  double rampStart;
  double rampEnd;
  double rampPersistence;
};

// Refuses a real that the tables read and that is not finite.
void CheckFlowArguments(const FlowDecay& decay, const VelocityRules& velocity,
                        const PowerRules& power);

void GenVelPowTables(void* table, bool byteEntries, const FlowDecay& decay,
                     const VelocityRules& velocity, const PowerRules& power);

}  // namespace qef
