#pragma once

namespace qef::test {

// While it lives, one allocation fails: the one after `successes` others, be it an operator new or
// an image's pixels, on any thread.
class FailingAllocation {
 public:
  explicit FailingAllocation(long successes);
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;
  ~FailingAllocation();

  bool HasFailed() const;
};

}  // namespace qef::test
