/*
 * Passes the host's thread count to OpenCV, reporting exceptions instead of throwing.
 */
#include <opencv2/core/utility.hpp>

#include "common/guard.h"
#include "qef/common.h"

void QEF_OpenCvThreads(int32_t n) {
  qef::Guarded([&] { cv::setNumThreads(n); });
}
