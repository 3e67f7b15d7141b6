// Runs every family on its phantom through the C interface.
// Usage: qef_demo <directory for the pictures> [part of a scene's name]
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>

#include "examples/demo/scene.h"

namespace qef::demo {
namespace {

// A function's static is built on its first call, so the map is ready for Scene constants in other
// files, whose constructors run in no fixed order between files.
std::map<std::string, void (*)(Report&)>& Scenes() {
  static std::map<std::string, void (*)(Report&)> scenes;
  return scenes;
}

// Runs the scenes in the order of their names, as the map sorts them. An empty `only` is found in
// every name, so it selects all of them. An exception from a scene ends the run, and main prints
// it.
int RunScenes(const std::filesystem::path& directory, const std::string& only) {
  std::filesystem::create_directories(directory);
  Report report(directory);
  for (const auto& [name, run] : Scenes()) {
    if (name.find(only) == std::string::npos) continue;
    std::printf("\n%s\n", name.c_str());
    run(report);
  }
  if (report.Misses() > 0) std::printf("\n%d figures missed their marks\n", report.Misses());
  return report.Misses() > 0 ? 1 : 0;
}

}  // namespace

// A second scene of the same name replaces the first.
Scene::Scene(const char* name, void (*run)(Report&)) { Scenes()[name] = run; }

// A figure that is not a number fails the comparison and so counts as a miss, here as in Above and
// Below.
void Report::Near(const std::string& what, double measured, double truth, double tolerance) {
  Print(what, measured, cv::format("true %.4g +- %.3g", truth, tolerance),
        std::abs(measured - truth) <= tolerance);
}

void Report::Above(const std::string& what, double measured, double limit) {
  Print(what, measured, cv::format("above %.4g", limit), measured > limit);
}

void Report::Below(const std::string& what, double measured, double limit) {
  Print(what, measured, cv::format("below %.4g", limit), measured < limit);
}

void Report::Picture(const std::string& name, const std::vector<Panel>& panels, int columns) const {
  const std::filesystem::path file = m_directory / (name + ".png");
  WritePng(file, LayOut(panels, columns));
  std::printf("  wrote %s\n", file.c_str());
}

void Report::Print(const std::string& what, double measured, const std::string& mark, bool met) {
  std::printf("  %-60s %10.4g   %s%s\n", what.c_str(), measured, mark.c_str(),
              met ? "" : "   MISSED");
  if (!met) ++m_misses;
}

}  // namespace qef::demo

// The exit status is 1 after a missed figure, as after an exception.
int main(int argc, char** argv) {
  try {
    return qef::demo::RunScenes(argc > 1 ? argv[1] : ".", argc > 2 ? argv[2] : "");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
