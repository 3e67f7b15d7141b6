/*
 * Turns the host's flow planes into maps of the display rectangle's size, paints them into the
 * host's display and renders track videos over it. The base and draw records come first, and
 * setting either resets the maps. CalImg then makes a map together with the ROI mask,
 * CalTraceMaskImg makes the trace mask, and DrawImg paints through both after it has saved the
 * display. That snapshot decides which pixels the measurement image may show and is the background
 * of the video frames. Maps and masks are stored unmirrored and flipped at each use.
 */
#include "slx/imaging/slxmainprocess.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "common/checks.h"
#include "common/frames.h"
#include "slx/maps/mapkernels.h"
#include "slx/numeric/quantile.h"

namespace qef::slx {
namespace {

constexpr Limits kFullCircle{0, 360};  // degrees
// The maps, masks and video frames are made at the display rectangle's whole size, whatever part of
// it the display shows, at up to 26 ns and 26 bytes a pixel for a video frame on one core. Each row
// and each column adds the tables and buffers of a resampling, as much as 8 pixels do: a rectangle
// of 16,777,216 x 1 took 3.2 s. Bounded so, a call takes at most about 0.75 s and 450 MB.
constexpr std::int64_t kMaxRectangleCost = 1 << 24;  // pixels
constexpr std::int64_t kLineCost = 8;                // pixels, for each row and each column
// Every step of a map costs time for each of its pixels, up to 0.3 us on one core in the speckle
// filter's mode: about 2 s at this size. Hosts make maps of 3000 x 2400.
constexpr int kMaxMapPixels = 8'000'000;

// Called before a map is computed or stored, so a null limit leaves the stored maps as they were.
void Check(LimitOutputs outputs) {
  NotNull("upper", outputs.upper);
  NotNull("lower", outputs.lower);
}

void Write(LimitOutputs outputs, Limits limits) {
  *outputs.upper = limits.upper;
  *outputs.lower = limits.lower;
}

cv::Mat Resized(const cv::Mat& image, cv::Size size, cv::InterpolationFlags interpolation) {
  cv::Mat resized;
  cv::resize(image, resized, size, 0, 0, interpolation);
  return resized;
}

}  // namespace

// ---- Records

void SLXMainProcess::SetParam(const SLXParam& param) {
  // Kept here as well as in the variant, because Request reads `scale` and PrepareVideo reads
  // `videoExp` from it. Maps already made stay as they are until they are computed again.
  m_param = param;
  if (m_variant) m_variant->SetParam(param);
}

// The old planes are let go even if the variant cannot be built: the host is about to free them.
void SLXMainProcess::SetBaseParams(const SLXImgBaseParams& base) {
  m_base = base;
  ResetMaps();
  // Let go before the new one is built: if a constructor throws, no variant is left and the maps
  // that need one return false, instead of being computed by the old one.
  m_variant.reset();
  if (base.variant == 0) {
    m_variant = std::make_unique<SLXImgProcessDorbelVer2>(m_source);
  } else {
    m_variant = std::make_unique<SLXImgProcessVer3>(m_source, base.mode);
  }
}

void SLXMainProcess::SetDrawParams(const SLXImgDrawParams& draw) {
  m_draw = draw;
  // The region and the rectangle's size come from this record, so maps made for the old one may no
  // longer fit.
  ResetMaps();
}

// ---- Maps

bool SLXMainProcess::CalImg(LimitOutputs limits, int map) {
  GreyMap* stored = StoredMap(map);
  // Only the stored grey maps need a variant. The direction map is resampled from the host's
  // plane, and an unknown number just renews the ROI mask.
  if (!HasRecords() || (stored != nullptr && !m_variant)) return false;
  const HostPlanes planes(*m_base, *m_draw);
  const cv::Rect region = planes.Region();
  const cv::Size size = RectangleSize();
  const cv::Mat1b roiMask = Resized(planes.Mask()(region), size, cv::INTER_LINEAR);

  // A region without signed flow becomes one even grey without the variant's work; the limits are
  // then neither checked nor written.
  if (map == QEF_SLX_MAP_SIGNED && cv::countNonZero(planes.Signed()(region)) == 0) {
    m_made.signedFlow.pixels = cv::Mat1b(size, kNoFlowGrey);
  } else if (stored != nullptr) {
    Check(limits);
    *stored = ComputeMap(map, planes);
    Write(limits, stored->limits);
  } else if (map == QEF_SLX_MAP_DIRECTION) {
    Check(limits);
    // Angles must not be blended: halfway between 350 and 10 degrees, a linear mix would give 180,
    // the opposite direction.
    m_directionMap = Resized(planes.Direction()(region), size, cv::INTER_NEAREST);
    Write(limits, kFullCircle);
  }
  // Stored last, so a call refused while making its map leaves the old mask beside the old maps.
  m_made.roiMask = roiMask;
  return true;
}

GreyMap* SLXMainProcess::StoredMap(int map) {
  if (map == QEF_SLX_MAP_DENSITY) return &m_made.density;
  if (map == QEF_SLX_MAP_SIGNED) return &m_made.signedFlow;
  return map == QEF_SLX_MAP_VELOCITY ? &m_made.velocity : nullptr;
}

cv::Size SLXMainProcess::RectangleSize() const {
  const std::int64_t cols = m_draw->roiPixelWidth;
  const std::int64_t rows = m_draw->roiPixelHeight;
  // In 64 bits, so the product of two ints cannot overflow. 4000 x 4000 costs 16,064,000 and
  // passes; 16,777,216 x 1 costs 150,994,952 and is refused.
  const std::int64_t cost = cols * rows + kLineCost * (cols + rows);
  // Sides below 1 are left to WorkSize, as two negative ones would multiply to a positive area
  // here.
  if (cols >= 1 && rows >= 1 && cost > kMaxRectangleCost) {
    Refuse("roiPixelWidth x roiPixelHeight is ", cols, " x ", rows, ", which costs as much as ",
           cost, " pixels (its own and ", kLineCost,
           " for each row and each column); a display rectangle may cost at most ",
           kMaxRectangleCost);
  }
  return WorkSize("roiPixelWidth x roiPixelHeight", static_cast<double>(cols),
                  static_cast<double>(rows));
}

// The size follows the whole plane, so a smaller region is computed in finer detail.
MapRequest SLXMainProcess::Request(const HostPlanes& planes) const {
  const double divisor = m_base->divisor;
  const double scale = m_param.scale;
  // The cut comes after both factors: a side of 1000 with divisor 3 and scale 2 gives 666, not
  // twice 333.25 or the like rounded early.
  const auto scaled = [&](int side) { return std::trunc(side / divisor * scale); };
  const double cols = scaled(m_base->cols);
  const double rows = scaled(m_base->rows);
  // Negated so that NaN is refused too, such as infinity times 0 from a divisor and a scale of 0;
  // a plain > would let it through.
  if (!(cols * rows <= kMaxMapPixels)) {
    Refuse("divisor is ", divisor, " and scale is ", scale, "; the map of ", cols, " x ", rows,
           " pixels that they give may have at most ", kMaxMapPixels);
  }
  return {planes, WorkSize("the map (the plane over divisor, times scale)", cols, rows)};
}

// Every number but those of density and signed flow is computed as velocity, so callers must sort
// out the others first.
GreyMap SLXMainProcess::ComputeMap(int map, const HostPlanes& planes) {
  const MapRequest request = Request(planes);
  const GreyMap computed = map == QEF_SLX_MAP_DENSITY  ? m_variant->ProcessDensity(request)
                           : map == QEF_SLX_MAP_SIGNED ? m_variant->ProcessSignedMap(request)
                                                       : m_variant->ProcessVelocity(request);
  return {Resized(computed.pixels, RectangleSize(), cv::INTER_CUBIC), computed.limits};
}

// ---- Drawing

void SLXMainProcess::DrawImg(int map, Palette palette) {
  cv::Mat values;
  if (const GreyMap* stored = StoredMap(map)) values = stored->pixels;
  if (map == QEF_SLX_MAP_DIRECTION) values = m_directionMap;
  // A map not made yet, or an unknown number, leaves `values` empty, which cannot match the size
  // of an existing mask.
  if (!HasMasks() || values.size() != m_made.roiMask.size()) return;

  NotNull("table", palette.table);
  const cv::Mat1i display = DisplayAt("display", m_draw->display);
  const Stencil stencil = CurrentStencil();
  values = Mirrored(values);
  // Taken before painting, because the measurement image and the video need the picture without
  // this map. Whatever the display holds at this moment becomes their background.
  display.copyTo(m_made.displaySnapshot);
  if (map == QEF_SLX_MAP_DIRECTION) {
    PaintDirections(display, values, stencil, palette);
  } else {
    PaintGreys(display, values, stencil, palette);
  }
}

bool SLXMainProcess::CalMeasurImg(std::uint8_t* out, int map, LimitOutputs limits) {
  if (!HasMasks() || m_made.displaySnapshot.empty()) return false;
  cv::Mat1b canvas = Packed("out", out, m_draw->width, m_draw->height);
  // Other maps give a black image and true, with the limits neither checked nor written.
  if (map != QEF_SLX_MAP_DENSITY && map != QEF_SLX_MAP_VELOCITY) {
    canvas = 0;
    return true;
  }
  if (!m_variant) return false;

  Check(limits);
  const Stencil stencil = CurrentStencil();
  GreyMap& stored = map == QEF_SLX_MAP_DENSITY ? m_made.density : m_made.velocity;
  // A map that CalImg has not made is computed here and kept, so a later DrawImg can use it.
  if (stored.pixels.empty()) stored = ComputeMap(map, HostPlanes(*m_base, *m_draw));
  const cv::Mat1b greys = Mirrored(stored.pixels);
  // CopyPaintable leaves the pixels it skips alone, so the canvas must be black first. This waits
  // until the steps that may refuse are over, to keep `out` untouched on failure.
  canvas = 0;
  CopyPaintable(canvas, greys, stencil, m_made.displaySnapshot);
  Write(limits, stored.limits);
  return true;
}

void SLXMainProcess::CalTraceMaskImg(int width, int height, std::span<const double> coordinates) {
  if (AtLeast("width", width, 0) == 0 || AtLeast("height", height, 0) == 0) {
    // A side of 0 takes the mask away, whereas no coordinates with a real size give a mask of ones
    // that shuts out nothing.
    return m_made.traceMask.release();
  }
  const cv::Size size = WorkSize("width x height", width, height);
  m_made.traceMask = coordinates.empty() ? cv::Mat1b(size, 1) : PolygonMask(size, coordinates);
}

cv::Mat1i SLXMainProcess::DisplayAt(const char* name, std::uint32_t* pixels) const {
  return Packed(name, reinterpret_cast<std::int32_t*>(pixels), m_draw->width, m_draw->height);
}

cv::Mat SLXMainProcess::Mirrored(const cv::Mat& image) const {
  return FlipFrame(image, m_draw->flipLR != 0, m_draw->flipUD != 0);
}

Stencil SLXMainProcess::CurrentStencil() const {
  return MakeStencil({m_draw->width, m_draw->height}, {m_draw->roiPixelX, m_draw->roiPixelY},
                     Mirrored(m_made.roiMask), m_made.traceMask);
}

// ---- Video

std::optional<double> SLXMainProcess::PrepareVideo(const SLXVideoParams& params,
                                                   const Tracks& tracks) {
  if (!HasRecords()) return std::nullopt;
  const cv::Size size = RectangleSize();
  Finite("particleSize", params.particleSize);
  Finite("videoMode", params.videoMode);
  Finite("gain", params.gain);
  const double videoExp = Finite("videoExp", m_param.videoExp);
  const HostPlanes planes(*m_base, *m_draw);
  const cv::Rect region = planes.Region();
  const TrackGeometry geometry = GeometryOfTracks(region);
  const cv::Mat1d speeds = planes.Speed();
  const cv::Mat1d density = planes.Density()(region);
  const cv::Mat1d flow = planes.Signed()(region);
  SLXVideoGenerator video(params, tracks, geometry, SignedDensity(density, flow, videoExp, size));
  // The smaller figure counts. QEF_PreSLXVideo hands it out as a symmetric range: 80 becomes -80
  // to 80.
  const double topSpeed = std::min(TopSpeed(speeds), TopSpeed(speeds(region)));

  // An exception before this point leaves the host's speed plane and the previous video as they
  // were.
  Floor(planes.HostSpeed(), 0);
  m_video = std::move(video);
  return topSpeed;
}

// A region 200 wide at x = 50, shown 600 pixels wide, has a zoom of 3. With a track scale of 2 and
// a divisor of 4, one track unit spans 3 / 2 * 4 = 6 pixels, and the offset is -150.
TrackGeometry SLXMainProcess::GeometryOfTracks(cv::Rect region) const {
  const cv::Point2d zoom(static_cast<double>(m_draw->roiPixelWidth) / region.width,
                         static_cast<double>(m_draw->roiPixelHeight) / region.height);
  // A scale of 0 would put every dot at infinity, as one that is not finite would put them at 0.
  const auto perTrackUnit = [&](const char* name, double trackScale, double zoomed) {
    if (!(std::isfinite(trackScale) && trackScale != 0)) {
      Refuse(name, " is ", trackScale, "; it must be finite and not 0");
    }
    return zoomed / trackScale * m_base->divisor;
  };
  return {.scale = {perTrackUnit("trackScaleCol", m_base->trackScaleCol, zoom.x),
                    perTrackUnit("trackScaleRow", m_base->trackScaleRow, zoom.y)},
          .offset = {std::trunc(-region.x * zoom.x), std::trunc(-region.y * zoom.y)}};
}

void SLXMainProcess::DrawVideo(int frame, Palette palette) {
  if (!m_video) return;
  InRange("frame", frame, 0, m_video->FrameCount() - 1);
  // The video keeps the rectangle size it was prepared for; after a change of that size it must be
  // prepared again before it is drawn.
  if (!HasMasks() || m_video->Size() != m_made.roiMask.size()) return;

  NotNull("table", palette.table);
  const cv::Mat1i display = DisplayAt("display", m_draw->display);
  const Stencil stencil = CurrentStencil();
  // Rendered after the checks, since rendering can narrow a looping video's range even if nothing
  // is painted.
  const cv::Mat1b greys = m_video->RenderFrame(frame);
  // Taken just once: from the second frame on, the display already holds a painted frame, which
  // must not become the background.
  if (m_made.displaySnapshot.empty()) display.copyTo(m_made.displaySnapshot);
  DrawVideoFrame(display, greys, stencil, palette);
}

void SLXMainProcess::CalVideo(std::uint32_t* out, const SLXVideoParams& params,
                              const Tracks& tracks, Palette palette) {
  const bool paints = HasMasks() && !m_made.displaySnapshot.empty() && !tracks.empty();
  Stencil stencil;
  // Checked ahead of PrepareVideo, so a bad pointer or mask is refused before the stored video is
  // replaced. When nothing will be painted, `out` and the table may be null.
  if (paints) {
    NotNull("out", out);
    NotNull("table", palette.table);
    stencil = CurrentStencil();
  }
  if (!PrepareVideo(params, tracks)) return;

  // Frames that go nowhere are rendered too: they narrow a looping video's range for later draws.
  for (int frame = 0; frame < m_video->FrameCount(); ++frame) {
    const cv::Mat1b greys = m_video->RenderFrame(frame);
    if (!paints) continue;
    // Frames lie end to end in `out`: on a display of 800 x 600, frame 2 starts at pixel 960,000.
    const cv::Mat1i target = DisplayAt("out", out + frame * m_made.displaySnapshot.total());
    DrawVideoFrame(target, greys, stencil, palette);
  }
}

void SLXMainProcess::DrawVideoFrame(cv::Mat1i target, const cv::Mat1b& frame,
                                    const Stencil& stencil, Palette palette) const {
  const cv::Mat1b greys = Mirrored(frame);
  // The background goes in first, because painting reads the target's pixels: those that are zero
  // stay unpainted, and darkening halves what is there.
  m_made.displaySnapshot.copyTo(target);
  PaintGreys(target, greys, stencil, palette);
}

}  // namespace qef::slx
