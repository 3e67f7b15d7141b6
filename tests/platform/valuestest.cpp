/*
 * Checks how text values become typed ones, and where log lines go. Presets are read through a
 * TovrandResReference and settings through ResourceMgr; both hand back the caller's default when a
 * key is absent. LogCapture collects the output meanwhile, so a test can tell a silent default
 * from a reported one. Taking lines also empties the capture, which lets one capture serve several
 * checks in a loop.
 */
#include <gmock/gmock.h>

#include "kcl/log.h"
#include "kcl/resourcemgr.h"
#include "phantoms/host.h"
#include "tests/support/logcapture.h"
#include "tovrand/tovrand.h"

namespace qef::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

TEST(Presets, TextIsReadAsTheTypeAskedFor) {
  const host::Presets presets(
      "s",
      {{"decimal", " -2.75 "}, {"on", "true"}, {"zero", "0"}, {"list", "4, 6.5,+8"}, {"none", ""}});
  const TovrandResReference source(presets);
  // Spaces around the number are skipped and the fraction is cut towards zero, so -2.75 gives -2
  // and not -3.
  EXPECT_EQ(source.GetValue("s", "decimal", 0), -2);
  EXPECT_EQ(source.GetValue("s", "decimal", 0.0), -2.75);
  EXPECT_EQ(source.GetValue("s", "list", std::string()), "4, 6.5,+8");
  EXPECT_TRUE(source.GetValue("s", "on", false));
  EXPECT_FALSE(source.GetValue("s", "zero", true));

  std::vector<int> integers;
  std::vector<float> floats;
  EXPECT_TRUE(source.GetParameter("s", "list", integers, {}));
  // List elements are cut in the same way, 6.5 to 6, and a leading plus sign is accepted.
  EXPECT_THAT(integers, ElementsAre(4, 6, 8));
  EXPECT_TRUE(source.GetParameter("s", "list", floats, {}));
  EXPECT_THAT(floats, ElementsAre(4, 6.5, 8));
  // An empty text is a value in its own right: the call succeeds with an empty list and the
  // default of 1 is not used.
  EXPECT_TRUE(source.GetParameter("s", "none", integers, {1}));
  EXPECT_THAT(integers, IsEmpty());
}

TEST(Presets, MissingAndRemovedKeysGiveTheDefaultSilently) {
  LogCapture log;
  const host::Presets presets("s", {{"kept", "1"}, {"removed", "1"}});
  // A null value removes the key, so it then reads like one that was never there.
  qef_host_presets_set(presets, "s", "removed", nullptr);
  const TovrandResReference source(presets);
  std::vector<double> list;
  EXPECT_EQ(source.GetValue("other", "kept", 7), 7);
  // False means the default was used, yet the list is still filled with it.
  EXPECT_FALSE(source.GetParameter("s", "removed", list, {0.5}));
  EXPECT_THAT(list, ElementsAre(0.5));
  EXPECT_THAT(log.TakeErrors(), IsEmpty());
}

TEST(Presets, UnreadableValuesGiveTheDefaultAndNameTheKey) {
  LogCapture log;
  // One bad element spoils the whole list: "1,,2" and "1," each hold an empty one. "3e10" is a
  // well-formed number but too large for an int.
  for (const char* text : {"abc", "3x", "1,,2", "1,", "3e10", "nan"}) {
    const host::Presets presets("s", {{"broken", text}});
    std::vector<int> list;
    EXPECT_FALSE(TovrandResReference(presets).GetParameter("s", "broken", list, {9})) << text;
    EXPECT_THAT(list, ElementsAre(9));
    // Exactly one error per text, which names the key.
    EXPECT_THAT(log.TakeErrors(), ElementsAre(HasSubstr("broken")));
  }
}

TEST(Settings, HoldUntilTheyAreRemoved) {
  {
    const host::ScopedSetting setting("3D4D", "key", "1.5");
    EXPECT_EQ(ResourceMgr::GetValue("3D4D", "key", 0), 1);
    EXPECT_EQ(ResourceMgr::GetValue("3D4D", "key", 0.0), 1.5);
    EXPECT_TRUE(ResourceMgr::GetValue("3D4D", "key", false));
  }
  // Leaving the scope removed the setting, so the default of 110 comes back instead of 1.
  EXPECT_EQ(ResourceMgr::GetValue("3D4D", "key", 110), 110);
}

TEST(Log, LinesOfAnyLengthReachTheSinkAtTheirLevel) {
  LogCapture log;
  // Long enough to show that a line is not cut at some fixed buffer size.
  const std::string longText(5000, 'x');
  LogInfo("A", "%d and %.1f", 3, 0.25 + 0.25);
  LogError("B", "%s!", longText.c_str());
  // The text is not treated as a format: its %s must come out unchanged, since no argument goes
  // with it.
  ReportException("100%s");
  EXPECT_THAT(log.TakeInfos(), ElementsAre("A: 3 and 0.5"));
  EXPECT_THAT(log.TakeErrors(), ElementsAre("B: " + longText + "!"));
  EXPECT_THAT(log.TakeReports(), ElementsAre("100%s"));
}

TEST(Log, WithoutASinkOnlyErrorsAndReportsAreWritten) {
  // Has to begin before the first log call, and no LogCapture may be alive, or the lines would go
  // to it and not to stderr.
  testing::internal::CaptureStderr();
  LogInfo("A", "info");
  LogError("B", "error");
  ReportException("report");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[B] error\n[Exception] report\n");
}

}  // namespace
}  // namespace qef::test
