// The host's presets, as the filters read them.
#pragma once

#include <string>
#include <vector>

#include "platformapi.h"

// The host's preset container; only the host makes and fills one. A missing key gives the fallback.
class PLATFORM_API Tovrand {
 public:
  int GetValue(const std::string& section, const std::string& key, int fallback) const;
  double GetValue(const std::string& section, const std::string& key, double fallback) const;
  bool GetValue(const std::string& section, const std::string& key, bool fallback) const;
  std::string GetValue(const std::string& section, const std::string& key,
                       const std::string& fallback) const;
  // A literal would be taken for a bool: pass a std::string.
  void GetValue(const std::string& section, const std::string& key, const char*) const = delete;

 protected:
  Tovrand() = default;
  ~Tovrand() = default;
};

// A filter's own access to a Tovrand, which must outlive it. Reading through a reference that was
// built from null throws std::invalid_argument.
class PLATFORM_API TovrandResReference {
 public:
  explicit TovrandResReference(const Tovrand* source) : m_source(source) {}
  virtual ~TovrandResReference() = default;

  // For int, double, bool and std::string.
  template <typename T>
  auto GetValue(const std::string& section, const std::string& key, const T& fallback) const {
    return Source().GetValue(section, key, fallback);
  }

  // Reads a list into `out`. Without one `out` becomes the fallback and the result is false.
  bool GetParameter(const std::string& section, const std::string& key, std::vector<int>& out,
                    const std::vector<int>& fallback) const;
  bool GetParameter(const std::string& section, const std::string& key, std::vector<float>& out,
                    const std::vector<float>& fallback) const;
  bool GetParameter(const std::string& section, const std::string& key, std::vector<double>& out,
                    const std::vector<double>& fallback) const;

 private:
  const Tovrand& Source() const;

  const Tovrand* m_source;
};
