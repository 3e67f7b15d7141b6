/*
 * Packs a slice's vertical and horizontal shift into one decimal code, unpacks it and applies it
 * to the pixels. SticApplyCompo moves one slice by its own code, while FindLargestShifts and
 * SticClearMargins give slices that moved differently one common blank margin. SourceRange decides
 * what a shift keeps and TargetRange mirrors it, so both have the same length.
 */
#include "stic/shifts.h"

#include <algorithm>

#include "common/saturate.h"

namespace qef {
namespace {

constexpr int kAxisBase = 1000;  // three decimal digits an axis
constexpr int kNegligibleShift = 5;

// Pixels must stay below kLimit or they spill into the direction digit: 100 backward would give
// 200, which reads as forward by 0.
int Encode(AxisShift shift) {
  return static_cast<int>(shift.direction) * AxisShift::kLimit + shift.pixels;
}

// A direction digit that means nothing is no shift.
AxisShift DecodeAxis(std::uint32_t digits) {
  const auto direction = static_cast<ShiftDirection>(digits / AxisShift::kLimit);
  if (direction != ShiftDirection::kBackward && direction != ShiftDirection::kForward) return {};
  return {direction, static_cast<int>(digits % AxisShift::kLimit)};
}

// 112207 splits into 112, up by 12, and 207, right by 7.
SliceShift Decode(std::uint32_t code) {
  return {DecodeAxis(code / kAxisBase), DecodeAxis(code % kAxisBase)};
}

void Widen(AxisShift shift, int& backward, int& forward) {
  if (shift.pixels <= kNegligibleShift) return;
  int& largest = shift.direction == ShiftDirection::kBackward ? backward : forward;
  largest = std::max(largest, shift.pixels);
}

int Scaled(int pixels, float scale, int length) {
  return std::min(TruncateTo<int>(static_cast<float>(pixels) * scale), length);
}

// Where the content of SourceRange lands, which is what the opposite shift keeps.
cv::Range TargetRange(AxisShift shift, int length) {
  const bool backward = shift.direction == ShiftDirection::kBackward;
  return SourceRange(
      {backward ? ShiftDirection::kForward : ShiftDirection::kBackward, shift.pixels}, length);
}

// What is left of an axis between the margins of its largest shifts.
cv::Range Interior(int backward, int forward, float scale, int length) {
  // Forward shifts empty the start of an axis, backward ones its end. Of 100 rows, 10 down and 20
  // up at scale 1 leave rows 10 to 78.
  const int start = Scaled(forward, scale, length);
  return {start, std::max(length - Scaled(backward, scale, length) - 1, start)};
}

void BlankOutside(cv::Mat slice, cv::Range rows, cv::Range columns) {
  const auto blank = [&](int firstRow, int endRow, int firstColumn, int endColumn) {
    slice(cv::Range(firstRow, endRow), cv::Range(firstColumn, endColumn)) = cv::Scalar();
  };
  blank(0, rows.start, 0, slice.cols);
  blank(rows.end, slice.rows, 0, slice.cols);
  blank(rows.start, rows.end, 0, columns.start);
  blank(rows.start, rows.end, columns.end, slice.cols);
}

}  // namespace

int Encode(const SliceShift& shift) {
  return Encode(shift.vertical) * kAxisBase + Encode(shift.horizontal);
}

LargestShifts FindLargestShifts(const VolumeTable& codes) {
  LargestShifts largest;
  for (const int code : codes) {
    const SliceShift shift = Decode(code);
    Widen(shift.vertical, largest.up, largest.down);
    Widen(shift.horizontal, largest.left, largest.right);
  }
  return largest;
}

cv::Range SourceRange(AxisShift shift, int length) {
  if (shift.pixels == 0) return {0, length};
  const int kept = std::max(length - shift.pixels - 1, 0);
  // Of 100 rows, 10 forward keeps 0 to 88, which land on 10 to 98; 10 backward is the reverse.
  const int start = shift.direction == ShiftDirection::kBackward ? length - 1 - kept : 0;
  return {start, start + kept};
}

void SticApplyCompo(cv::Mat slice, std::uint32_t code, cv::Point2f scale) {
  auto [vertical, horizontal] = Decode(code);
  vertical.pixels = Scaled(vertical.pixels, scale.y, slice.rows);
  horizontal.pixels = Scaled(horizontal.pixels, scale.x, slice.cols);
  // Tested after scaling, since a small shift may truncate to 0; the slice then keeps its last row
  // and column too.
  if (vertical.pixels == 0 && horizontal.pixels == 0) return;

  const cv::Range rows = TargetRange(vertical, slice.rows);
  const cv::Range columns = TargetRange(horizontal, slice.cols);
  // Source and target may overlap, so the content is copied out before it is written back.
  const cv::Mat content =
      slice(SourceRange(vertical, slice.rows), SourceRange(horizontal, slice.cols)).clone();
  // When nothing is kept, the blanking below clears the whole slice.
  if (!content.empty()) content.copyTo(slice(rows, columns));
  BlankOutside(slice, rows, columns);
}

void SticClearMargins(cv::Mat slice, const LargestShifts& largest, cv::Point2f scale) {
  if (slice.empty()) return;
  BlankOutside(slice, Interior(largest.up, largest.down, scale.y, slice.rows),
               Interior(largest.left, largest.right, scale.x, slice.cols));
}

}  // namespace qef
