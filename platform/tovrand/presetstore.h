#pragma once

#include "kcl/valuestore.h"
#include "tovrand/tovrand.h"

// What every Tovrand of this platform is behind its interface.
struct PresetStore final : Tovrand {
  kcl::ValueStore values;
};
