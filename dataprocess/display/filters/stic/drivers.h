// The two things that a host asks of STIC.
#pragma once

#include <cstdint>

#include "qef/stic.h"
#include "stic/shifts.h"
#include "stic/sweep.h"

namespace qef {

// Sets `cycleSeconds` only on success.
SticSplitResult SticSplitVolume(const Sweep& sweep, double& cycleSeconds);

void SticCompose(cv::Mat slice, std::uint32_t code, bool isB, const LargestShifts& largest,
                 cv::Point2f scale);

}  // namespace qef
