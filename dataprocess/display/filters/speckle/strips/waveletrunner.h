#pragma once

#include <deque>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "speckle/strips/blockworker.h"
#include "speckle/wavelet/denoisefilter.h"

namespace qef {

// The job of one strip, with a wavelet filter of its own.
class KelvoFilter final : public FilterProxy {
 public:
  KelvoFilter(const Tovrand* source, const bool* cancel) : FilterProxy(cancel), m_filter(source) {}

  bool Execute(const cv::Mat1b& input, cv::Mat1b output) override;

  // Takes a strip of `frame` and holds the memory for it, so that a frame that does not fit fails
  // before any strip runs.
  KelvoFilter& ForStrip(const BlockRect& strip, cv::Size frame);
  void ReleaseBuffers();
  CKSpeckleDenoiseFilterIF& Filter() { return m_filter; }
  const cv::Mat1b& SideOutput() const { return m_sideOutput; }

 private:
  CKSpeckleDenoiseFilterImpl m_filter;
  int m_startColumn = 0;
  cv::Mat1b m_sideOutput;
};

// Runs the wavelet filter on a whole frame, or on its strips in parallel.
class KSpeckle1ThreadFilter {
 public:
  struct Preset {
    std::string name;
    int sharpenIndex;
  };

  struct Request {
    SpeckleFrame frame;  // strips cover all its columns, so for them it spans the source's pitch
    int width;           // the columns that hold the image
    int nThreads;
    int overlap;
    const Preset* newPreset;  // null keeps the last
  };

  KSpeckle1ThreadFilter(int nThreads, const Tovrand* source);

  bool UsesStrips(int nThreads) const { return m_crew.UsesStrips(nThreads); }
  bool doFilterFrame(const Request& request);

 private:
  void UsePreset(const KSpeckleParameters& params, int sharpenIndex);
  bool FilterStrips(const Request& request, std::vector<BlockRect> strips);
  void AssembleSideFrame(cv::Size size);

  const bool m_cancelFlag = false;  // the C interface has no way to cancel
  std::deque<KelvoFilter> m_jobs;   // one for each slot; the first also takes whole frames
  WorkerCrew m_crew;
  cv::Mat1b m_sideFrame;
};

}  // namespace qef
