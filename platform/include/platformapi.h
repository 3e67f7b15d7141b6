#pragma once

// Marks what libqef_platform.so offers to the filter library.
#define PLATFORM_API __attribute__((visibility("default")))
