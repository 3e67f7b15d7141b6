/*
 * Fuzzes the speckle filter through its C interface: one filter is created for an input, then each
 * further round may redraw groups of presets and filters one frame. The presets are declared
 * before the filter, so they outlive it, and later rounds write into the same object that the
 * filter was created from, unless it was given null. The slot count drawn for the creation goes on
 * to the frame step as well, because together with the thread count it decides how long the last
 * row of a buffer is.
 */
#include <algorithm>

#include "fuzz/harness.h"
#include "phantoms/despeckle.h"
#include "qef_filters.h"

namespace qef::fuzz {
namespace {

void SetBandPresets(Input& input, host::Presets& presets) {
  input.SetPresets(presets, "BandRemove",
                   {{"WtBufferOffset", 0, 12},
                    {"ShenDuYuzhi", 0, 80, 3},
                    {"ShenDuQuanZhong", 0, 2, 3},
                    {"QuZaoQuanZhong0", 0, 2, 5},
                    {"QuZaoQuanZhong1", 0, 2, 5},
                    {"QuZaoQuanZhong2", 0, 2, 5},
                    {"DoMaxJiShuWtSoftQuZao", 0, 1},
                    {"ZDoMaxJiShuWtSoftQuZao", 0, 1},
                    {"QuZaoDieDaiCiShu", 0, 4},
                    {"QuZaoZuiDaQuanZhong", 0, 3}});
}

void SetSmoothingPresets(Input& input, host::Presets& presets) {
  input.SetPresets(presets, host::kWaveletSection,
                   {{"BlackHoleYuZhi", 0, 60},
                    {"DoBlackHoleRemove", 0, 1},
                    {"BianYuanTiQuYuZhi", 0, 20},
                    {"ZaoShengShuiPin1", 0, 60, 5},
                    {"PinHuaQuanZhong1", 0, 2, 5},
                    {"WtDieDaiCiShu", 0, 3, 5},
                    {"DoSmoothIn", 0, 1},
                    {"QuZaoShuiPinScale", 0, 20},
                    {"GrayCutOffValue", 0, 60},
                    {"DwtLevels", 0, 6}});
  presets.Set(host::kWaveletSection, "DoWtSoftQuZao", input.OneOf({"false", "true"}));
  presets.Set(host::kWaveletSection, "QuZaoFangShi1", input.OneOf({"GXYX", "GXTX"}));
}

// Fills two sections, since the enhancement factor is kept apart from the other edge values.
void SetEdgePresets(Input& input, host::Presets& presets) {
  input.SetPresets(presets, "KSpeckleFilter", {{"EdgeEnhanceXiShu", 0, 2, 6}});
  input.SetPresets(presets, host::kWaveletSection,
                   {{"BianYuanZqXiShu", 0, 4, 5},
                    {"EdgeYuzhi", 0, 20},
                    {"EdgeGuaiDian", 0, 255},
                    {"DoSameEnhance", 0, 1},
                    {"EdgeTiQuYuzhi", 0, 60},
                    {"SmoothGauss", 0, 3},
                    {"NoiseGauss", 0, 3},
                    {"NoiseAmp", 0, 3},
                    {"NoiseDogWeight", 0, 2},
                    {"EDGE_K", 0, 3},
                    {"EDGE_GradK", 0, 30},
                    {"EDGE_SMOOTH", 0, 2},
                    {"EdgeWltK", 0, 3, 5},
                    {"EdgeWltGradK", 0, 30},
                    {"EdgeWltSmoothK", 0, 2},
                    {"InvDiffuPowerOfGrad", 0, 2},
                    {"InvDiffuEnhance", 0, 1},
                    {"InvDiffuDist", 0, 20}});
  presets.Set(host::kWaveletSection, "EdgeEEFangshi", input.OneOf({"FDC", "DC"}));
}

// Strips touch `srcPitch` columns of the last row, a whole frame only `width`.
void FilterFrame(Input& input, QEF_KSpeckle1Thread* filter, int slots) {
  const int width = input.Extent(72);
  const int height = input.Extent(40);
  // Rarely the pitch has nothing to do with the width and may even be smaller. Otherwise it is the
  // width plus a gap of 0 to 3 bytes, and a negative width counts as 0 here.
  const auto pitch = [&] {
    return input.Rarely() ? input.Extent(72) : std::max(width, 0) + input.Int(0, 3);
  };
  const int srcPitch = pitch();
  const int dstPitch = input.Flag() ? pitch() : srcPitch;
  const int threads = input.HostileInt(1, 4);
  // Both the threads asked for and the slots must reach 2 before the last row gets the full source
  // pitch. Four threads on one slot give a minimum of 1, so the row ends at the width.
  const int lastRow = std::min(threads, slots) >= 2 ? srcPitch : width;
  const auto buffer = [&](int stride) {
    auto greys = input.Greys(stride, height);
    // Replaces the last row's length: width 10, pitch 13 and height 4 give 52 bytes, cut to 49 for
    // a whole frame. With pitch 8 the 32 bytes grow to 34 instead.
    if (!greys.empty() && lastRow > 0) greys.resize(greys.size() - stride + lastRow);
    // A shrunk vector keeps its old capacity, so the bytes are copied into a new one whose
    // allocation ends where the last row does.
    return std::vector(greys.begin(), greys.end());
  };
  auto src = buffer(srcPitch);
  auto dst = buffer(dstPitch);
  // Source and output share a buffer only when their pitches agree, because the buffer is sized by
  // a single pitch.
  const bool inPlace = dstPitch == srcPitch && input.Flag();
  QEF_KSpeckle1Thread_doFilterFrame(input.RarelyNull(filter), input.RarelyNull(src.data()),
                                    input.RarelyNull(inPlace ? src.data() : dst.data()), srcPitch,
                                    dstPitch, width, height, threads, input.HostileInt(0, 16),
                                    !input.Flag(), input.RarelyNull(host::kWaveletPreset),
                                    input.HostileInt(0, 6));
}

void Wavelet(Input& input) {
  host::Presets presets;
  const int slots = input.HostileInt(1, 4);
  qef_host_set_setting("K2SFilter", "EnableGrayscaleStretch", input.OneOf({"true", "false"}));
  const auto filter =
      host::Own(QEF_KSpeckle1Thread_CreateFilter(slots, input.RarelyNull<Tovrand>(presets)),
                QEF_KSpeckle1Thread_Delete);
  while (input.AnotherCall()) {
    // The groups are redrawn independently, so a skipped group keeps what earlier rounds wrote and
    // a frame can meet a mix of old and new values.
    if (input.Flag()) SetBandPresets(input, presets);
    if (input.Flag()) SetSmoothingPresets(input, presets);
    if (input.Flag()) SetEdgePresets(input, presets);
    FilterFrame(input, filter.get(), slots);
  }
}

const Driver kDriver("wavelet", Wavelet);

}  // namespace
}  // namespace qef::fuzz
