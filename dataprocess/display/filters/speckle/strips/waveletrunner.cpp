#include "speckle/strips/waveletrunner.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/checks.h"

namespace qef {
namespace {

// Strips that start at multiples of 8 share the frame's sampling grid down to the fourth level.
constexpr int kWidthStep = 8;

// Refuses, before any strip takes memory, a frame whose own planes would pass the limit of a whole
// frame, strips whose planes together would pass theirs, and presets that would diffuse them too
// long.
void CheckPlanes(const KSpeckleParameters& params, cv::Size frame,
                 const std::vector<BlockRect>& strips, int overlap) {
  using Filter = CKSpeckleDenoiseFilterImpl;
  Filter::PaddedSize(frame, frame);
  std::int64_t pixels = 0;
  std::vector<cv::Size> planeSizes;
  for (const BlockRect& strip : strips) {
    const cv::Size padded = Filter::PaddedSize({strip.WithOverlaps().size(), frame.height}, frame);
    pixels += std::int64_t{padded.width} * padded.height;
    planeSizes.push_back(padded);
  }
  const std::string planes = "the planes of its " + std::to_string(strips.size()) +
                             " strips with overlaps of " + std::to_string(overlap) + " columns";
  if (pixels > Filter::kLargestStripPlanes) {
    Refuse("the frame of ", frame.width, " x ", frame.height, " pixels needs ", planes,
           ", each padded to multiples of 32, of ", pixels, " pixels in all, which may be at most ",
           Filter::kLargestStripPlanes);
  }
  Filter::CheckDiffusionWork(params, planeSizes, planes);
}

}  // namespace

KelvoFilter& KelvoFilter::ForStrip(const BlockRect& strip, cv::Size frame) {
  const cv::Size size(strip.WithOverlaps().size(), frame.height);
  CKSpeckleDenoiseFilterImpl::PaddedSize(size, frame);
  m_filter.Reserve(size);
  m_sideOutput.create(size);
  m_startColumn = strip.start;
  return *this;
}

void KelvoFilter::ReleaseBuffers() {
  m_filter.ReleaseBuffers();
  m_sideOutput.release();
}

bool KelvoFilter::Execute(const cv::Mat1b& input, cv::Mat1b output) {
  m_sideOutput.create(input.size());
  return m_filter.FilterBlock({input, output}, m_sideOutput, m_startColumn, CancelFlag());
}

KSpeckle1ThreadFilter::KSpeckle1ThreadFilter(int nThreads, const Tovrand* source)
    : m_crew(nThreads) {
  for (int slot = 0; slot < m_crew.Slots(); ++slot) m_jobs.emplace_back(source, &m_cancelFlag);
}

// A new preset is checked, and the frame against it, before any job takes it, so that a refused
// call leaves the preset before in force.
bool KSpeckle1ThreadFilter::doFilterFrame(const Request& request) {
  const SpeckleFrame& frame = request.frame;
  CKSpeckleDenoiseFilterIF& first = m_jobs.front().Filter();
  std::optional<KSpeckleParameters> loaded;
  if (request.newPreset != nullptr) loaded = first.ReadPreset(request.newPreset->name);
  const KSpeckleParameters& params = loaded ? *loaded : first.Parameters();

  const bool usesStrips = UsesStrips(request.nThreads);
  std::vector<BlockRect> strips;
  if (usesStrips) {
    strips = m_crew.Cut(frame.src.cols, request.nThreads, request.overlap, kWidthStep);
    CheckPlanes(params, frame.src.size(), strips, request.overlap);
  } else if (!frame.src.empty()) {
    CKSpeckleDenoiseFilterImpl::CheckFrame(params, frame.src.size());
  }

  if (loaded) UsePreset(*loaded, request.newPreset->sharpenIndex);
  if (usesStrips) return FilterStrips(request, std::move(strips));
  return first.FilterFrame(frame);
}

void KSpeckle1ThreadFilter::UsePreset(const KSpeckleParameters& params, int sharpenIndex) {
  for (KelvoFilter& job : m_jobs) {
    job.Filter().UsePreset(params);
    job.Filter().SetParameter("TDKSharpen", sharpenIndex);
  }
}

bool KSpeckle1ThreadFilter::FilterStrips(const Request& request, std::vector<BlockRect> strips) {
  const SpeckleFrame& frame = request.frame;
  try {
    m_crew.Prepare(frame.src, std::move(strips),
                   [&](int slot, const BlockRect& strip) -> FilterProxy& {
                     return m_jobs[slot].ForStrip(strip, frame.src.size());
                   });
  } catch (...) {
    // A frame that does not fit keeps none of the memory it took.
    for (KelvoFilter& job : m_jobs) job.ReleaseBuffers();
    throw;
  }
  if (!m_crew.Run()) return false;

  CKSpeckleDenoiseFilterIF& filter = m_jobs.front().Filter();
  if (filter.Stretches()) AssembleSideFrame(frame.src.size());  // it may fail, so before the paste
  m_crew.Paste(frame.dst);
  if (filter.Stretches()) {
    const cv::Range image(0, request.width);
    filter.GrayscaleStretch({m_sideFrame.colRange(image), frame.dst.colRange(image)});
  }
  return true;
}

void KSpeckle1ThreadFilter::AssembleSideFrame(cv::Size size) {
  m_sideFrame.create(size);
  for (std::size_t i = 0; i < m_crew.Strips().size(); ++i) {
    PasteCentre(m_jobs[i].SideOutput(), m_crew.Strips()[i], m_sideFrame);
  }
}

}  // namespace qef
