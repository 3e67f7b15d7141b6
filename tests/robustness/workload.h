// Every family is held to the same two promises. Objects on different threads do not disturb one
// another; and whichever allocation fails, the failure is reported and the object stays usable.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <opencv2/core.hpp>

namespace qef::test {

// One family at work on small inputs. The constructor makes the object and all the host's buffers.
class Workload {
 public:
  virtual ~Workload() = default;

  // Calls the library and allocates nothing itself.
  virtual void Run() = 0;

  // What the last run gave.
  virtual cv::Mat Output() const = 0;
};

struct WorkloadTraits {
  bool keepsHistory = false;  // a run's output depends on the runs before it
  bool processWide = false;   // objects share state, so one thread at a time
};

void RegisterWorkload(const std::string& name, WorkloadTraits traits,
                      const std::function<std::unique_ptr<Workload>()>& make);

// Adds a workload's tests; define it as a constant at namespace scope.
template <typename Family>
struct Tested {
  explicit Tested(const std::string& name, WorkloadTraits traits = {}) {
    RegisterWorkload(name, traits, [] { return std::make_unique<Family>(); });
  }
};

}  // namespace qef::test
