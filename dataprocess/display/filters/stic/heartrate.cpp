/*
 * Estimates how often the heart beats from brightness signals and sorts the slices by their phase
 * in the beat. A signal goes through BandPass to SticAveragedSpectrum, whose spectrum
 * SticDominantFrequency reduces to one peak; ChooseHeartFrequency weighs four such peaks, and
 * GroupByPhase turns a frequency into a table of slice numbers. The functions share no state, but
 * bins and cut-offs both depend on the frame rate, so it must be the same throughout.
 */
#include "stic/heartrate.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <span>
#include <utility>

#include "common/saturate.h"

namespace qef {
namespace {

constexpr double kPassMarginBpm = 20;
constexpr int kMaxSegments = 10;
constexpr float kMaxVolumesPerSecond = 50;
constexpr float kFastBpm = 160;
constexpr float kSlowBpm = 120;
constexpr float kImplausibleBpm = 100;

enum class Pass { kLow, kHigh };

// The bilinear transform of 1 / (s^2 + sqrt(2) s + 1), or of its high-pass twin, run once from
// rest. The cut-off is a fraction of the sampling rate.
void Butterworth(Pass pass, double cutOff, std::vector<double>& samples) {
  // Shifts the cut-off in advance to offset the frequency warping of the bilinear transform.
  // `cutOff` must lie between 0 and 0.5, where the tangent has its pole; BandPass sees to that.
  const double warped = std::tan(std::numbers::pi * cutOff);
  const double square = warped * warped;
  const double a0 = 1 + std::numbers::sqrt2 * warped + square;
  const double a1 = 2 * (square - 1) / a0;
  const double a2 = (1 - std::numbers::sqrt2 * warped + square) / a0;
  const double b0 = (pass == Pass::kLow ? square : 1) / a0;
  const double b1 = (pass == Pass::kLow ? 2 : -2) * b0;

  double next = 0;
  double afterNext = 0;
  for (double& sample : samples) {
    const double input = sample;
    sample = b0 * input + next;
    // Uses `afterNext` from the previous sample, so it must come before `afterNext` is
    // overwritten. Both lines need the unfiltered value, which is why `input` was saved.
    next = b1 * input - a1 * sample + afterNext;
    afterNext = b0 * input - a2 * sample;
  }
}

Spectrum SticMagnitudeSpectrum(std::span<const float> segment) {
  constexpr double kFullTurn = 6.2831852;
  cv::Mat2f bins(1, kFftLength, cv::Vec2f());
  for (int i = 0; i < std::ssize(segment); ++i) {
    // The window spans all 1024 places whatever the segment's length: it starts at 0.077 and is
    // near 1 at place 511.
    const double hamming = 0.53836 - 0.46164 * std::cos(i * kFullTurn / (kFftLength - 1));
    bins(i)[0] = segment[i] * static_cast<float>(hamming);
  }
  cv::dft(bins, bins);
  Spectrum spectrum;
  for (int i = 0; i < kSpectrumBins; ++i) spectrum[i] = std::hypot(bins(i)[0], bins(i)[1]);
  return spectrum;
}

// Where the parabola through a bin and its neighbours peaks. On a flat or sloping stretch that can
// be anywhere, and the bin itself stands.
float Vertex(const Spectrum& spectrum, int bin) {
  const auto centre = static_cast<float>(bin);
  if (bin < 1 || bin > kSpectrumBins - 2) return centre;
  const float below = spectrum[bin - 1];
  const float above = spectrum[bin + 1];
  const float offset = (below - above) / (2 * (below - 2 * spectrum[bin] + above));
  // Magnitudes 6, 10, 8 give -2 / -12, a shift of 0.17 bins towards the larger neighbour. A zero
  // divisor gives infinity or NaN, and both fail the test, so the bin stands.
  return std::abs(offset) <= 1 ? centre + offset : centre;
}

float Bpm(float frequency) { return frequency * static_cast<float>(kSecondsPerMinute); }

}  // namespace

cv::Range AnalysisWindow(int count, double frameRate) {
  // Between about 569 and 1706 slices the window holds about 512, half the FFT length. Shorter
  // sweeps keep 90% of their slices and longer ones 30%.
  const float share = std::clamp(static_cast<float>(kFftLength * 0.5 / count), 0.3f, 0.9f);
  const auto halfSeconds = static_cast<float>(count * 0.5 * share / frameRate);
  const double half = halfSeconds * frameRate;
  const int middle = count / 2;
  return {std::max(TruncateTo<int>(middle - half), 0),
          std::min(TruncateTo<int>(middle + half), count - 1) + 1};
}

// The cut-offs are twice the band's edges, 3 and 7 Hz by default. The heart's own frequency
// lies on the high-pass's slope, and the rates that hosts know are measured there.
void BandPass(Signal& signal, HeartRateBand band, double frameRate) {
  const double low = 2 * (band.minBpm - kPassMarginBpm) / frameRate / kSecondsPerMinute;
  const double high = 2 * (band.maxBpm + kPassMarginBpm) / frameRate / kSecondsPerMinute;
  const auto isBelowNyquist = [](double cutOff) { return cutOff > 0 && cutOff < 0.5; };
  // By default the upper cut-off is 7 Hz, so 14 frames a second or fewer leave the signal
  // unfiltered. So does a `minBpm` of 20 or less, whose cut-off is not above 0.
  if (!isBelowNyquist(low) || !isBelowNyquist(high)) return;

  std::vector<double> samples(signal.begin(), signal.end());
  Butterworth(Pass::kLow, high, samples);
  Butterworth(Pass::kHigh, low, samples);
  signal.assign(samples.begin(), samples.end());
}

Spectrum SticAveragedSpectrum(const Signal& signal) {
  const int length = std::min(static_cast<int>(signal.size()), kFftLength);
  const int surplus = static_cast<int>(signal.size()) - length;
  const int segments = std::clamp(surplus, 1, kMaxSegments);
  // A signal of 1100 has a surplus of 76, so ten segments start 7 apart and the last ends at 1087.
  // With no surplus, one segment starts at 0.
  const int step = surplus / segments;

  Spectrum mean{};
  for (int segment = 0; segment < segments; ++segment) {
    const Spectrum one = SticMagnitudeSpectrum(std::span(signal).subspan(segment * step, length));
    std::ranges::transform(mean, one, mean.begin(), std::plus());
  }
  for (float& magnitude : mean) magnitude /= static_cast<float>(segments);
  return mean;
}

std::vector<int> SticFindPeaks(const Spectrum& spectrum) {
  constexpr int kLastCandidate = kSpectrumBins - 2;  // counts as falling, whatever follows
  std::vector<int> peaks;
  for (int bin = 1; bin <= kLastCandidate; ++bin) {
    const bool falls = bin == kLastCandidate || spectrum[bin + 1] < spectrum[bin];
    // A plateau counts once, at its last bin: 1, 3, 3, 2 gives bin 2.
    if (falls && spectrum[bin] >= spectrum[bin - 1]) peaks.push_back(bin);
  }
  return peaks;
}

int FirstBinOf(HeartRateBand band, double frameRate) {
  const double bin = std::ceil(band.minBpm / kSecondsPerMinute * kFftLength / frameRate);
  return std::max(TruncateTo<int>(bin), 0);
}

SpectralPeak SticDominantFrequency(const Spectrum& spectrum, HeartRateBand band, double frameRate) {
  const auto frequencyOf = [&](double bin) { return bin * frameRate / kFftLength; };
  int strongest = FirstBinOf(band, frameRate);
  float magnitude = 0;
  for (const int bin : SticFindPeaks(spectrum)) {
    const bool inBand = frequencyOf(bin) > band.minBpm / kSecondsPerMinute &&
                        frequencyOf(bin) < band.maxBpm / kSecondsPerMinute;
    if (inBand && spectrum[bin] > magnitude) {
      strongest = bin;
      magnitude = spectrum[bin];
    }
  }
  return {static_cast<float>(frequencyOf(Vertex(spectrum, strongest))), magnitude};
}

float ChooseHeartFrequency(const std::array<SpectralPeak, 4>& peaks) {
  const SpectralPeak* strongest = &*std::ranges::max_element(peaks, {}, &SpectralPeak::magnitude);
  std::array ascending{&peaks[0], &peaks[1], &peaks[2], &peaks[3]};
  std::ranges::sort(ascending, {}, [](auto* peak) { return std::pair(peak->frequency, peak); });
  const auto meanOfPair = [&](int lower) {
    return (ascending[lower]->frequency + ascending[lower + 1]->frequency) * 0.5f;
  };

  float frequency = strongest->frequency;
  // With 170 strongest and 120, 130 and 140 besides, the two lowest average to 125. With 110
  // strongest and 130, 140 and 150 besides, the middle two average to 135.
  if (Bpm(frequency) > kFastBpm && strongest != ascending.front()) {
    frequency = meanOfPair(0);
  } else if (Bpm(frequency) < kSlowBpm && strongest != ascending.back()) {
    frequency = meanOfPair(1);
  }
  return Bpm(frequency) < kImplausibleBpm ? strongest->frequency : frequency;
}

VolumeTable GroupByPhase(int count, double frameRate, float heartFrequency) {
  const int slicesPerCycle = std::max(TruncateTo<int>(frameRate / heartFrequency), 1);
  const int cycles = count / slicesPerCycle;
  if (cycles == 0) return {};
  const int firstSlice = (count - cycles * slicesPerCycle) / 2;

  const int volumeLimit = TruncateTo<int>(1.0f / heartFrequency * kMaxVolumesPerSecond);
  const int volumes = std::clamp(volumeLimit, 1, slicesPerCycle);
  const float skipped = static_cast<float>(slicesPerCycle - volumes) / static_cast<float>(volumes);

  VolumeTable table(volumes, cycles);
  for (int volume = 0; volume < volumes; ++volume) {
    const int phase = RoundTo<int>(volume * (skipped + 1.0));
    for (int cycle = 0; cycle < cycles; ++cycle) {
      // At 100 frames a second and 2.4 Hz, 1000 slices give 24 cycles of 41, and the 16 left over
      // put `firstSlice` at 8. Volumes are capped at 20, so phases lie 2.05 apart and volume 19
      // begins at slice 47. A phase stays below 41, so no cycle reaches into the next.
      table(volume, cycle) = firstSlice + cycle * slicesPerCycle + phase;
    }
  }
  return table;
}

}  // namespace qef
