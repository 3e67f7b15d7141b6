#include "fuzz/harness.h"

#include <cstdlib>
#include <iterator>
#include <map>
#include <new>
#include <string>

#include "qef_filters.h"

namespace qef::fuzz {
namespace {

std::map<std::string, void (*)(Input&)>& Drivers() {
  static std::map<std::string, void (*)(Input&)> drivers;
  return drivers;
}

}  // namespace

Driver::Driver(const char* name, void (*drive)(Input&)) { Drivers()[name] = drive; }

}  // namespace qef::fuzz

// A huge allocation fails as it would on a scanner, where the sanitizer would end the process.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=128:alloc_dealloc_mismatch=0";
}

void* operator new(std::size_t bytes) {
  if (void* block = std::malloc(bytes)) return block;
  throw std::bad_alloc();
}

void* operator new[](std::size_t bytes) { return operator new(bytes); }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qef_host_set_log_sink([](void*, int, const char*, const char*) {}, nullptr);
  qef_host_set_drive_d("/dev/null");  // no directory, so dumps are made and then dropped
  QEF_OpenCvThreads(1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t count) {
  using namespace qef::fuzz;
  Input input(bytes, count);
  std::next(Drivers().begin(), input.Int(0, static_cast<int>(Drivers().size()) - 1))->second(input);
  return 0;
}
