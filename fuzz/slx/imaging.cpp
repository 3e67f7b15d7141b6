/*
 * Drives the SLX map, measurement and video exports through one host object that keeps their
 * buffers alive between calls. The driver first runs the setters, the trace and the map
 * computation in a working order, rarely skipping one, then picks calls freely while the input
 * lasts. The setters replace their buffers and hand the new addresses over in the same call.
 * Measurements and rendered videos size their output by the display that was set last, so display
 * and output agree even after a change of size.
 */
#include <algorithm>
#include <numeric>

#include "fuzz/harness.h"
#include "qef_filters.h"

namespace qef::fuzz {
namespace {

constexpr int kMaxPlaneSide = 40;
constexpr int kMaxTallPlaneRows = 2048;
constexpr int kMaxDisplaySide = 32;

void SetSpecklePresets(Input& input, host::Presets& presets) {
  input.SetPresets(presets, input.OneOf({"SLXKSpeckelParamden", "SLXKSpeckelParamvel"}),
                   {{"SLXLevels", 2, 5},
                    {"k_cfd", 0, 2},
                    {"w", 0, 2},
                    {"defactor", 0, 2, 4},
                    {"gradK1", -4, 2, 4},
                    {"Smooth1", 0, 3, 4},
                    {"Lapsigs", 0, 3},
                    {"Iter", 0, 4, 5},
                    {"step", 0, 1, 2},
                    {"alpha", 0, 1, 2},
                    {"sigma", 0, 2, 2},
                    {"rho", 0, 2, 2},
                    {"forward", 0, 5},
                    {"backward", -1, 3},
                    {"dist", 0, 8, 2},
                    {"diffu", 0, 1},
                    {"enhance", 0, 1, 2},
                    {"power", -1, 2},
                    {"noiseAmplification", 0, 2},
                    {"noiseReduction", 0, 1},
                    {"noiseAbsMaxLimited", 0, 200},
                    {"noiseFilter", -2, 2},
                    {"dogSigma1", 0, 3},
                    {"dogSigma2", 0, 3},
                    {"dogWeight", 0, 3},
                    {"noiseMix", 0, 1},
                    {"amount", 0, 100},
                    {"difth", 0, 10},
                    {"contrast", -100, 100},
                    {"usmsigma", 0, 3},
                    {"radius", 0, 15}});
}

// A host that owns the buffers which the library keeps pointers to.
class Host {
 public:
  explicit Host(Input& input) : m_input(input) {}

  void SetPresets() { SetSpecklePresets(m_input, m_presets); }

  void SetPlanes() {
    // A plane 40 wide is mostly at most 20 tall. The max() keeps the upper bound at 1 when cols is
    // 0 or negative; the planes are then empty, but the odd extents still reach the library.
    const int cols = m_input.Extent(kMaxPlaneSide);
    // The vesselness takes time in proportion to rows / cols, and to its scales: mostly a plane
    // wider than tall, and rarely a tall one, which it refuses unless the scales are few.
    const int rows = m_input.Extent(m_input.Rarely() ? kMaxTallPlaneRows : std::max(cols, 2) / 2);
    m_density = m_input.Reals<double>(100, cols, rows);
    // The planes are moved to ranges on both sides of zero. The signed one runs from 0 to 2 or
    // from -1 to 1, the speed from 0 to 50 or from -10 to 40, and the direction from -1 to 399, so
    // it passes both ends of a circle in degrees. Hostile values come on top of these.
    m_signed = Shifted(m_input.Reals<double>(2, cols, rows), m_input.OneOf({-1, 0}));
    m_speed = Shifted(m_input.Reals<double>(50, cols, rows), m_input.OneOf({0, -10}));
    m_direction = Shifted(m_input.Reals<double>(400, cols, rows), -1);
    m_mask = m_input.Greys(cols, rows);
    const SLXImgBaseParams base{.densityPlane = Data(m_density),
                                .signedPlane = Data(m_signed),
                                .speedPlane = Data(m_speed),
                                .directionPlane = Data(m_direction),
                                .maskPlane = Data(m_mask),
                                .cols = cols,
                                .rows = rows,
                                .divisor = m_input.HostileReal(2, 6),
                                .trackScaleRow = m_input.HostileReal(1, 6),
                                .trackScaleCol = m_input.HostileReal(1, 6),
                                .variant = m_input.HostileInt(0, 2),
                                .mode = m_input.HostileInt(0, 2)};
    // The assignments above free the planes of the previous round, so the new addresses must reach
    // the process before it computes again.
    QEF_SetSLXImgBaseParams(m_process.get(), &base);
    // A variant or mode of 0 always gets fresh parameters. The other combinations get them half of
    // the time, and otherwise run with those set earlier, if any were.
    if (base.variant == 0 || base.mode == 0 || m_input.Flag()) SetParam();
  }

  void SetParam() {
    SLXParam param{};
    param.scale = m_input.HostileReal(2, 4);
    param.gamma = m_input.HostileReal(0.1, 2);
    param.videoExp = m_input.HostileReal(0.1, 2);
    param.blurSigma = m_input.HostileReal(0, 2);
    param.alpha = m_input.HostileReal(0, 1);
    param.velUpper = m_input.HostileReal(0.5, 1);
    param.velLower = m_input.HostileReal(0, 0.5);
    param.boxPasses = m_input.HostileInt(0, 2);
    SetScales(param);
    param.boxSize = m_input.HostileInt(1, 12);
    QEF_SetSLXParam(m_process.get(), &param);
    // The null record follows a real one, so it also tests a process that already holds
    // parameters.
    if (m_input.Rarely()) QEF_SetSLXParam(Handle(), nullptr);
  }

  // Mostly one or two scales; rarely a dozen, or so many that the vesselness refuses them on any
  // map: more than 10,000, or thousands of wide ones. Scales that it takes near its bound would
  // keep a sanitized build busy for seconds a call.
  void SetScales(SLXParam& param) {
    // An input that has run out draws 0 here and gets the cheap case.
    switch (m_input.Rarely() ? m_input.Int(1, 3) : 0) {
      case 0:
        param.sigmaMax = m_input.HostileReal(0, 1.5);
        param.sigmaStep = m_input.HostileReal(1, 2);
        break;
      // At most 1.5 / 0.12, which is about a dozen steps.
      case 1:
        param.sigmaMax = m_input.Real(0, 1.5);
        param.sigmaStep = m_input.Real(0.12, 0.5);
        break;
      // At least 1.2 / 0.0001 = 12,000 steps, which is past the bound of 10,000 even at the
      // coarsest.
      case 2:
        param.sigmaMax = m_input.Real(1.2, 1.5);
        param.sigmaStep = m_input.Real(1e-5, 1e-4);
        break;
      // Between 900 / 0.5 = 1,800 and 1,000 / 0.1 = 10,000 steps, with sigmas far wider than any
      // plane here.
      default:
        param.sigmaMax = m_input.Real(900, 1000);
        param.sigmaStep = m_input.Real(0.1, 0.5);
    }
  }

  void SetDisplay() {
    m_draw.width = m_input.Extent(kMaxDisplaySide);
    m_draw.height = m_input.Extent(kMaxDisplaySide);
    const auto greys = m_input.Greys(m_draw.width, m_draw.height);
    // One 32-bit element for each grey, so the display has exactly width x height pixels, or none
    // when either extent is below 1.
    m_display = std::vector<uint32_t>(greys.begin(), greys.end());
    m_draw.display = Data(m_display);
    m_draw.roiEnable = m_input.HostileInt(0, 1);
    for (double* edge : {&m_draw.roiX, &m_draw.roiY}) *edge = m_input.HostileReal(0, 0.4);
    for (double* side : {&m_draw.roiWidth, &m_draw.roiHeight}) {
      *side = m_input.HostileReal(0.3, 0.7);
    }
    for (int32_t* edge : {&m_draw.roiPixelX, &m_draw.roiPixelY}) *edge = m_input.HostileInt(-4, 8);
    for (int32_t* side : {&m_draw.roiPixelWidth, &m_draw.roiPixelHeight}) {
      *side = m_input.HostileInt(1, kMaxDisplaySide);
    }
    m_draw.flipLR = m_input.Int(0, 1);
    m_draw.flipUD = m_input.Int(0, 1);
    QEF_SetSLXImgDrawParams(m_process.get(), &m_draw);
  }

  void SetTrace() {
    const int count = m_input.Extent(6);
    // A point is two doubles. A negative count gets no storage but is still passed on as it is.
    std::vector<double> points(2 * static_cast<std::size_t>(std::max(count, 0)));
    // Coordinates run from -8 to 40, which is 8 beyond the largest display on either side.
    for (double& coordinate : points) coordinate = m_input.HostileReal(-8, kMaxDisplaySide + 8);
    // The mask mostly takes the size of the current display, so that the two fit together; now and
    // then a side is drawn anew to make them disagree. Before SetDisplay() has run, m_draw gives 0
    // x 0.
    const int width = m_input.Rarely() ? m_input.Extent(kMaxDisplaySide) : m_draw.width;
    const int height = m_input.Rarely() ? m_input.Extent(kMaxDisplaySide) : m_draw.height;
    QEF_CalSLXTraceMaskImg(Handle(), width, height, Data(points), count);
  }

  // Both limits are the address of the same m_limit unless one is null, so the export may write
  // through two equal pointers. The limits it leaves there are read by later calls that take
  // Limit().
  void ComputeMap() { QEF_CalSLXImg(Handle(), Limit(), Limit(), m_input.HostileInt(0, 3)); }

  void DrawMap() {
    const int map = m_input.HostileInt(0, 3);
    // The direction map gets 360 colours and the others 256. A map number out of range also gets
    // 256.
    auto table = Table(map == QEF_SLX_MAP_DIRECTION ? 360 : 256);
    QEF_DrawSLXImg(Handle(), map, Data(table), m_input.HostileInt(0, 2));
  }

  void Measure() {
    // One byte for each display pixel, so a write beyond the display is caught at once.
    std::vector<uint8_t> out(m_display.size());
    QEF_CalSLXMeasurImg(Handle(), Data(out), m_input.HostileInt(0, 3), Limit(), Limit());
  }

  void PrepareVideo() {
    // The tracks and counts die when this returns, and DrawVideo() passes none of its own. A
    // process that kept these pointers would make the sanitizer report the later draw.
    Video video = AnyVideo();
    QEF_PreSLXVideo(Handle(), m_input.RarelyNull(&video.params), Data(video.tracks),
                    video.frameCount, Data(video.counts), Limit(), Limit());
  }

  void DrawVideo() {
    auto table = Table(256);
    QEF_DrawSLXVideo(Handle(), m_input.HostileInt(0, 3), Data(table), m_input.HostileInt(0, 2));
  }

  void RenderVideo() {
    Video video = AnyVideo();
    auto table = Table(256);
    // Room for one display per frame: 32 x 32 pixels and 5 frames need 5,120 elements. A frame
    // count below 1 leaves no room at all.
    std::vector<uint32_t> out(m_display.size() * video.counts.size());
    QEF_CalSLXVideo(Handle(), Data(out), m_input.RarelyNull(&video.params), Data(video.tracks),
                    video.frameCount, Data(video.counts), Data(table), m_input.HostileInt(0, 2));
  }

 private:
  struct Video {
    SLXVideoParams params;
    int frameCount;
    std::vector<int32_t> counts{};
    std::vector<SLXTrackPoint> tracks{};
  };

  // Builds a video whose counts and tracks agree in size, with the points of all frames in one
  // array. The frame count itself may be 0 or negative.
  Video AnyVideo() {
    Video video{{m_input.HostileReal(0, 4), m_input.HostileReal(0, 3), m_input.HostileReal(0, 4)},
                m_input.Extent(5)};
    video.counts.resize(std::max(video.frameCount, 0));
    int pointCount = 0;
    for (int32_t& count : video.counts) {
      count = m_input.Extent(3);
      // A negative count adds no points, though it stays in the list: counts of 2, -1 and 3 come
      // with 5 points.
      pointCount += std::max(count, 0);
    }
    video.tracks.resize(pointCount);
    const auto any = [&](double lowest, double highest) {
      return static_cast<float>(m_input.HostileReal(lowest, highest));
    };
    for (SLXTrackPoint& point : video.tracks) point = {any(0, 20), any(0, 20), any(-1, 1)};
    return video;
  }

  static std::vector<double> Shifted(std::vector<double> plane, double offset) {
    for (double& value : plane) value += offset;
    return plane;
  }

  // Its first colour is the one that the draw modes treat apart.
  static std::vector<uint32_t> Table(int size) {
    std::vector<uint32_t> table(size);
    // The entries count up from 0xFF000000, so they all differ and entry 5 is 0xFF000005.
    std::iota(table.begin(), table.end(), 0xFF000000);
    return table;
  }

  template <typename T>
  T* Data(std::vector<T>& buffer) {
    return m_input.RarelyNull(buffer.data());
  }
  double* Limit() { return m_input.RarelyNull(&m_limit); }
  QEF_SLXProcess* Handle() { return m_input.RarelyNull(m_process.get()); }

  Input& m_input;
  host::Presets m_presets;
  // Must stay below m_input and m_presets, because members are initialised in the order of their
  // declaration and this one uses both. Naming Tovrand lets m_presets convert to that pointer,
  // which deduction would not do.
  host::Owned<QEF_SLXProcess> m_process{
      QEF_CreateSLXProcess(m_input.RarelyNull<Tovrand>(m_presets)), QEF_SLXMain_Release};
  std::vector<double> m_density, m_signed, m_speed, m_direction;
  std::vector<uint8_t> m_mask;
  std::vector<uint32_t> m_display;
  SLXImgDrawParams m_draw{};
  double m_limit = 0;
};

void Imaging(Input& input) {
  Host host(input);
  // Mostly the right order first, so that the calls after it find something to work on.
  for (const auto call : {&Host::SetPresets, &Host::SetPlanes, &Host::SetDisplay, &Host::SetTrace,
                          &Host::ComputeMap}) {
    // A skipped step leaves the later ones to cope without it: with no SetDisplay(), the trace
    // mostly asks for a 0 x 0 mask.
    if (!input.Rarely()) (host.*call)();
  }
  while (input.AnotherCall()) {
    const auto call =
        input.OneOf({&Host::ComputeMap, &Host::DrawMap, &Host::Measure, &Host::PrepareVideo,
                     &Host::DrawVideo, &Host::RenderVideo, &Host::SetTrace, &Host::SetParam,
                     &Host::SetDisplay, &Host::SetPlanes, &Host::SetPresets});
    (host.*call)();
  }
}

// Constructing this constant registers the driver, so nothing else has to name Imaging.
const Driver kDriver("imaging", Imaging);

}  // namespace
}  // namespace qef::fuzz
