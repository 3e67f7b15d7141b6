// Shifts of a slice by whole pixels: their code, and their effect on the slice.
#pragma once

#include <cstdint>

#include "stic/sweep.h"

namespace qef {

// The values are the digits of a code. Backward is up or left.
enum class ShiftDirection { kNone = 0, kBackward = 1, kForward = 2 };

struct AxisShift {
  static constexpr int kLimit = 100;  // a code has two digits for the pixels

  ShiftDirection direction = ShiftDirection::kNone;
  int pixels = 0;
};

struct SliceShift {
  AxisShift vertical;
  AxisShift horizontal;
};

struct LargestShifts {
  int up = 0;
  int down = 0;
  int left = 0;
  int right = 0;
};

int Encode(const SliceShift& shift);

// The largest shift of the codes in each direction; one of 5 pixels or less does not count.
LargestShifts FindLargestShifts(const VolumeTable& codes);

// The rows or columns, of `length`, that stay in view. A shift always drops the last one.
cv::Range SourceRange(AxisShift shift, int length);

// Moves the content and fills what it leaves with 0.
void SticApplyCompo(cv::Mat slice, std::uint32_t code, cv::Point2f scale);

// Blanks what any shift may have left empty.
void SticClearMargins(cv::Mat slice, const LargestShifts& largest, cv::Point2f scale);

}  // namespace qef
