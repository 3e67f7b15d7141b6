/*
 * Puts three despeckling interfaces to work on the same seeded random 64 x 20 frame. The shared
 * base owns the presets, the source and the destination; a derived class adds its filter object
 * and the call that writes into the destination. The constants at the end register the workloads
 * with the robustness tests before main starts.
 */
#include "phantoms/despeckle.h"

#include "tests/robustness/workload.h"
#include "tests/support/images.h"

namespace qef::test {
namespace {

class Despeckling : public Workload {
  // The returned header shares m_dst's pixels, so a caller that wants to keep a result past the
  // next Run() has to clone it.
  cv::Mat Output() const override { return m_dst; }

 protected:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 20;

  // Lives in the base class, so it is constructed before the derived classes' filters, which take
  // it in their initialisers.
  host::Presets m_presets = host::SmoothingPresets();
  cv::Mat1b m_src = RandomFrame({kWidth, kHeight}, 1);
  cv::Mat1b m_dst = cv::Mat1b::zeros(m_src.size());
};

class WaveletStrips : public Despeckling {
 public:
  // The filter tells of missing planes by its result alone, so a first frame makes them.
  WaveletStrips() { Filter(0); }

 private:
  void Run() override { Filter(1); }
  void Filter(int presetChanged) {
    QEF_KSpeckle1Thread_doFilterFrame(m_filter.get(), m_src.data, m_dst.data, kWidth, kWidth,
                                      kWidth, kHeight, 2, 8, presetChanged, host::kWaveletPreset,
                                      0);
  }

  // Created before the constructor body runs, which already calls Filter(0).
  host::Owned<QEF_KSpeckle1Thread> m_filter{QEF_KSpeckle1Thread_CreateFilter(2, m_presets),
                                            QEF_KSpeckle1Thread_Delete};
};

class ImportedStrips : public Despeckling {
  void Run() override {
    QEF_KspeckleNcd_doFilterFrame(m_filter.Handle(), m_src.data, m_dst.data, kWidth, kHeight, 2, 8,
                                  1, "", 0);
  }

  host::ImportedFilter m_filter{m_presets, 2};
};

class Plugin : public Despeckling {
  void Run() override {
    QEF_KSpeckle2_filter(m_filter.Instance(), m_src.data, m_dst.data, kWidth, kHeight);
  }

  host::PluginFilter m_filter;
};

const Tested<WaveletStrips> kWaveletStrips("WaveletStrips");
const Tested<ImportedStrips> kImportedStrips("ImportedStrips");
const Tested<Plugin> kPlugin("SpecklePlugin");

}  // namespace
}  // namespace qef::test
