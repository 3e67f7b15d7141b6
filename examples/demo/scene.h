#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "examples/demo/pictures.h"

namespace qef::demo {

// Where a scene puts its figures and pictures. A figure that misses its mark fails the demo.
class Report {
 public:
  explicit Report(std::filesystem::path directory) : m_directory(std::move(directory)) {}

  void Near(const std::string& what, double measured, double truth, double tolerance);
  void Above(const std::string& what, double measured, double limit);
  void Below(const std::string& what, double measured, double limit);

  // Writes the panels, `columns` to a row, as <name>.png.
  void Picture(const std::string& name, const std::vector<Panel>& panels, int columns = 2) const;

  int Misses() const { return m_misses; }

 private:
  void Print(const std::string& what, double measured, const std::string& mark, bool met);

  std::filesystem::path m_directory;
  int m_misses = 0;
};

// One family's part of the demo; define it as a constant at namespace scope.
struct Scene {
  Scene(const char* name, void (*run)(Report&));
};

}  // namespace qef::demo
