#include "speckle/strips/importedrunner.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/checks.h"

namespace qef {
namespace {

constexpr int kWidthStep = 3;

// The filter's costliest presets (64 iterations and an option of 16, doubled for a zoomed frame)
// take about 2.6 ns a pixel and iteration on one core, and a row costs as much as up to 10 more
// pixels: 2548 x 2048 pixels take about 2 s and 140 MB, and 1 x 403,298 less.
constexpr std::int64_t kMostPixels = 5'242'880;
constexpr std::int64_t kRowCost = 12;  // pixels

// Refuses a frame, whole or in strips with their overlaps, that would cost more than the bound,
// before any pixel is read.
void CheckPixels(cv::Size frame, const std::vector<BlockRect>& strips, int overlap) {
  std::int64_t columns = strips.empty() ? frame.width + kRowCost : 0;
  for (const BlockRect& strip : strips) columns += strip.WithOverlaps().size() + kRowCost;
  const std::int64_t pixels = columns * frame.height;
  if (pixels <= kMostPixels) return;
  const std::string cut = strips.empty() ? ""
                                         : " in " + std::to_string(strips.size()) +
                                               " strips with overlaps of " +
                                               std::to_string(overlap) + " columns";
  Refuse("the frame of ", frame.width, " x ", frame.height, " pixels", cut, " counts ", pixels,
         " pixels, its columns", strips.empty() ? "" : " in each strip with its overlaps", " and ",
         kRowCost, " more for a row's cost, times its rows, which may be at most ", kMostPixels);
}

}  // namespace

ncd::KelvoFilter::KelvoFilter(Tovrand* source, const bool* cancel)
    : FilterProxy(cancel), m_instance(fex::CKspeckle::Create(source)) {}

ncd::KelvoFilter& ncd::KelvoFilter::StartingOver(int option) {
  m_mode = Mode::kFirstPass;
  m_option = option;
  return *this;
}

bool ncd::KelvoFilter::Execute(const cv::Mat1b& input, cv::Mat1b output) {
  if (m_mode == Mode::kSecondPass) return m_instance->SecondStripPass(output.data, CancelFlag());
  input.copyTo(m_packedInput);
  return m_instance->FirstStripPass(m_packedInput.data, input.cols, input.rows, CancelFlag(),
                                    m_option);
}

KSpeckleNcdFilter::KSpeckleNcdFilter(int nThreads, Tovrand* source) : m_crew(nThreads) {
  for (int slot = 0; slot < m_crew.Slots(); ++slot) m_jobs.emplace_back(source, &m_cancelFlag);
}

void KSpeckleNcdFilter::SetGeometry(bool isSector, float rowSpacing, float columnSpacing,
                                    float startDepth, float probeRadius) {
  for (ncd::KelvoFilter& job : m_jobs) {
    job.Instance().SetGeometry(isSector, rowSpacing, columnSpacing, startDepth, probeRadius);
  }
}

void KSpeckleNcdFilter::SetZoom(bool isZoomed, bool isRescanned) {
  for (ncd::KelvoFilter& job : m_jobs) job.Instance().SetZoom(isZoomed, isRescanned);
}

bool KSpeckleNcdFilter::doFilterFrame(const Request& request) {
  std::vector<BlockRect> strips;
  if (UsesStrips(request.nThreads)) {
    strips = m_crew.Cut(request.src.cols, request.nThreads, request.overlap, kWidthStep);
  }
  CheckPixels(request.src.size(), strips, request.overlap);
  if (request.newPreset != nullptr) LoadPreset(*request.newPreset);
  if (!strips.empty()) return FilterStrips(request, std::move(strips));
  m_jobs.front().Instance().FilterFrame(request.src.data, request.dst.data, request.src.cols,
                                        request.src.rows, request.option);
  return true;
}

void KSpeckleNcdFilter::LoadPreset(const std::string& preset) {
  for (ncd::KelvoFilter& job : m_jobs) {
    job.Instance().LoadParameters(preset.c_str(), "KspeckleSRIParam");
  }
}

bool KSpeckleNcdFilter::FilterStrips(const Request& request, std::vector<BlockRect> strips) {
  m_crew.Prepare(request.src, std::move(strips), [&](int slot, const BlockRect&) -> FilterProxy& {
    return m_jobs[slot].StartingOver(request.option);
  });
  if (!m_crew.Run()) return false;

  ShareStripValue();
  for (ncd::KelvoFilter& job : m_jobs) job.SetMode(ncd::KelvoFilter::Mode::kSecondPass);
  if (!m_crew.Run()) return false;

  m_crew.Paste(request.dst);
  m_jobs.front().Instance().FinishFrame(request.dst.data, request.dst.cols, request.dst.rows);
  return true;
}

// All strips filter with the largest value, or seams would show. Instances without a strip in this
// frame have no say: theirs is an earlier frame's.
void KSpeckleNcdFilter::ShareStripValue() {
  float largest = m_jobs.front().Instance().GetStripValue();
  for (std::size_t i = 1; i < m_crew.Strips().size(); ++i) {
    largest = std::max(largest, m_jobs[i].Instance().GetStripValue());
  }
  for (ncd::KelvoFilter& job : m_jobs) job.Instance().SetStripValue(largest);
}

}  // namespace qef
