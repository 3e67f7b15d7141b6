#pragma once

#include "platformapi.h"

// Process-wide product and debug settings. A missing key gives the fallback.
class PLATFORM_API ResourceMgr {
 public:
  static int GetValue(const char* section, const char* key, int fallback);
  static double GetValue(const char* section, const char* key, double fallback);
  static bool GetValue(const char* section, const char* key, bool fallback);
};
