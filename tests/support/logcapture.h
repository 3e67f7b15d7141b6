#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace qef::test {

// Collects the log for as long as it lives. Each getter hands over its lines and forgets them.
class LogCapture {
 public:
  using Lines = std::vector<std::string>;

  LogCapture();
  ~LogCapture();

  // As "category: text".
  Lines TakeInfos();
  Lines TakeErrors();

  // The texts of exception reports.
  Lines TakeReports();

  // Whether there was exactly one report since the last look, and it mentions `culprit`.
  testing::AssertionResult Refused(std::string_view culprit);

 private:
  static void Receive(void* self, int level, const char* category, const char* text);
  Lines Take(int level);

  std::mutex m_mutex;
  Lines m_lines[3];
};

}  // namespace qef::test
