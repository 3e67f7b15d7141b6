/*
 * Fuzzes the splitting of a sweep of slices into volumes, then checks the result and frees it. The
 * settings are written before the call, and the sweep is an array of pointers into a few shared
 * pictures, which must stay alive until the call returns.
 */
#include <algorithm>
#include <string>

#include "fuzz/harness.h"
#include "qef_filters.h"

namespace qef::fuzz {
namespace {

void Set(const char* key, int value) {
  qef_host_set_setting("3D4D", key, std::to_string(value).c_str());
}

// Small, or thin and just long enough for the shift search.
cv::Size SliceSize(Input& input) {
  cv::Size size{input.Extent(24), input.Extent(24)};
  // The conditional picks which side becomes long, and the other stays as drawn.
  if (input.Flag()) (input.Flag() ? size.width : size.height) = input.Int(275, 450);
  return size;
}

// A few pictures, from which a sweep of any length is drawn.
std::vector<std::vector<std::uint8_t>> Pictures(Input& input, cv::Size size) {
  std::vector<std::vector<std::uint8_t>> pictures(input.Int(1, 5));
  const bool darkEdge = input.Flag();
  for (auto& greys : pictures) {
    greys = input.Greys(size.width, size.height);
    // Blackens the left quarter of each row, 6 of 24 bytes. The loop steps by the width, so it
    // relies on a picture without columns being empty.
    for (std::size_t row = 0; darkEdge && row < greys.size(); row += size.width) {
      std::fill_n(&greys[row], size.width / 4, 0);
    }
  }
  return pictures;
}

// The host looks up every slice that the result names.
void UseAndFree(const SticSplitResult& result, int count) {
  for (std::uint32_t i = 0; i < result.volumeCount * result.sliceCount; ++i) {
    CV_Assert(result.sliceIndex[i] < static_cast<std::uint32_t>(count));
    CV_Assert(result.compoCode[i] < 300000);
  }
  // The caller owns these three arrays, and they are freed only after the checks have read them.
  for (auto* array : {result.sliceIndex, result.compoCode, result.maxCompo}) {
    qef_host_task_free(array);
  }
}

void Split(Input& input) {
  Set("SticMinBPM", input.HostileInt(0, 140));
  // The ranges overlap, so a minimum of 140 can meet a maximum of 120.
  Set("SticMaxBPM", 120 + input.Int(0, 200));
  if (input.Rarely()) Set("SticMaxBPM", input.HostileInt(0, 10000));
  Set("DumpSticVolume", input.Rarely());
  const double frameRate = input.Rarely() ? input.Real(0, 5000) : input.HostileReal(5, 130);
  const cv::Size size = SliceSize(input);
  // Long sweeps are kept to narrow slices; they cost little memory, as each entry is just a
  // pointer.
  const int count = input.Rarely() ? input.Extent(size.width < 25 ? 4000 : 50) : input.Int(51, 120);

  cv::RNG order(input.Int(0, 255));
  const bool periodic = input.Flag();
  const auto pictures = Pictures(input, size);
  std::vector<const std::uint8_t*> slices(std::max(count, 0));
  for (std::size_t i = 0; i < slices.size(); ++i) {
    // A periodic sweep holds each picture for three slices: two pictures give 0, 0, 0, 1, 1, 1, 0
    // and so on.
    slices[i] = pictures[(periodic ? i / 3 : order.next()) % pictures.size()].data();
  }
  if (!slices.empty()) slices.back() = input.RarelyNull(slices.back());

  double cycleSeconds = 0;
  UseAndFree(QEF_Stic_SplitVolume(input.RarelyNull(slices.data()), size.width, size.height, count,
                                  frameRate, input.RarelyNull(&cycleSeconds)),
             count);
}

const Driver kDriver("split", Split);

}  // namespace
}  // namespace qef::fuzz
