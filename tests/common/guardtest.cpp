/*
 * Checks that Guarded turns exceptions into the given failure value and a report, and that the
 * argument checks word their refusals as expected. LogCapture collects the reports.
 */
#include <gmock/gmock.h>

#include "common/checks.h"
#include "common/guard.h"
#include "kcl/sehexception.h"
#include "tests/support/logcapture.h"

namespace qef::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TEST(Guard, ReportsEachKindOfExceptionAndReturnsTheFailureValue) {
  LogCapture log;
  EXPECT_EQ(Guarded(-1, [] { return 7; }), 7);
  // This exception gives the failure value too, but leaves no report.
  EXPECT_EQ(Guarded(-1, []() -> int { throw CKelvo_SEH_Exception(); }), -1);
  EXPECT_THAT(log.TakeReports(), IsEmpty());

  EXPECT_EQ(Guarded(-2, []() -> int { throw std::runtime_error("by value"); }), -2);
  EXPECT_EQ(Guarded(-3, []() -> int { throw 5; }), -3);
  // A callable without a result needs no failure value. What does not derive from std::exception
  // is reported as "Unknown".
  Guarded([] { throw "text"; });
  EXPECT_THAT(log.TakeReports(), ElementsAre("by value", "Unknown", "Unknown"));
}

TEST(Guard, DeletesAnExceptionThrownByPointerOnce) {
  // The counter lies outside the object, so it can be read after the deletion; 0 would mean a leak
  // and 2 a double deletion.
  struct Counted : std::runtime_error {
    explicit Counted(int& count) : std::runtime_error("by pointer"), deletions(count) {}
    ~Counted() override { ++deletions; }
    int& deletions;
  };
  LogCapture log;
  int deletions = 0;
  EXPECT_FALSE(Guarded(false, [&]() -> bool { throw new Counted(deletions); }));
  EXPECT_EQ(deletions, 1);
  EXPECT_THAT(log.TakeReports(), ElementsAre("by pointer"));
}

TEST(Checks, ARefusalNamesTheCulpritItsValueAndTheLimit) {
  LogCapture log;
  // Both limits are inclusive: 9 passes and 10 is refused.
  EXPECT_EQ(InRange("level", 9, 0, 9), 9);
  Guarded([] { InRange("level", 10, 0, 9); });
  // NaN makes every ordered comparison false, so a plain "value < limit" test would let it
  // through.
  Guarded([] { AtLeast("rate", std::nan(""), 0.5); });
  // A null pointer is accepted for zero elements, so four guarded calls leave three reports.
  Guarded([] { Array<int>("points", nullptr, 0); });
  Guarded([] { Array<int>("points", nullptr, 1); });
  EXPECT_THAT(log.TakeReports(),
              ElementsAre("level is 10; it must lie in 0 .. 9",
                          "rate is nan; it must be at least 0.5", "points is null"));
}

}  // namespace
}  // namespace qef::test
