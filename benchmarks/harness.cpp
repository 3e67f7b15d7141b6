// Runs every row and prints its time in multiples of Y, the yardstick, which is measured in the
// same run so that budgets carry over from one machine to another.
#include "benchmarks/harness.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "qef_filters.h"

namespace qef::bench {
namespace {

constexpr int kRepetitions = 5;
constexpr double kSecondsPerRepetition = 0.05;

struct Definition {
  double budget;
  void (*body)(benchmark::State&);
};

std::map<std::string, Definition>& Definitions() {
  static std::map<std::string, Definition> definitions;
  return definitions;
}

void Yardstick(benchmark::State& state) {
  cv::Mat1f image(512, 1024);
  cv::randu(image, 0, 255);
  cv::Mat1f blurred;
  for (auto _ : state) cv::GaussianBlur(image, blurred, {7, 7}, 1.5);
}

// Prints the fastest repetition of each row, which other work on the machine disturbs least.
class Table : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override {
    std::printf("%-52s %10s %9s %8s\n", "benchmark", "ms", "Y", "budget");
    return true;
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    if (runs.empty() || runs.front().run_type != Run::RT_Iteration) return;
    const std::string& name = runs.front().run_name.function_name;
    const double milliseconds =
        std::ranges::min(runs, {}, &Run::GetAdjustedRealTime).GetAdjustedRealTime();
    if (m_yardstick == 0) m_yardstick = milliseconds;
    const double multiple = milliseconds / m_yardstick;

    std::printf("%-52s %10.3f %9.2f", name.c_str(), milliseconds, multiple);
    const auto row = Definitions().find(name);
    const double budget = row == Definitions().end() ? 0 : row->second.budget;
    if (budget > 0) std::printf(" %8g%s", budget, multiple > budget ? "  OVER" : "");
    std::printf("\n");
    std::fflush(stdout);
  }

 private:
  double m_yardstick = 0;  // the first row's milliseconds
};

void Register(const std::string& name, void (*body)(benchmark::State&)) {
  benchmark::RegisterBenchmark(name.c_str(), body)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MinTime(kSecondsPerRepetition)
      ->Repetitions(kRepetitions);
}

}  // namespace

Row::Row(const char* name, double budget, void (*body)(benchmark::State&)) {
  Definitions()[name] = {budget, body};
}

}  // namespace qef::bench

int main(int argc, char** argv) {
  using namespace qef::bench;
  QEF_OpenCvThreads(1);
  benchmark::Initialize(&argc, argv);
  Register("yardstick", Yardstick);
  for (const auto& [name, definition] : Definitions()) Register(name, definition.body);
  Table table;
  benchmark::RunSpecifiedBenchmarks(&table);
  benchmark::Shutdown();
}
