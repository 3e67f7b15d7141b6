// The worker threads of both strip runners.
//
// From its start event to its done event a worker alone touches its slot and its job; at all other
// times the caller's thread does. The events order every access, so nothing is locked.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <opencv2/core.hpp>

#include "kcl/thread.h"
#include "os/event.h"
#include "speckle/strips/blockrect.h"

namespace qef {

// What a worker does with its strip.
class FilterProxy {
 public:
  explicit FilterProxy(const bool* cancel) : m_cancel(cancel) {}
  virtual ~FilterProxy() = default;

  // `input` is a view of the frame and `output` is packed; both include the overlaps.
  virtual bool Execute(const cv::Mat1b& input, cv::Mat1b output) = 0;

  bool IsCancelled() const { return m_cancel != nullptr && *m_cancel; }

 protected:
  const bool* CancelFlag() const { return m_cancel; }

 private:
  const bool* m_cancel;
};

// One slot. Its thread starts on first use, runs at idle priority, and ends with the slot.
class BlockWorker {
 public:
  BlockWorker() = default;
  ~BlockWorker();

  // The job and the frame's pixels must last until the runs on them are over.
  void Prepare(FilterProxy& job, const cv::Mat1b& frame, const BlockRect& strip, int index);

  void Start() { m_startEvent.Set(); }
  os::Event& DoneEvent() { return m_doneEvent; }
  bool Succeeded() const { return m_result; }
  const cv::Mat1b& Output() const { return m_output; }

 private:
  static unsigned BlockWorkerProc(void* slot);
  void RunJob();

  FilterProxy* m_job = nullptr;
  int m_index = -1;
  cv::Mat1b m_input;
  cv::Mat1b m_output;
  bool m_result = false;

  os::Event m_startEvent;
  os::Event m_quitEvent;
  os::Event m_doneEvent;
  ThreadInfo m_thread;
};

// A runner's slots, and the strips that they are working on. Strip i always goes to slot i.
class WorkerCrew {
 public:
  // Makes at least one slot, and refuses an absurd number.
  explicit WorkerCrew(int nThreads);

  int Slots() const { return static_cast<int>(m_workers.size()); }

  // Whether a frame call that asks for `nThreads` gets two or more, and so is cut into strips.
  bool UsesStrips(int nThreads) const { return nThreads >= 2 && Slots() >= 2; }

  // The strips of a frame of `columns`: one for each thread that there is a slot for, or fewer.
  std::vector<BlockRect> Cut(int columns, int nThreads, int overlap, int widthStep) const;

  // Takes the strips of the frame, as Cut gave them, and gives strip i the job jobFor(i, strip).
  using JobFor = std::function<FilterProxy&(int, const BlockRect&)>;
  void Prepare(const cv::Mat1b& frame, std::vector<BlockRect> strips, const JobFor& jobFor);

  const std::vector<BlockRect>& Strips() const { return m_strips; }

  // Runs all jobs once, waits for them, and returns whether all succeeded.
  bool Run();

  // Assembles the centres of the filtered strips.
  void Paste(cv::Mat1b dst) const;

 private:
  std::vector<BlockWorker> m_workers;
  std::vector<BlockRect> m_strips;
};

// The frame whose strips a crew is to filter. Refuses a frame without columns and a negative
// overlap. A frame without rows keeps its columns: it is cut, and every strip of it fails.
cv::Mat1b FrameToCut(const std::uint8_t* src, const char* columnsName, int columns, int height,
                     int overlap);

// Copies the centre of a strip's image to its place in the frame.
void PasteCentre(const cv::Mat1b& image, const BlockRect& strip, cv::Mat1b frame);

}  // namespace qef
