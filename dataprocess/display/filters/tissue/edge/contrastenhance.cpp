/*
 * Enhances a grey frame by way of four packed planes that the filter owns and that the steps reach
 * through views. Diffusion feeds the grey weighting, an edge and a ridge plane are measured and
 * normalised, and their landmarks steer the in-place change of the weighted plane, which is
 * truncated into the output at the end. The planes must be large enough for the frame before a
 * step views them.
 */
#include "tissue/edge/contrastenhance.h"

#include <iterator>
#include <limits>

#include "common/checks.h"
#include "common/frames.h"
#include "qef/tissue.h"

namespace qef {
namespace {

constexpr std::int64_t kSparePixels = 10240;  // so that small changes of size keep the planes

std::int64_t PixelCount(cv::Size size) {
  // Multiplied in 64 bits: in 32, a frame of 65536 x 65536 would wrap to 0 and pass the bound
  // below.
  const std::int64_t count =
      std::int64_t{AtLeast("width", size.width, 0)} * AtLeast("height", size.height, 0);
  return AtMost("width x height", count, std::numeric_limits<int>::max());
}

// A part of a plane as an image.
template <typename T>
cv::Mat_<T> View(std::vector<T>& plane, cv::Size size, int offset = 0) {
  // The view shares the plane's memory and knows nothing of its end, so the whole range is checked
  // here.
  AtMost("offset + width x height", AtLeast("offset", offset, 0) + PixelCount(size),
         std::ssize(plane));
  return Packed("a plane", plane.data() + offset, size.width, size.height);
}

}  // namespace

bool CContrastEnhance::UpdateFilterLevel(int level) {
  if (level < 0) return false;
  // The level is kept even when a preset has no value for it; such a preset stays at its former
  // value.
  m_level = level;
  return m_presets.Select(level);
}

void CContrastEnhance::FrameProcess(const std::uint8_t* src, std::uint8_t* dst, int height,
                                    int width, int /*pitch*/) {
  const cv::Size size(width, height);
  // Level 0 sizes the planes but reads no pixel and leaves dst untouched.
  if (m_level == 0) return EnsureBuffer(size);
  const cv::Mat1b input = Packed("src", src, width, height);
  const cv::Mat1b output = Packed("dst", dst, width, height);
  EnsureBuffer(size);

  const cv::Mat1b diffused = View(m_planes.diffused, size);
  // Sync1 fills `diffused` while the arguments are evaluated, so the weighting reads finished
  // pixels.
  MaskProcess1(diffused, input, Sync1(input), View(m_planes.weighted, size));
  EdgeMask(diffused, input, View(m_planes.edge, size), View(m_planes.mask, size));
  Normalization(size);
  Process2(size, Sync2(size), 0);
  Sync3(output);
}

void* CContrastEnhance::RawData(int index) {
  switch (index) {
    case QEF_CONTRAST_DIFFUSED:
      return m_planes.diffused.data();
    case QEF_CONTRAST_WEIGHTED:
      return m_planes.weighted.data();
    case QEF_CONTRAST_EDGE:
      return m_planes.edge.data();
    case QEF_CONTRAST_MASK:
      return m_planes.mask.data();
    default:
      return nullptr;
  }
}

void CContrastEnhance::EnsureBuffer(cv::Size size) {
  const std::int64_t count = PixelCount(size);
  // Planes of 1,000,000 pixels are kept for a frame of 990,000 but replaced for one of 980,000 or
  // 1,000,001. Replacing them zeroes the contents and invalidates the pointers that RawData gave
  // out.
  const std::int64_t spare = std::ssize(m_planes.diffused) - count;
  if (spare >= 0 && spare <= kSparePixels) return;
  m_planes = {std::vector<std::uint8_t>(count), std::vector<float>(count),
              std::vector<float>(count), std::vector<double>(count)};
}

GreyLandmarks CContrastEnhance::Sync1(const cv::Mat1b& src) {
  const cv::Mat1b diffused = View(m_planes.diffused, src.size());
  Diffuse(src, m_undiffused, diffused);
  return Sync1Stats(diffused);
}

void CContrastEnhance::MaskProcess1(const cv::Mat1b& diffused, const cv::Mat1b& src,
                                    GreyLandmarks greys, cv::Mat1f out) const {
  // Despite their names, CorrelationThresh serves as the dark weight and VarianceThresh as the
  // bright gain.
  WeighByGrey(
      diffused, src,
      GreyWeights(greys, m_presets.CorrelationThresh.current, m_presets.VarianceThresh.current),
      out);
}

void CContrastEnhance::EdgeMask(const cv::Mat1b& diffused, const cv::Mat1b& src, cv::Mat1f edge,
                                cv::Mat1d mask) {
  // Reduced gives even an empty frame an inner pixel, for which ResizeCubic would have no source
  // to clamp to.
  if (src.empty()) return;
  EdgeMaskBuffers& buffers = m_edgeBuffers;
  MedianInside(diffused, buffers);
  ResizeCubic(buffers.median, buffers.shrinking, buffers.Reduced(src.size()));
  MeasureEdgesAndRidges(buffers);
  ResizeCubic(buffers.smallEdges, buffers.growing, edge);
  ResizeCubic(buffers.smallRidges, buffers.growing, buffers.Ridges(src.size()));
  BoxMeanOfProduct(buffers.ridges, src, mask);
}

void CContrastEnhance::Normalization(cv::Size size) {
  Normalization32f(View(m_planes.edge, size));
  Normalization64f(View(m_planes.mask, size));
}

EdgeLandmarks CContrastEnhance::Sync2(cv::Size size) {
  EdgeLandmarks edges = Sync2_32f(View(m_planes.edge, size));
  edges.top = Sync2_64f(View(m_planes.mask, size));
  return edges;
}

void CContrastEnhance::Process2(cv::Size size, EdgeLandmarks edges, int offset) {
  const cv::Mat1f weighted = View(m_planes.weighted, size, offset);
  // Dimming goes first because it tests the weighted value, which the boost then raises.
  DimDarkEnd(View(m_planes.edge, size, offset), edges, m_presets.TurnGrayscale.current, weighted);
  BoostRidges(View(m_planes.mask, size, offset), edges.top, m_presets.MaxGrayscale.current,
              weighted);
}

void CContrastEnhance::Sync3(cv::Mat1b dst) {
  TruncateToFrame(View(m_planes.weighted, dst.size()), dst);
}

}  // namespace qef
