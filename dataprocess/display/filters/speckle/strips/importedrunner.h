#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "fexmor/kspeckle.h"
#include "speckle/strips/blockworker.h"

namespace qef {
namespace ncd {

// The job of one strip, with an instance of the imported filter of its own.
class KelvoFilter final : public FilterProxy {
 public:
  enum class Mode { kFirstPass, kSecondPass };

  KelvoFilter(Tovrand* source, const bool* cancel);

  bool Execute(const cv::Mat1b& input, cv::Mat1b output) override;

  KelvoFilter& StartingOver(int option);
  void SetMode(Mode mode) { m_mode = mode; }
  fex::CKspeckle& Instance() { return *m_instance; }

 private:
  struct Releaser {
    void operator()(fex::CKspeckle* instance) const { fex::CKspeckle::Release(instance); }
  };

  std::unique_ptr<fex::CKspeckle, Releaser> m_instance;
  Mode m_mode = Mode::kFirstPass;
  int m_option = 0;
  cv::Mat1b m_packedInput;
};

}  // namespace ncd

// Runs the imported speckle filter on a whole frame, or on its strips in parallel.
class KSpeckleNcdFilter {
 public:
  struct Request {
    cv::Mat1b src;  // packed, as is dst
    cv::Mat1b dst;
    int nThreads;
    int overlap;
    const std::string* newPreset;  // null keeps the last
    int option;
  };

  KSpeckleNcdFilter(int nThreads, Tovrand* source);

  bool UsesStrips(int nThreads) const { return m_crew.UsesStrips(nThreads); }
  bool doFilterFrame(const Request& request);
  void SetGeometry(bool isSector, float rowSpacing, float columnSpacing, float startDepth,
                   float probeRadius);
  void SetZoom(bool isZoomed, bool isRescanned);

 private:
  void LoadPreset(const std::string& preset);
  bool FilterStrips(const Request& request, std::vector<BlockRect> strips);
  void ShareStripValue();

  const bool m_cancelFlag = false;      // the C interface has no way to cancel
  std::deque<ncd::KelvoFilter> m_jobs;  // one for each slot; the first also takes whole frames
  WorkerCrew m_crew;
};

}  // namespace qef
