#pragma once

#include <atomic>
#include <memory>

namespace qef::test {

// Stands in for OpenCV's pool of threads while it lives, and counts the parallel loops that reach
// it. Each loop runs whole on the calling thread; a loop that OpenCV keeps on the caller, for one
// thread or too little work, never arrives here.
class RecordingPool {
 public:
  RecordingPool();
  ~RecordingPool();
  RecordingPool(const RecordingPool&) = delete;
  RecordingPool& operator=(const RecordingPool&) = delete;

  // The loops since the last look.
  int TakeLoops();

 private:
  class Backend;
  std::shared_ptr<Backend> m_backend;
};

}  // namespace qef::test
