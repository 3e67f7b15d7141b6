#pragma once

#include "fuzz/input.h"

namespace qef::fuzz {

// Drives one family's exports as a hostile host would; define it as a constant at namespace scope.
// An input's first byte chooses among the subsystem's drivers, in the order of their names.
struct Driver {
  Driver(const char* name, void (*drive)(Input&));
};

}  // namespace qef::fuzz
