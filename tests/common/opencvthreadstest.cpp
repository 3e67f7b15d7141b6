/*
 * Checks that QEF_OpenCvThreads sets OpenCV's thread count; the order leaves it at 1.
 */
#include <gtest/gtest.h>
#include <opencv2/core/utility.hpp>

#include "qef_filters.h"

namespace qef::test {
namespace {

TEST(OpenCv, TakesTheHostsThreadCount) {
  for (const int count : {2, 1}) {
    QEF_OpenCvThreads(count);
    EXPECT_EQ(cv::getNumThreads(), count);
  }
}

}  // namespace
}  // namespace qef::test
