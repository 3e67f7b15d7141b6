#include "tests/robustness/failingallocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include <opencv2/core.hpp>

namespace {

std::atomic<long> g_successesLeft = -1;  // negative when no allocation is to fail
thread_local bool t_insideImageAllocator = false;

void CountAllocation() {
  if (!t_insideImageAllocator && g_successesLeft >= 0 && g_successesLeft-- == 0) {
    throw std::bad_alloc();
  }
}

// Counts an image as one allocation: OpenCV would leak the pixels if their record failed after
// them.
class ImageAllocator : public cv::MatAllocator {
 public:
  cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, size_t* step,
                         cv::AccessFlag flags, cv::UMatUsageFlags usage) const override {
    CountAllocation();
    t_insideImageAllocator = true;
    cv::UMatData* image = Standard().allocate(dims, sizes, type, data, step, flags, usage);
    t_insideImageAllocator = false;
    return image;
  }

  bool allocate(cv::UMatData* data, cv::AccessFlag flags, cv::UMatUsageFlags usage) const override {
    return Standard().allocate(data, flags, usage);
  }

  void deallocate(cv::UMatData* data) const override { Standard().deallocate(data); }

 private:
  static const cv::MatAllocator& Standard() { return *cv::Mat::getStdAllocator(); }
};

ImageAllocator g_imageAllocator;

}  // namespace

#ifndef QEF_THREAD_SANITIZER  // which keeps operator new to itself

extern "C" const char* __asan_default_options() { return "alloc_dealloc_mismatch=0"; }

// OpenCV leaks a Fourier transform's plan when an allocation fails halfway through making it, and
// the work buffer of an SVD when one fails inside it.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:cv::hal::DFT*D::create\nleak:cv::hal::SVD64f\nleak:cv::hal::SVD32f";
}

void* operator new(std::size_t bytes) {
  CountAllocation();
  if (void* block = std::malloc(bytes)) return block;
  throw std::bad_alloc();
}

void* operator new[](std::size_t bytes) { return operator new(bytes); }

#endif

namespace qef::test {

FailingAllocation::FailingAllocation(long successes) {
  cv::Mat::setDefaultAllocator(&g_imageAllocator);
  g_successesLeft = successes;
}

FailingAllocation::~FailingAllocation() {
  g_successesLeft = -1;
  cv::Mat::setDefaultAllocator(cv::Mat::getStdAllocator());
}

bool FailingAllocation::HasFailed() const { return g_successesLeft < 0; }

}  // namespace qef::test
