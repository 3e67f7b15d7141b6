/*
 * Swaps OpenCV's parallel backend for one that runs loops on the calling thread and counts them,
 * so a test can tell how many were started.
 */
#include "tests/support/recordingpool.h"

#include <opencv2/core/parallel/parallel_backend.hpp>
#include <opencv2/core/utility.hpp>

namespace qef::test {

class RecordingPool::Backend : public cv::parallel::ParallelForAPI {
 public:
  void parallel_for(int tasks, FN_parallel_for_body_cb_t body, void* data) override {
    ++m_loops;
    // One call covers the whole range, so the tasks run in a single stripe.
    body(0, tasks, data);
  }
  int getThreadNum() const override { return 0; }
  int getNumThreads() const override { return m_threads; }
  // Returns the previous number, as the interface expects.
  int setNumThreads(int threads) override { return m_threads.exchange(threads); }
  const char* getName() const override { return "recording"; }

  // Reading and resetting in one step loses no loop that starts meanwhile.
  int TakeLoops() { return m_loops.exchange(0); }

 private:
  std::atomic<int> m_loops = 0;
  std::atomic<int> m_threads = 1;
};

RecordingPool::RecordingPool() : m_backend(std::make_shared<Backend>()) {
  cv::parallel::setParallelForBackend(m_backend);
}

// OpenCV's own pool takes over again, with the number of threads that was last set.
RecordingPool::~RecordingPool() {
  cv::parallel::setParallelForBackend(std::shared_ptr<cv::parallel::ParallelForAPI>());
}

int RecordingPool::TakeLoops() { return m_backend->TakeLoops(); }

}  // namespace qef::test
