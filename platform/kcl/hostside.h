// What the host, and only the host, sets in the common library.
#pragma once

#include "kcl/valuestore.h"

namespace kcl {

using LogSink = void (*)(void* user, int level, const char* category, const char* text);

void SetLogSink(LogSink sink, void* user);

ValueStore& Settings();

}  // namespace kcl
