// The common library's log. Callable from any thread.
#pragma once

#include <string>

#include "platformapi.h"

extern "C" {
PLATFORM_API void LogInfo(const char* category, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
PLATFORM_API void LogError(const char* category, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
}

// Hands the text of a caught exception to the host. Returns 0.
PLATFORM_API int ReportException(const std::string& text);
