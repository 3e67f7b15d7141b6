/*
 * Exercises the splitting of a simulated heart sweep and the composition of a slice. The split is
 * made anew in every run and flattened into one column of numbers for comparison; the composition
 * works in place on a copy that is restored first.
 */
#include <optional>

#include "phantoms/sticsplit.h"
#include "tests/robustness/workload.h"
#include "tests/support/images.h"

namespace qef::test {
namespace {

// Just long and restless enough for the shift search.
class SticSplit : public Workload {
  static phantom::HeartSweepOptions Options() {
    // Moves slices 0 to 2, 23 to 25 and 46 to 48 sideways by 4 pixels, nine of the 52.
    const auto jerks = [](int slice) { return cv::Point(slice % 23 < 3 ? 4 : 0, 0); };
    return {.size = {280, 32}, .count = 52, .displacement = jerks};
  }

  // Destroys the previous split before making the next, so no run builds on an earlier one.
  void Run() override { m_split.emplace(m_sweep, m_options); }

  cv::Mat Output() const override {
    // The heart rate comes first, then two rows for each entry: slice index and composition code.
    cv::Mat1d output(1, 1, m_split->heartRate);
    for (int entry = 0; entry < m_split->Entries(); ++entry) {
      output.push_back<double>(m_split->sliceIndex[entry]);
      output.push_back<double>(m_split->compoCode[entry]);
    }
    EXPECT_GT(cv::norm(output, cv::NORM_INF), 200) << "no slice was shifted";
    return output;
  }

  static const phantom::HeartSweep& Sweep() {
    // Built once, by the first workload made, and then shared read-only; C++ guards this
    // initialisation when two threads arrive together.
    static const phantom::HeartSweep sweep(Options());
    return sweep;
  }

  phantom::HeartSweepOptions m_options = Options();
  const phantom::HeartSweep& m_sweep = Sweep();
  std::optional<host::SticSplit> m_split;
};

class SticComposition : public Workload {
  void Run() override {
    // Undoes the last run's change. Size and type already agree, so copyTo reuses the buffer and
    // allocates nothing.
    m_original.copyTo(m_slice);
    QEF_Stic_Composition(m_slice.data, 106207, true, m_slice.cols, m_slice.rows, 6, 0, 0, 7, 1, 1);
  }
  cv::Mat Output() const override { return m_slice; }

  cv::Mat1b m_original = RandomFrame({40, 30}, 1);
  cv::Mat1b m_slice = m_original.clone();
};

const Tested<SticSplit> kSplit("SticSplit");
const Tested<SticComposition> kComposition("SticComposition");

}  // namespace
}  // namespace qef::test
