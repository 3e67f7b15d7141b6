#pragma once

#include <benchmark/benchmark.h>

namespace qef::bench {

// One row of `make bench`; define it as a constant at namespace scope. `budget` is in multiples of
// the yardstick, 0 for none. `body` sets up, then times one call in each turn of its loop.
struct Row {
  Row(const char* name, double budget, void (*body)(benchmark::State&));
};

}  // namespace qef::bench
