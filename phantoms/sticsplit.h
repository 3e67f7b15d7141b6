/*
 * Runs a volume split in its constructor and holds the returned arrays until the destructor frees
 * them; callers read the result through the inherited fields and two index helpers.
 */
#pragma once

#include <cstdint>

#include "phantoms/heart.h"
#include "qef/stic.h"
#include "qef_host.h"

namespace qef::host {

// A call of QEF_Stic_SplitVolume, and the owner of what it returned.
struct SticSplit : SticSplitResult {
  SticSplit(const std::uint8_t* const* slices, cv::Size size, int count, double frameRate) {
    // The member initialiser has already stored -1 in cycleSeconds, so that value stays if the
    // call writes none.
    SticSplitResult::operator=(
        QEF_Stic_SplitVolume(slices, size.width, size.height, count, frameRate, &cycleSeconds));
  }
  SticSplit(const phantom::HeartSweep& sweep, const phantom::HeartSweepOptions& options)
      : SticSplit(sweep.Pointers(), options.size, options.count, options.frameRate) {}
  SticSplit(const SticSplit&) = delete;
  SticSplit& operator=(const SticSplit&) = delete;
  ~SticSplit() {
    for (std::uint32_t* array : {sliceIndex, compoCode, maxCompo}) qef_host_task_free(array);
  }

  int Entries() const { return static_cast<int>(volumeCount * sliceCount); }
  // Entries are grouped by volume: with a sliceCount of 20, volume 2 and cycle 3 give entry 43.
  int SliceOf(int volume, int cycle) const { return sliceIndex[volume * sliceCount + cycle]; }

  double cycleSeconds = -1;
};

}  // namespace qef::host
