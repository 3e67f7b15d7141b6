/*
 * Installs itself as the host's log sink and sorts the lines it receives by level, until a getter
 * takes them. A mutex guards the lines, as they may arrive on other threads.
 */
#include "tests/support/logcapture.h"

#include <utility>

#include "qef_host.h"

namespace qef::test {

LogCapture::LogCapture() { qef_host_set_log_sink(Receive, this); }

LogCapture::~LogCapture() { qef_host_set_log_sink(nullptr, nullptr); }

LogCapture::Lines LogCapture::TakeInfos() { return Take(QEF_LOG_INFO); }

LogCapture::Lines LogCapture::TakeErrors() { return Take(QEF_LOG_ERROR); }

LogCapture::Lines LogCapture::TakeReports() { return Take(QEF_LOG_EXCEPTION); }

// Takes the reports even when it fails, so each refusal must be checked before the next one is
// provoked.
testing::AssertionResult LogCapture::Refused(std::string_view culprit) {
  const Lines reports = TakeReports();
  if (reports.size() == 1 && reports[0].find(culprit) != std::string::npos) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "expected one report about \"" << culprit << "\", got "
                                     << testing::PrintToString(reports);
}

void LogCapture::Receive(void* self, int level, const char* category, const char* text) {
  // The sink is a plain function, so the object comes back through the pointer given at
  // registration.
  auto& capture = *static_cast<LogCapture*>(self);
  const std::lock_guard lock(capture.m_mutex);
  // The level is the index, so it must lie within the three lists.
  capture.m_lines[level].push_back(
      level == QEF_LOG_EXCEPTION ? text : std::string(category) + ": " + text);
}

LogCapture::Lines LogCapture::Take(int level) {
  const std::lock_guard lock(m_mutex);
  return std::exchange(m_lines[level], {});
}

}  // namespace qef::test
