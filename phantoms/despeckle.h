// The three ways in which a host despeckles a packed frame. Each returns an empty image on failure.
#pragma once

#include <opencv2/core.hpp>

#include "phantoms/host.h"
#include "qef_filters.h"

namespace qef::host {

inline constexpr char kWaveletPreset[] = "Liver";
// Ends in the preset's name. Change the two constants together, or SmoothingPresets fills a
// section for another preset than the one WaveletDespeckled asks for.
inline constexpr char kWaveletSection[] = "KSpeckleFilter:Liver";

// Strong smoothing, with no texture added back.
inline Presets SmoothingPresets() {
  return {kWaveletSection,
          {{"ZaoShengShuiPin1", "32,30,20,15,10"},
           {"WtDieDaiCiShu", "2,2,2,1,1"},
           {"BianYuanTiQuYuZhi", "0"}}};
}

// Creates and releases a filter on each call, so nothing carries over between frames, at the price
// of the set-up each time.
inline cv::Mat1b WaveletDespeckled(Tovrand* presets, const cv::Mat1b& src, int threads = 1,
                                   int overlap = 32, int sharpenIndex = 0) {
  const auto filter =
      Own(QEF_KSpeckle1Thread_CreateFilter(threads, presets), QEF_KSpeckle1Thread_Delete);
  cv::Mat1b dst(src.size());
  // The width also serves as the stride, which holds only for a packed `src`; a region of a wider
  // image would be read askew. `dst` is freshly allocated and therefore packed.
  const bool done = QEF_KSpeckle1Thread_doFilterFrame(filter.get(), src.data, dst.data, src.cols,
                                                      src.cols, src.cols, src.rows, threads,
                                                      overlap, 1, kWaveletPreset, sharpenIndex);
  return done ? dst : cv::Mat1b();
}

class ImportedFilter {
 public:
  ImportedFilter(Tovrand* presets, int slots)
      : m_handle(QEF_KSpeckleNcd_CreateFilter(slots, presets), QEF_KSpeckleNcd_Delete) {}

  QEF_KSpeckleNcd* Handle() const { return m_handle.get(); }

  // A null `preset` clears the flag that goes before it in the call. Any other pointer sets the
  // flag, even one to an empty string.
  cv::Mat1b Despeckled(const cv::Mat1b& src, int threads, const char* preset = nullptr,
                       int option = 0) const {
    constexpr int kOverlap = 60;
    cv::Mat1b dst(src.size());
    const bool done =
        QEF_KspeckleNcd_doFilterFrame(Handle(), src.data, dst.data, src.cols, src.rows, threads,
                                      kOverlap, preset != nullptr, preset, option);
    return done ? dst : cv::Mat1b();
  }

 private:
  Owned<QEF_KSpeckleNcd> m_handle;
};

// Creation has two steps: the manager comes first, because the instance is made from it, and the
// release needs both pointers.
class PluginFilter {
 public:
  PluginFilter() {
    QEF_KSpeckle2_CreateFilterInstanceManager(&m_manager);
    QEF_KSpeckle2_CreateFilterInstance(m_manager, &m_instance);
  }
  // The raw pointers would be released twice if a copy were allowed. Declaring these also rules
  // out implicit moves, so the object stays where it was built.
  PluginFilter(const PluginFilter&) = delete;
  PluginFilter& operator=(const PluginFilter&) = delete;
  ~PluginFilter() { QEF_KSpeckle2_ReleaseFilterInstance(m_manager, m_instance); }

  FilterInstance* Instance() const { return m_instance; }

  cv::Mat1b Despeckled(const cv::Mat1b& src) const {
    cv::Mat1b dst(src.size());
    // Only a status of 1 counts as success; any other value, non-zero ones included, gives an
    // empty image.
    const bool done = QEF_KSpeckle2_filter(m_instance, src.data, dst.data, src.cols, src.rows) == 1;
    return done ? dst : cv::Mat1b();
  }

 private:
  FilterInstanceManager* m_manager = nullptr;
  FilterInstance* m_instance = nullptr;
};

}  // namespace qef::host
