/*
 * Formats log lines and hands them to the one registered sink; while none is set, lines of a level
 * other than info go to stderr. LogInfo and LogError pass through FormatAndDeliver,
 * ReportException goes straight to Deliver, and both ways end under the mutex that guards the sink
 * and its user pointer.
 */
#include "kcl/log.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>

#include "kcl/hostside.h"
#include "qef_host.h"

namespace {

// Recursive, because a sink may call into the library, which may log.
std::recursive_mutex g_mutex;
kcl::LogSink g_sink = nullptr;
void* g_user = nullptr;

void Deliver(int level, const char* category, const char* text) {
  const std::lock_guard lock(g_mutex);
  if (g_sink != nullptr) {
    g_sink(g_user, level, category, text);
  } else if (level != QEF_LOG_INFO) {
    std::fprintf(stderr, "[%s] %s\n", category, text);
  }
}

// Destructors log, so this must not throw: without memory a long line is cut short instead.
void FormatAndDeliver(int level, const char* category, const char* format, std::va_list arguments) {
  // The first vsnprintf uses up arguments, so a second pass needs a copy taken before it.
  std::va_list again;
  va_copy(again, arguments);
  std::array<char, 256> shortLine{};
  const int length = std::vsnprintf(shortLine.data(), shortLine.size(), format, arguments);

  std::unique_ptr<char[]> longLine;
  // The length excludes the terminator: 255 characters still fit, while 256 need a heap block of
  // 257 bytes.
  if (length >= static_cast<int>(shortLine.size())) {
    const std::size_t size = static_cast<std::size_t>(length) + 1;
    longLine.reset(new (std::nothrow) char[size]);
    if (longLine) std::vsnprintf(longLine.get(), size, format, again);
  }
  va_end(again);
  Deliver(level, category, longLine ? longLine.get() : shortLine.data());
}

}  // namespace

void kcl::SetLogSink(LogSink sink, void* user) {
  // Both change under one lock, so a sink is not called with the user pointer of another.
  const std::lock_guard lock(g_mutex);
  g_sink = sink;
  g_user = user;
}

void LogInfo(const char* category, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  FormatAndDeliver(QEF_LOG_INFO, category, format, arguments);
  va_end(arguments);
}

void LogError(const char* category, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  FormatAndDeliver(QEF_LOG_ERROR, category, format, arguments);
  va_end(arguments);
}

int ReportException(const std::string& text) {
  // The text skips formatting, so a percent sign in it is printed as it is.
  Deliver(QEF_LOG_EXCEPTION, "Exception", text.c_str());
  return 0;
}
