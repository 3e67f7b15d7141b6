#include "filterplugin/leefilter.h"

#include <algorithm>

namespace filterplugin {

void LeeFilter::Apply(const std::uint8_t* src, std::uint8_t* dst, const Layout& layout,
                      std::span<const Reach> reaches) {
  Integrate(src, layout);
  MeasureWindows(layout, reaches);
  const float speckle = SpeckleVariance();

  const Statistics* window = m_windows.data();
  for (int y = 0; y < layout.height; ++y, window += layout.width) {
    const std::uint8_t* in = src + y * layout.stride;
    std::uint8_t* out = dst + y * layout.stride;
    for (int x = 0; x < layout.width; ++x) {
      const float kept = 1 - speckle / std::max(window[x].variance, speckle);
      const float halfAbove = window[x].mean + kept * (in[x] - window[x].mean) + 0.5f;
      out[x] = static_cast<std::uint8_t>(static_cast<int>(halfAbove));
    }
  }
}

void LeeFilter::Integrate(const std::uint8_t* src, const Layout& layout) {
  const std::ptrdiff_t columns = std::ptrdiff_t{layout.width} + 1;
  m_integral.assign(columns * (std::ptrdiff_t{layout.height} + 1), {});
  for (int y = 0; y < layout.height; ++y) {
    const Sums* above = &m_integral[y * columns + 1];
    Sums* row = &m_integral[(y + 1) * columns + 1];
    Sums running;
    for (int x = 0; x < layout.width; ++x) {
      const std::uint32_t grey = src[y * layout.stride + x];
      running = {running.greys + grey, running.squares + grey * grey};
      row[x] = {above[x].greys + running.greys, above[x].squares + running.squares};
    }
  }
}

void LeeFilter::MeasureWindows(const Layout& layout, std::span<const Reach> reaches) {
  const std::ptrdiff_t columns = std::ptrdiff_t{layout.width} + 1;
  m_windows.resize(static_cast<std::size_t>(layout.width) * layout.height);
  Statistics* window = m_windows.data();
  for (int y = 0; y < layout.height; ++y) {
    const Reach reach = reaches[y];
    const int top = y - std::min(reach.down, y);
    const int bottom = y + 1 + std::min(reach.down, layout.height - 1 - y);
    const Sums* upper = &m_integral[top * columns];
    const Sums* lower = &m_integral[bottom * columns];
    for (int x = 0; x < layout.width; ++x) {
      const int left = x - std::min(reach.across, x);
      const int right = x + 1 + std::min(reach.across, layout.width - 1 - x);
      const float perPixel = 1.0f / static_cast<float>((right - left) * (bottom - top));
      const auto average = [&](std::uint32_t Sums::*sum) {
        return perPixel * static_cast<float>(lower[right].*sum - lower[left].*sum -
                                             upper[right].*sum + upper[left].*sum);
      };
      const float mean = average(&Sums::greys);
      *window++ = {mean, average(&Sums::squares) - mean * mean};
    }
  }
}

// Most windows hold nothing but speckle, so a high quantile of their variances is its upper end.
// Flat ones lie outside the scan and do not count.
float LeeFilter::SpeckleVariance() {
  constexpr std::size_t kSampleStep = 37;  // a prime, so that samples fall in all columns
  constexpr float kFlat = 0.25f;           // greys squared
  m_variances.clear();
  for (std::size_t i = 0; i < m_windows.size(); i += kSampleStep) {
    if (m_windows[i].variance > kFlat) m_variances.push_back(m_windows[i].variance);
  }
  if (m_variances.empty()) return kFlat;
  const auto upperQuartile = m_variances.begin() + std::ssize(m_variances) * 3 / 4;
  std::nth_element(m_variances.begin(), upperQuartile, m_variances.end());
  return *upperQuartile;
}

}  // namespace filterplugin
