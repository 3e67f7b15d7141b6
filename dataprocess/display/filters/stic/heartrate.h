// From pulsing signals to the heart's frequency, and from that to the slices of each phase.
#pragma once

#include <array>
#include <vector>

#include "stic/sweep.h"

namespace qef {

inline constexpr double kSecondsPerMinute = 60;
inline constexpr int kFftLength = 1024;
inline constexpr int kSpectrumBins = kFftLength / 2;

// Magnitudes; bin i stands for the frequency i * frameRate / kFftLength.
using Spectrum = std::array<float, kSpectrumBins>;

struct HeartRateBand {
  double minBpm;
  double maxBpm;
};

struct SpectralPeak {
  float frequency = 0;  // beats a second
  float magnitude = 0;  // 0 when the band holds no peak
};

// The central slices, in which the probe is over the heart.
cv::Range AnalysisWindow(int count, double frameRate);

// A second-order Butterworth low-pass, then high-pass. A frame rate too low for them skips both.
void BandPass(Signal& signal, HeartRateBand band, double frameRate);

// The mean over up to ten overlapping Hamming-windowed segments; a short signal is zero-padded.
Spectrum SticAveragedSpectrum(const Signal& signal);

// The bins, in order, at which the spectrum turns from rising or level to falling.
std::vector<int> SticFindPeaks(const Spectrum& spectrum);

// May lie beyond the spectrum.
int FirstBinOf(HeartRateBand band, double frameRate);

// The strongest peak strictly inside the band, or else its first bin, refined by a parabola.
SpectralPeak SticDominantFrequency(const Spectrum& spectrum, HeartRateBand band, double frameRate);

// Trusts the strongest signal unless its rate is unusually fast or slow and the others disagree.
float ChooseHeartFrequency(const std::array<SpectralPeak, 4>& peaks);

// The slice of each phase in each whole cycle. Empty when the sweep holds no whole cycle.
VolumeTable GroupByPhase(int count, double frameRate, float heartFrequency);

}  // namespace qef
