// What a filter plug-in offers. Operations return 1, and throw std::invalid_argument for an
// argument that cannot work.
#pragma once

#include <cstdint>

#include "platformapi.h"

inline constexpr char FilterPluginInterfaceId[] = "org.qef.filterplugin.SpeckleFilter/1.0";

// Serves one thread at a time. Frames are 8-bit grey with depth down the rows; lengths are in mm.
//
// The order of the virtual operations is the plug-in's binary interface: a host calls entries 1, 2,
// 3 and 6 of the table, and never the three kept for other operations. The class has no virtual
// destructor, which would take two entries of the table here; the manager destroys its instances.
class PLATFORM_API FilterInstance {
 public:
  virtual std::int32_t reserved0() { return 0; }

  // 0 light, 1 medium, 2 strong.
  virtual std::int32_t setPreset(std::int32_t preset) = 0;

  // The extent of a frame. `angle` is in radians, and radii count from the sector's apex.
  virtual std::int32_t setParallelGeometry(float width, float depth) = 0;
  virtual std::int32_t setSectorGeometry(float angle, float startRadius, float endRadius) = 0;

  virtual std::int32_t reserved4() { return 0; }
  virtual std::int32_t reserved5() { return 0; }

  // `rowGap` bytes follow each row of both frames. `dst` may be `src`.
  virtual std::int32_t filter(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width,
                              std::int32_t height, std::int32_t rowGap) = 0;

 protected:
  ~FilterInstance() = default;
};

// Lives as long as the plug-in is loaded, and serves any thread.
class PLATFORM_API FilterInstanceManager {
 public:
  virtual std::int32_t CreateFilterInstance(FilterInstance** instance) = 0;

  // Sets `*instance`, which may be null already, to null.
  virtual std::int32_t ReleaseFilterInstance(FilterInstance** instance) = 0;

 protected:
  ~FilterInstanceManager() = default;
};

// The entry points, which a host looks up by name.
extern "C" {
PLATFORM_API const char* tomtec_plugin_interfaces();  // identifiers, separated by white space
PLATFORM_API const char* tomtec_plugin_version();
PLATFORM_API FilterInstanceManager* tomtec_plugin_instance();
}
