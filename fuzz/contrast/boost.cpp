/*
 * Drives the boost and log calls of one filter object with random intensities, grey images and
 * parameters. The object lasts for the whole input, so both calls, in mixed order and with
 * changing frame sizes, meet whatever it keeps.
 */
#include "fuzz/harness.h"
#include "qef_filters.h"

namespace qef::fuzz {
namespace {

CbiBoostParams BoostParams(Input& input) {
  CbiBoostParams params{};
  params.threshold = static_cast<float>(input.HostileReal(1, 3000));
  for (float* term : {&params.gain, &params.offset, &params.exponentScale, &params.exponentOffset,
                      &params.detailThreshold}) {
    *term = static_cast<float>(input.HostileReal(-2, 12));
  }
  // Gives a width of exactly 0 about half the time, which a draw from 1 to 60 would seldom do.
  params.smoothWidth = input.Flag() ? input.HostileInt(1, 60) : 0;
  params.detailMode = input.HostileInt(0, 1);
  for (int32_t* side : {&params.smoothHeight, &params.detailWidth, &params.detailHeight}) {
    *side = input.HostileInt(1, 60);
  }
  return params;
}

void BoostAndLog(Input& input) {
  const auto filter = host::Own(PDA_CBIboost_Create(), PDA_CBIboost_Release);
  const auto real = [&](double lowest, double highest) {
    return static_cast<float>(input.HostileReal(lowest, highest));
  };
  while (input.AnotherCall()) {
    const CbiFrameSize size{input.Extent(48), input.Extent(48), {}};
    // The scale is chosen for each frame, so consecutive frames can differ by a factor of 500.
    auto intensity = input.Reals<float>(input.OneOf({4e3, -4e3, 2e6}), size.width, size.height);
    auto image = input.Greys(size.width, size.height);
    // The copy gives the output the image's size.
    auto out = image;
    if (input.Flag()) {
      const CbiBoostParams params = BoostParams(input);
      // The output is sometimes the image itself, so the call also runs in place.
      PDA_CBIboost_FilterFrame(input.RarelyNull(filter.get()), input.RarelyNull(intensity.data()),
                               input.RarelyNull(image.data()),
                               input.RarelyNull(input.Flag() ? image.data() : out.data()), size,
                               input.RarelyNull(&params));
    } else {
      PDA_CBILog_FilterFrame(input.RarelyNull(filter.get()), input.RarelyNull(intensity.data()),
                             input.RarelyNull(out.data()), size, real(0, 1),
                             input.HostileInt(0, 5000), input.HostileInt(-100, 5000), real(-1, 500),
                             real(0, 1000), real(-40, 40));
    }
  }
}

const Driver kDriver("boost", BoostAndLog);

}  // namespace
}  // namespace qef::fuzz
