/*
 * Holds the one settings store of the process and answers typed lookups from it, with the caller's
 * fallback when a key is missing or its text cannot be read.
 */
#include "kcl/resourcemgr.h"

#include "kcl/hostside.h"

kcl::ValueStore& kcl::Settings() {
  static ValueStore settings;
  return settings;
}

int ResourceMgr::GetValue(const char* section, const char* key, int fallback) {
  return kcl::Settings().Get<int>(section, key).value_or(fallback);
}

double ResourceMgr::GetValue(const char* section, const char* key, double fallback) {
  return kcl::Settings().Get<double>(section, key).value_or(fallback);
}

bool ResourceMgr::GetValue(const char* section, const char* key, bool fallback) {
  return kcl::Settings().Get<bool>(section, key).value_or(fallback);
}
