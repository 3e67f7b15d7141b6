/*
 * Runs the STIC split on a sweep and copies its result into flat arrays that the host takes over.
 * SticSplitVolume reads the heart rate band from the settings, may dump the sweep, runs the
 * algorithm and then builds either the split tables or, on an error code, a single volume of the
 * whole sweep. SticCompose applies one code to one slice in place.
 */
#include "stic/drivers.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <numeric>

#include "common/checks.h"
#include "common/dumpfile.h"
#include "kcl/log.h"
#include "kcl/resourcemgr.h"
#include "os/system.h"
#include "stic/stic.h"

namespace qef {
namespace {

using KelvoStic::SticInterface::SticImp;
using KelvoStic::SticInterface::SticResult;

constexpr char kSettings[] = "3D4D";
constexpr int kDirections = 4;

// A zeroed array from the task allocator, which is ours until it is released to the host.
using TaskArray = std::unique_ptr<std::uint32_t[], decltype(&os::TaskFree)>;

TaskArray NewTaskArray(std::size_t count) {
  TaskArray array(static_cast<std::uint32_t*>(os::TaskAlloc(count * sizeof(std::uint32_t))),
                  os::TaskFree);
  if (!array) throw std::bad_alloc();
  std::fill_n(array.get(), count, 0);
  return array;
}

// The arrays are sized from `volumes` and `slices`, so those two must stay declared first. If one
// allocation throws, the arrays already made are freed.
struct HostTables {
  std::uint32_t volumes;
  std::uint32_t slices;
  TaskArray sliceIndex = NewTaskArray(std::size_t{volumes} * slices);
  TaskArray compoCode = NewTaskArray(std::size_t{volumes} * slices);
  TaskArray maxCompo = NewTaskArray(kDirections);

  // Gives up ownership of all three arrays, so call it once, after the tables are filled; the host
  // then has to free them.
  SticSplitResult Release(int errorCode, double heartRate) {
    return {errorCode,          volumes,  slices, 0, sliceIndex.release(), compoCode.release(),
            maxCompo.release(), heartRate};
  }
};

HeartRateBand ReadBand(double frameRate) {
  const int minBpm = ResourceMgr::GetValue(kSettings, "SticMinBPM", 110);
  const int maxBpm = ResourceMgr::GetValue(kSettings, "SticMaxBPM", 190);
  if (maxBpm <= std::max(minBpm, 0)) {
    Refuse("SticMaxBPM is ", maxBpm, "; it must be above ", std::max(minBpm, 0));
  }
  const HeartRateBand band{static_cast<double>(minBpm), static_cast<double>(maxBpm)};
  // At the default 110 beats a minute and 3 frames a second the first bin is ceil(625.8) = 626,
  // past the last bin 511, so the band is refused.
  if (FirstBinOf(band, frameRate) >= kSpectrumBins) {
    Refuse("SticMinBPM is ", minBpm, "; it must be below half the frameRate of ", frameRate,
           " a second");
  }
  return band;
}

void DumpSweep(const Sweep& sweep) {
  const std::tm now = os::LocalTime();
  DumpFile file(
      cv::format("D:\\Car%dW%dH%dD_%.1fFR_%dh_%dm_%ds.vol", sweep.size.width, sweep.size.height,
                 sweep.Count(), sweep.frameRate, now.tm_hour, now.tm_min, now.tm_sec),
      DumpFile::Mode::kTruncate);
  for (int index = 0; index < sweep.Count(); ++index) file.WriteImage(sweep.Slice(index));
}

SticSplitResult SplitRecord(const SticResult& result) {
  LogInfo(kSticLog, "success!  SticHR  = %f , volumes = %d,slices = %d", result.GetHeartRate(),
          result.GetVolumeCount(), result.GetSliceCount());
  HostTables tables{result.GetVolumeCount(), result.GetSliceCount()};
  for (int direction = 0; direction < kDirections; ++direction) {
    tables.maxCompo[direction] = result.GetMaxCompo(direction);
    LogInfo(kSticLog, "maxCompo=%u", tables.maxCompo[direction]);
  }
  for (std::uint32_t volume = 0; volume < tables.volumes; ++volume) {
    for (std::uint32_t slice = 0; slice < tables.slices; ++slice) {
      // The tables are laid out volume by volume: with 10 slices to a volume, slice 4 of volume 2
      // is entry 24.
      tables.sliceIndex[volume * tables.slices + slice] = result.GetSliceIndex(volume, slice);
      tables.compoCode[volume * tables.slices + slice] = result.GetCompoCode(volume, slice);
    }
  }
  return tables.Release(QEF_STIC_SUCCESS, result.GetHeartRate());
}

// The sweep as it is, so that the host still has a volume to show.
SticSplitResult UnsplitRecord(int errorCode, std::uint32_t count) {
  LogInfo(kSticLog, "fail!  error code = %d", errorCode);
  // One volume holds all slices in sweep order. `compoCode` and `maxCompo` keep the zeros from
  // NewTaskArray.
  HostTables tables{1, count};
  std::iota(tables.sliceIndex.get(), tables.sliceIndex.get() + count, 0);
  return tables.Release(errorCode, 0);
}

}  // namespace

SticSplitResult SticSplitVolume(const Sweep& sweep, double& cycleSeconds) {
  const HeartRateBand band = ReadBand(sweep.frameRate);
  if (ResourceMgr::GetValue(kSettings, "DumpSticVolume", false)) DumpSweep(sweep);

  LogInfo(kSticLog, "Start to execute Stic algorithm.");
  SticImp stic;
  stic.SetBpmRange(band.minBpm, band.maxBpm);
  const SticResult& result = stic.Execute(sweep);
  LogInfo(kSticLog, "Stic algorithm finished.");
  if (result.GetErrorCode() != QEF_STIC_SUCCESS) {
    return UnsplitRecord(result.GetErrorCode(), sweep.Count());
  }

  const SticSplitResult record = SplitRecord(result);
  const auto heartFrequency = static_cast<float>(result.GetHeartRate() / kSecondsPerMinute);
  // Counts whole slices to a cycle, as GroupByPhase does: 100 frames a second at 144 beats a
  // minute give floor(41.67) = 41, which is 0.41 s at an interval of 0.01.
  cycleSeconds = result.GetFrameInterval() * std::floor(sweep.frameRate / heartFrequency);
  return record;
}

void SticCompose(cv::Mat slice, std::uint32_t code, bool isB, const LargestShifts& largest,
                 cv::Point2f scale) {
  // Passing the Mat by value copies just its header, so both steps write to the caller's pixels.
  SticApplyCompo(slice, code, scale);
  LogInfo(kSticLog, isB ? "B compo vol=%u" : "CF compo vol=%u", code);
  SticClearMargins(slice, largest, isB ? cv::Point2f(1, 1) : scale);
}

}  // namespace qef
