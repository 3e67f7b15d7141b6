/*
 * Turns each registered workload into GoogleTest cases. One test runs two objects on two threads
 * and compares them with a third that runs alone; the other makes one allocation after another
 * fail and checks that the same object still works afterwards. Both rely on a log sink that counts
 * the library's exception reports, so a failure that changed the output without a report is
 * noticed. Both make their objects through the workload's maker, which gives every trial a fresh
 * one.
 */
#include "tests/robustness/workload.h"

#include <atomic>
#include <future>
#include <utility>

#include <gtest/gtest.h>

#include "qef_filters.h"
#include "qef_host.h"
#include "tests/robustness/failingallocator.h"
#include "tests/support/images.h"

namespace qef::test {
namespace {

using Maker = std::function<std::unique_ptr<Workload>()>;

// More than one, so that what an object keeps between frames is also put to use.
constexpr int kRunsPerThread = 3;

class Robustness : public testing::Test {
 public:
  using Body = void (Robustness::*)();

  Robustness(Body body, WorkloadTraits traits, Maker make)
      : m_body(body), m_traits(traits), m_make(std::move(make)) {
    QEF_OpenCvThreads(1);
    qef_host_set_log_sink(CountReport, &m_reports);
  }
  // The sink holds the address of m_reports, which dies with this fixture.
  ~Robustness() override { qef_host_set_log_sink(nullptr, nullptr); }

  void TestBody() override { (this->*m_body)(); }

  void ThreadsAgree() {
    // OpenCV builds what makes zeros on first use, under a guard that the sanitizer cannot see.
    const cv::Mat firstUse = cv::Mat::zeros(1, 1, CV_8U);
    const auto run = [this] { return OutputAfter(kRunsPerThread); };
    auto first = std::async(std::launch::async, run);
    auto second = std::async(std::launch::async, run);
    // Waits for both threads before the run that serves as reference, which therefore has the
    // library to itself. An exception from a thread would surface here.
    const cv::Mat outputs[] = {first.get(), second.get()};
    const cv::Mat alone = run();
    for (const cv::Mat& output : outputs) EXPECT_TRUE(Matches(output, alone));
    EXPECT_EQ(m_reports, 0);
  }

  // Fails each of the first allocations in turn, and ever fewer of the later ones.
  void SurvivesFailedAllocations() {
    const cv::Mat expected = OutputAfter(1);
    ASSERT_EQ(m_reports, 0);
    // Steps by 1 up to 64, then by 2 (64, 66, 68) up to 128, then by 3 (128, 131), and so on. It
    // ends at the first run that finishes without reaching the failing allocation, or once a check
    // has failed.
    for (long successes = 0; !HasFailure(); successes += 1 + successes / 64) {
      SCOPED_TRACE(successes);
      // Made before any failure is armed, so the failing allocation falls within Run() and not in
      // the constructor.
      const auto workload = m_make();
      if (!RunUntilAllocationFails(*workload, successes)) break;
      // Only a failure that did no harm may go unreported.
      if (m_reports.exchange(0) == 0) {
        EXPECT_TRUE(Matches(workload->Output(), expected));
      }

      // The same object again, now with allocations working: it must run without a report.
      workload->Run();
      EXPECT_EQ(m_reports, 0);
      // With history, the failed run may rightly have changed what this one gives.
      if (!m_traits.keepsHistory) {
        EXPECT_TRUE(Matches(workload->Output(), expected));
      }
    }
  }

 private:
  // Unlike a sink that keeps the lines, this one allocates nothing.
  static void CountReport(void* reports, int level, const char*, const char*) {
    if (level == QEF_LOG_EXCEPTION) ++*static_cast<std::atomic<int>*>(reports);
  }

  static bool RunUntilAllocationFails(Workload& workload, long successes) {
    const FailingAllocation allocation(successes);
    workload.Run();
    // Read while `allocation` still lives, since its destructor resets the counter. With successes
    // = 2, two allocations bring the counter to 0 and the third to -1, which counts as failed.
    return allocation.HasFailed();
  }

  cv::Mat OutputAfter(int runs) const {
    const auto workload = m_make();
    for (int run = 0; run < runs; ++run) workload->Run();
    // The workload is destroyed on return, so the caller gets pixels of its own.
    return workload->Output().clone();
  }

  Body m_body;
  WorkloadTraits m_traits;
  Maker m_make;
  std::atomic<int> m_reports = 0;
};

}  // namespace

void RegisterWorkload(const std::string& name, WorkloadTraits traits, const Maker& make) {
  const auto add = [&](const char* suite, Robustness::Body body) {
    // The factory runs long after this function has returned, so it captures by value.
    testing::RegisterTest(suite, name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                          [=] { return new Robustness(body, traits, make); });
  };
  if (!traits.processWide) add("ObjectsOnTwoThreads", &Robustness::ThreadsAgree);
  add("FailedAllocation", &Robustness::SurvivesFailedAllocations);
}

}  // namespace qef::test
