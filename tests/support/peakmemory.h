// The process's peak resident memory, for tests that bound what a call keeps.
#pragma once

#include <sys/resource.h>

namespace qef::test {

inline long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace qef::test
