// The plug-in's entry points, its manager and its instances.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <list>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "filterplugin/filterplugin.h"
#include "filterplugin/leefilter.h"

namespace filterplugin {
namespace {

constexpr std::int32_t kSuccess = 1;
constexpr std::array kPresetReaches{2, 4, 6};  // pixels, along the finer direction of the grid

template <typename Value>
void Require(bool holds, const char* name, Value value, const char* rule) {
  if (holds) return;
  std::ostringstream text;
  text << name << " is " << value << "; it must " << rule;
  throw std::invalid_argument(text.str());
}

void RequirePointer(const char* name, const void* pointer) {
  Require(pointer != nullptr, name, "null", "point to memory");
}

void RequireAbove(const char* name, float value, float limit, const char* rule) {
  Require(std::isfinite(value) && value > limit, name, value, rule);
}

// The tissue that a frame shows, in mm.
struct Extent {
  double topWidth;
  double bottomWidth;
  double depth;
};

class Instance final : public FilterInstance {
 public:
  std::int32_t setPreset(std::int32_t preset) override {
    Require(preset >= 0 && preset < std::ssize(kPresetReaches), "preset", preset, "be 0, 1 or 2");
    m_reach = kPresetReaches[preset];
    return kSuccess;
  }

  std::int32_t setParallelGeometry(float width, float depth) override {
    RequireAbove("width", width, 0, "be positive");
    RequireAbove("depth", depth, 0, "be positive");
    m_extent = {width, width, depth};
    return kSuccess;
  }

  std::int32_t setSectorGeometry(float angle, float startRadius, float endRadius) override {
    RequireAbove("angle", angle, 0, "be positive");
    Require(startRadius >= 0, "startRadius", startRadius, "be at least 0");
    RequireAbove("endRadius", endRadius, startRadius, "exceed startRadius");
    m_extent = {double{angle} * startRadius, double{angle} * endRadius,
                double{endRadius} - startRadius};
    return kSuccess;
  }

  std::int32_t filter(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width,
                      std::int32_t height, std::int32_t rowGap) override {
    Require(width >= 0, "width", width, "be at least 0");
    Require(height >= 0, "height", height, "be at least 0");
    Require(rowGap >= 0, "rowGap", rowGap, "be at least 0");
    const std::int64_t pixels = std::int64_t{width} * height;
    Require(pixels <= std::numeric_limits<int>::max(), "width x height", pixels, "fit 31 bits");
    if (pixels == 0) return kSuccess;
    RequirePointer("src", src);
    RequirePointer("dst", dst);

    const Layout layout{width, height, std::ptrdiff_t{width} + rowGap};
    m_reaches.resize(height);
    for (int y = 0; y < height; ++y) m_reaches[y] = ReachAt(y, layout);
    m_filter.Apply(src, dst, layout, m_reaches);
    return kSuccess;
  }

 private:
  // Shortened along the coarser direction, so that the window is square in the tissue.
  Reach ReachAt(int y, const Layout& layout) const {
    if (!m_extent) return {m_reach, m_reach};
    const double rowWidth =
        std::lerp(m_extent->topWidth, m_extent->bottomWidth, (y + 0.5) / layout.height);
    const double aspect = (rowWidth / layout.width) / (m_extent->depth / layout.height);
    const auto shortened = [&](double ratio) {
      return static_cast<int>(std::lround(m_reach * std::min(ratio, 1.0)));
    };
    return {shortened(1 / aspect), shortened(aspect)};
  }

  int m_reach = kPresetReaches[1];
  std::optional<Extent> m_extent;  // empty for square pixels
  std::vector<Reach> m_reaches;
  LeeFilter m_filter;
};

// Owns the instances, so that one which the host never releases goes with the plug-in.
class Manager final : public FilterInstanceManager {
 public:
  std::int32_t CreateFilterInstance(FilterInstance** instance) override {
    RequirePointer("instance", instance);
    const std::lock_guard lock(m_mutex);
    *instance = &m_instances.emplace_back();
    return kSuccess;
  }

  std::int32_t ReleaseFilterInstance(FilterInstance** instance) override {
    RequirePointer("instance", instance);
    if (*instance == nullptr) return kSuccess;
    const std::lock_guard lock(m_mutex);
    const auto released =
        m_instances.remove_if([&](const Instance& owned) { return &owned == *instance; });
    Require(released > 0, "instance", *instance, "be one that this manager holds");
    *instance = nullptr;
    return kSuccess;
  }

 private:
  std::mutex m_mutex;
  std::list<Instance> m_instances;
};

Manager g_manager;

}  // namespace
}  // namespace filterplugin

const char* tomtec_plugin_interfaces() { return FilterPluginInterfaceId; }

const char* tomtec_plugin_version() { return "1.0.0"; }

FilterInstanceManager* tomtec_plugin_instance() { return &filterplugin::g_manager; }
