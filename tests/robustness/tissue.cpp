#include "phantoms/host.h"
#include "qef_filters.h"
#include "tests/robustness/workload.h"
#include "tests/support/images.h"

namespace qef::test {
namespace {

class Dehaze : public Workload {
  void Run() override {
    QEF_deHazeFilter_filter(m_filter.get(), m_src.data, m_dst.data, m_src.cols, m_src.rows, 1);
  }
  cv::Mat Output() const override { return m_dst; }

  host::Presets m_presets{"deHazeFilter", {{"wiener_ker", "3,3"}}};
  host::Owned<QEF_deHazeFilter> m_filter{QEF_deHazeFilter_Create(m_presets),
                                         QEF_deHazeFilter_Delete};
  cv::Mat1b m_src = RandomFrame({40, 30}, 1);
  cv::Mat1b m_dst = cv::Mat1b::zeros(m_src.size());
};

const Tested<Dehaze> kDehaze("Dehaze");

}  // namespace
}  // namespace qef::test
