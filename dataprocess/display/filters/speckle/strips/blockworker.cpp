/*
 * Filters the strips of a frame in parallel, one slot and one thread to a strip. A runner cuts the
 * frame, gives each strip its job in Prepare, calls Run, and pastes the centres once all jobs have
 * succeeded. A worker sleeps on its start and quit events together, so the slot's destructor can
 * end it between runs.
 */
#include "speckle/strips/blockworker.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "common/checks.h"
#include "common/frames.h"
#include "common/guard.h"
#include "kcl/log.h"
#include "os/system.h"

namespace qef {
namespace {

constexpr int kMaxSlots = 1024;  // beyond any machine, and a bound on a runner's memory

}  // namespace

BlockWorker::~BlockWorker() {
  // A slot that was never prepared has no thread to end.
  if (!m_thread.handle) return;
  m_quitEvent.Set();
  ThreadWaitFor(m_thread, kWaitForever);
}

void BlockWorker::Prepare(FilterProxy& job, const cv::Mat1b& frame, const BlockRect& strip,
                          int index) {
  // The thread starts here, so Prepare must come before the first Start.
  if (!m_thread.handle) m_thread = StartThread("FilterInfo", BlockWorkerProc, this, false);
  m_job = &job;
  m_index = index;
  m_input = frame.empty() ? cv::Mat1b() : cv::Mat1b(frame.colRange(strip.WithOverlaps()));
  // OpenCV's create keeps the buffer if the size is unchanged, so frames of one size reuse it.
  m_output.create(m_input.size());
  m_result = false;
}

unsigned BlockWorker::BlockWorkerProc(void* slot) {
  BlockWorker& worker = *static_cast<BlockWorker*>(slot);
  os::SetIdleThreadPriority();
  const std::array orders{&worker.m_quitEvent, &worker.m_startEvent};
  while (orders[os::Event::WaitAny(orders)] == &worker.m_startEvent) {
    worker.RunJob();
    worker.m_doneEvent.Set();
  }
  return 0;
}

void BlockWorker::RunJob() {
  // A job cancelled before it starts counts as failed, but the test below keeps it out of the log.
  m_result =
      !m_job->IsCancelled() && Guarded(false, [&] { return m_job->Execute(m_input, m_output); });
  if (!m_result && !m_job->IsCancelled()) {
    Guarded([&] { LogError("Cat_10", "execute Filter %d failed", m_index); });
  }
}

WorkerCrew::WorkerCrew(int nThreads)
    : m_workers(std::max(1, AtMost("nThreads", nThreads, kMaxSlots))) {}

std::vector<BlockRect> WorkerCrew::Cut(int columns, int nThreads, int overlap,
                                       int widthStep) const {
  // Capping the count at the slots is what lets Prepare index m_workers by strip.
  return CutStrips(columns, std::min(nThreads, Slots()), overlap, widthStep);
}

void WorkerCrew::Prepare(const cv::Mat1b& frame, std::vector<BlockRect> strips,
                         const JobFor& jobFor) {
  m_strips = std::move(strips);
  for (int i = 0; i < std::ssize(m_strips); ++i) {
    m_workers[i].Prepare(jobFor(i, m_strips[i]), frame, m_strips[i], i);
  }
}

// May run again after one Prepare: slots keep their input and output, which a filter with two
// passes relies on.
bool WorkerCrew::Run() {
  // Slots beyond the strips are left out, since they would report an earlier frame's result.
  const std::span busy(m_workers.data(), m_strips.size());
  // Listed first: nothing may throw between the first start and the end of the wait.
  std::vector<os::Event*> doneEvents;
  for (BlockWorker& worker : busy) doneEvents.push_back(&worker.DoneEvent());
  for (BlockWorker& worker : busy) worker.Start();
  os::Event::WaitAll(doneEvents);
  return std::ranges::all_of(busy, &BlockWorker::Succeeded);
}

void WorkerCrew::Paste(cv::Mat1b dst) const {
  for (std::size_t i = 0; i < m_strips.size(); ++i) {
    PasteCentre(m_workers[i].Output(), m_strips[i], dst);
  }
}

cv::Mat1b FrameToCut(const std::uint8_t* src, const char* columnsName, int columns, int height,
                     int overlap) {
  AtLeast(columnsName, columns, 1);
  AtLeast("overlap", overlap, 0);
  return height == 0 ? cv::Mat1b(0, columns) : Packed("src", src, columns, height);
}

void PasteCentre(const cv::Mat1b& image, const BlockRect& strip, cv::Mat1b frame) {
  // The target view already has the centre's size and type, so copyTo writes into the frame's own
  // pixels instead of allocating new ones.
  image.colRange(strip.CentreInStrip()).copyTo(frame.colRange(strip.CentreInFrame()));
}

}  // namespace qef
