/*
 * Steepens the contrast around the local mean in blocks that pass three grey statistics, and
 * copies the rest. The flags come from a smoothed frame, the local means from the unsmoothed one.
 * Both are ready before dst is written, and the copy must precede StretchBlocks, which works in
 * place on dst.
 */
#include "tissue/edge/blockedgeenhance.h"

#include <algorithm>

#include "common/checks.h"
#include "common/frames.h"

namespace qef {

void CBlockEdgeEnhance::FrameProcess(const std::uint8_t* src, std::uint8_t* dst, int height,
                                     int width, int pitch) {
  const int blockSize = m_presets.BlockSize.current;
  if (!CanFilter("Cat_10", src, dst, height, width, blockSize)) return;
  const cv::Mat1b input = Strided("src", src, width, height, pitch);
  // The window may not exceed either side of the frame, or WindowStart would return a negative
  // index.
  const SCurve curve{InRange("NeighbourhoodSize", m_presets.NeighbourhoodSize.current, 1,
                             std::min({height, width, SCurve::kMaxWindow})),
                     m_presets.MaxGrayscale.current, m_presets.HorizontalStretch.current};
  if (curve.stretch == 0) Refuse("HorizontalStretch is 0, which is a divisor");

  SmoothForBlocks(input, m_smoothed);
  FlagBlocks(m_smoothed, blockSize,
             {m_presets.MeanThresh.current, m_presets.VarianceThresh.current,
              m_presets.CorrelationThresh.current},
             m_blocks);
  DropLoneBlocks(m_blocks);
  SumWindows(input, curve.window, m_windowSums);
  // Every row's gap is copied, the last one's too; a single row holds at least its pixels.
  CopyFrameRows(dst, pitch, src, pitch, 1, {std::max(pitch, width), height});
  StretchBlocks(m_blocks, blockSize, m_windowSums, curve,
                Strided("dst", dst, width, height, pitch));
}

}  // namespace qef
