/*
 * Runs the speckle filter on whole frames and on strips. Both fill holes and remove bands in
 * m_bandOutput, convert that to fixed point in m_coeffPlane, set detail aside in m_edgePlane, then
 * smooth and transform level by level and invert the levels in reverse. A whole frame adds
 * pre-smoothing, an edge branch and the grey stretch, while a strip can be cancelled between
 * steps. The planes, diffusion tables and last black level are members kept between calls, so one
 * object cannot run two calls at once.
 */
#include "speckle/wavelet/denoisefilter.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "common/checks.h"
#include "common/saturate.h"
#include "kcl/log.h"
#include "kcl/resourcemgr.h"
#include "speckle/wavelet/fixedpoint.h"
#include "speckle/wavelet/lifting.h"

namespace qef {

using namespace wavelet;

namespace {

constexpr float kDetailNoiseFloor = 4;  // greys; gentler smoothing loses no detail worth keeping
constexpr double kSmallestSharpening = 0.1;

// Thrown by CheckPoint to leave the nested steps of a strip at once; FilterBlock catches it and
// returns false.
struct Cancelled {};

// The numbers tell a reader of the log how far a cancelled strip had come.
void CheckPoint(int number, const bool* cancel) {
  if (cancel == nullptr || !*cancel) return;
  LogInfo("Cat_10", "Cancel %d", number);
  throw Cancelled{};
}

std::int64_t Padded(std::int64_t length) {
  constexpr int kMultiple = 1 << KSpeckleParameters::kMaxLevels;
  // Rounds up, so with a multiple of 32 a length of 100 becomes 131 / 32 * 32 = 128. The 64-bit
  // type keeps the addition from overflowing near the largest int.
  return (length + kMultiple - 1) / kMultiple * kMultiple;
}

// A suppression strength of NaN turns that suppression off; an infinite one is refused, and so is a
// finite one whose suppression would overflow float, which would lower every edge to black (or,
// negative, raise it to white).
void CheckStrength(std::string_view name, float strength, std::string_view kneeName, float knee) {
  if (std::isinf(strength)) Refuse(name, " is ", strength, "; it must be finite, or nan for none");
  const double largest = LargestStrength(knee);
  // A NaN strength compares false and so passes.
  if (std::abs(strength) > largest) {
    Refuse(name, " is ", strength, "; with ", kneeName, " at ", knee, " it may be at most ",
           largest, " in magnitude, beyond which the suppression overflows float");
  }
}

// Only a whole frame pre-smooths and takes the edge branch, so only it refuses their reals that are
// not finite numbers. Every finite sigma blurs in bounded time.
void CheckWholeFrameRules(const KSpeckleParameters& params) {
  const PresmoothingRules& presmoothing = params.presmoothing;
  Finite("SmoothGauss", presmoothing.SmoothGauss);
  Finite("NoiseGauss", presmoothing.NoiseGauss);
  Finite("NoiseAmp", presmoothing.NoiseAmp);
  Finite("NoiseDogWeight", presmoothing.NoiseDogWeight);
  const KSpeckleParameters::EdgeBranch& edges = params.edges;
  for (int level = 0; level < params.DwtLevels; ++level) {
    CheckStrength("EdgeWltK[" + std::to_string(level) + "]", edges.EdgeWltK[level], "EdgeWltGradK",
                  Finite("EdgeWltGradK", edges.EdgeWltGradK));
  }
  // Repeated outside the loop because with no wavelet levels the loop never checks it.
  Finite("EdgeWltGradK", edges.EdgeWltGradK);
  CheckStrength("EDGE_K", edges.EDGE_K, "EDGE_GradK", Finite("EDGE_GradK", edges.EDGE_GradK));
  Finite("InvDiffuPowerOfGrad", edges.InvDiffuPowerOfGrad);
  Finite("InvDiffuEnhance", edges.InvDiffuEnhance);
  // The limit below concerns the strengths only as inverse diffusion uses them; without it they
  // are gains for sharpening.
  if (!edges.DiffusesInversely()) return;
  for (int level = 0; level < params.DwtLevels; ++level) {
    const float strength = params.sharpening.BianYuanZqXiShu[level];
    if (std::abs(strength) > kLargestInverseStrength) {
      Refuse("BianYuanZqXiShu[", level, "] is ", strength, "; the inverse diffusion takes at most ",
             kLargestInverseStrength, " in magnitude, beyond which it overflows float");
    }
  }
}

}  // namespace

CKSpeckleDenoiseFilterImpl::CKSpeckleDenoiseFilterImpl(const Tovrand* source)
    : m_res(source),
      m_enableGrayscaleStretch(
          ResourceMgr::GetValue("K2SFilter", "EnableGrayscaleStretch", false)) {}

void CKSpeckleDenoiseFilterImpl::SetPreset(const std::string& preset) {
  // ReadPreset does everything that can refuse before UsePreset changes the filter.
  UsePreset(ReadPreset(preset));
}

KSpeckleParameters CKSpeckleDenoiseFilterImpl::ReadPreset(const std::string& preset) const {
  KSpeckleParameters params = m_params;
  params.Load(m_res, preset);
  // The cut-off matters only to the stretch, so its limit applies only if the setting turns that
  // on.
  if (m_enableGrayscaleStretch) AtMost("GrayCutOffValue", params.GrayCutOffValue, kMaxCutOff);
  return params;
}

void CKSpeckleDenoiseFilterImpl::UsePreset(KSpeckleParameters params) {
  m_params = std::move(params);
}

// An index out of range on either side becomes the last one: with four gains, both -1 and 7 select
// gain 3. The gain itself is copied, so it outlasts a change of preset until the next call.
void CKSpeckleDenoiseFilterImpl::SetParameter(const std::string& name, int value) {
  if (name != "TDKSharpen") return;
  const std::vector<float>& gains = m_params.sharpening.EdgeEnhanceXiShu;
  const int last = static_cast<int>(gains.size()) - 1;
  if (value < 0 || value > last) {
    LogError("CKSpeckleDenoiseFilter",
             "TDKSharpen index out of EdgeEnhanceXiShu definition, changed from %d to %d.", value,
             last);
    value = last;
  }
  m_sharpenCoeff = gains[value];
}

// Both outputs are written only after the pipeline has finished, so a cancelled strip leaves them
// as they were. `sideOutput` must already have the strip's size, since copyTo would otherwise
// allocate pixels that only this local header refers to.
bool CKSpeckleDenoiseFilterImpl::FilterBlock(const SpeckleFrame& frame, cv::Mat1b sideOutput,
                                             int startColumn, const bool* cancel) {
  if (frame.src.empty()) return false;
  Reserve(frame.src.size());
  try {
    RunBlockPipeline(frame.src, startColumn, cancel);
  } catch (const Cancelled&) {
    return false;
  }
  ToGrey(m_coeffPlane, m_edgePlane, frame.dst);
  m_bandOutput.copyTo(sideOutput);
  return true;
}

void CKSpeckleDenoiseFilterImpl::RunBlockPipeline(const cv::Mat1b& src, int startColumn,
                                                  const bool* cancel) {
  FillHoles(src, m_params.holes, m_bandOutput);
  CheckPoint(1, cancel);
  RemoveBands(m_bandOutput, m_params.bands, startColumn);
  CheckPoint(2, cancel);
  ToFixedPoint(m_bandOutput, m_coeffPlane);
  // Has to come before the levels, which smooth m_coeffPlane in place and would take the texture
  // with them.
  KeepDetail();
  CheckPoint(3, cancel);
  for (int level = 0; level < m_params.DwtLevels; ++level) {
    SmoothLevel(level, /*maySharpen=*/true, cancel);
    ForwardTransform(Approximation(level), m_scratchPlane);
    CheckPoint(8, cancel);
  }
  // Coarsest level first: the image of each level lies within the finer one's area and must be
  // restored before that one can be.
  for (int level = m_params.DwtLevels - 1; level >= 0; --level) {
    CheckPoint(9, cancel);
    InverseTransform(Approximation(level), m_scratchPlane);
  }
  CheckPoint(10, cancel);
}

// The order matters at both ends. The checks come before Reserve, so a refused frame allocates
// nothing, and the stretch comes last, as it works on the finished greys in `dst`.
bool CKSpeckleDenoiseFilterImpl::FilterFrame(const SpeckleFrame& frame) {
  if (frame.src.empty()) return false;
  CheckFrame(m_params, frame.src.size());
  Reserve(frame.src.size());
  const KSpeckleParameters::EdgeBranch& edges = m_params.edges;

  FillHoles(frame.src, m_params.holes, m_bandOutput);
  RemoveBands(m_bandOutput, m_params.bands, std::nullopt);
  ToFixedPoint(m_bandOutput, m_coeffPlane);
  Presmooth(m_coeffPlane, m_params.presmoothing, m_params.BianYuanTiQuYuZhi, m_edgePlane,
            m_workPlanes);
  // If pre-smoothing makes the detail, KeepDetail would overwrite it in m_edgePlane.
  if (!m_params.presmoothing.MakesDetail()) KeepDetail();
  DecomposeFrame();
  ReconstructFrame();
  SuppressGradients(m_coeffPlane, {edges.EDGE_K, edges.EDGE_GradK, edges.EDGE_SMOOTH > 0},
                    m_workPlanes);
  ToGrey(m_coeffPlane, m_edgePlane, frame.dst);
  // Takes m_bandOutput as the reference and not `frame.src`, which may share its pixels with `dst`
  // and would then be overwritten by now.
  GrayscaleStretch({m_bandOutput, frame.dst});
  return true;
}

// Each round suppresses gradients in the half-size image it has just made, which is what the next
// round smooths. With inverse diffusion on, nothing is sharpened here, because ReconstructFrame
// applies the same strengths on the way back.
void CKSpeckleDenoiseFilterImpl::DecomposeFrame() {
  const KSpeckleParameters::EdgeBranch& edges = m_params.edges;
  for (int level = 0; level < m_params.DwtLevels; ++level) {
    SmoothLevel(level, /*maySharpen=*/!edges.DiffusesInversely(), nullptr);
    ForwardTransform(Approximation(level), m_scratchPlane);
    SuppressGradients(Approximation(level + 1),
                      {edges.EdgeWltK[level], edges.EdgeWltGradK, edges.EdgeWltSmoothK > 0},
                      m_workPlanes);
  }
}

void CKSpeckleDenoiseFilterImpl::ReconstructFrame() {
  const KSpeckleParameters::EdgeBranch& edges = m_params.edges;
  for (int level = m_params.DwtLevels - 1; level >= 0; --level) {
    if (edges.DiffusesInversely()) {
      // Works on the coarser image before the inverse transform reads it. Only the last step, on
      // the half-size image, uses the configured reach; the coarser ones use 1.
      DiffuseInversely(Approximation(level + 1),
                       {.strength = m_params.sharpening.BianYuanZqXiShu[level],
                        .power = edges.InvDiffuPowerOfGrad,
                        .reach = level == 0 ? edges.InvDiffuDist : 1},
                       m_workPlanes);
    }
    InverseTransform(Approximation(level), m_scratchPlane);
  }
}

bool CKSpeckleDenoiseFilterImpl::Stretches() const {
  return m_enableGrayscaleStretch && m_params.GrayCutOffValue > 0;
}

void CKSpeckleDenoiseFilterImpl::GrayscaleStretch(const SpeckleFrame& frame) {
  if (!Stretches()) return;
  const int cutOff = m_params.GrayCutOffValue;
  const CoarseHistogram reference = SampleHistogram(frame.src);
  // The first call searches in any case, since the stored cut-off starts at 0 and Stretches lets
  // only positive ones through. The comparison is with the frame of the last search, not with the
  // previous frame, so a slow drift adds up until it triggers a new search.
  if (cutOff != m_lastSearch.cutOff || DiffersNoticeably(reference, m_lastSearch.reference)) {
    m_lastSearch = {cutOff, reference, FindBlackLevel(frame.dst, reference, cutOff)};
  }
  Stretch(frame.dst, m_lastSearch.blackLevel, cutOff);
}

void CKSpeckleDenoiseFilterImpl::CheckFrame(const KSpeckleParameters& params, cv::Size size) {
  CheckWholeFrameRules(params);
  const cv::Size padded = PaddedSize(size, size);
  CheckDiffusionWork(
      params, {padded},
      "planes of " + std::to_string(padded.width) + " x " + std::to_string(padded.height));
}

// For example, three iterations on level 0 of a 1024 x 1024 plane count 3 * (4 * 1024 + 1000) *
// 1024 = 15,654,912, or about 1.6 ms. The row term makes narrow, tall planes dearer per pixel than
// wide ones.
std::int64_t CKSpeckleDenoiseFilterImpl::DiffusionWork(const KSpeckleParameters& params,
                                                       cv::Size padded) {
  struct PlaneCost {
    std::int64_t pixel;
    std::int64_t row;
  };
  constexpr int kLongRow = 16384;  // pixels; a longer row leaves the cache
  constexpr PlaneCost kFinest{4, 1000};
  constexpr PlaneCost kFinestLongRows{11, 1000};
  constexpr PlaneCost kCoarser{32, 400};
  constexpr PlaneCost kCoarserLongRows{40, 400};
  std::int64_t work = 0;
  for (int level = 0; level < params.DwtLevels; ++level) {
    if (!params.diffusion.Diffuses(level)) continue;
    const std::int64_t width = padded.width >> level;
    const std::int64_t height = padded.height >> level;
    const bool longRows = width > kLongRow;
    const PlaneCost cost = level == 0 ? (longRows ? kFinestLongRows : kFinest)
                                      : (longRows ? kCoarserLongRows : kCoarser);
    work += params.diffusion.WtDieDaiCiShu[level] * (cost.pixel * width + cost.row) * height;
  }
  return work;
}

void CKSpeckleDenoiseFilterImpl::CheckDiffusionWork(const KSpeckleParameters& params,
                                                    const std::vector<cv::Size>& padded,
                                                    std::string_view planes) {
  std::int64_t work = 0;
  // The sizes are added up, so the strips of one frame share a single allowance.
  for (const cv::Size size : padded) work += DiffusionWork(params, size);
  if (work <= kMostDiffusionWork) return;
  std::string iterations;
  for (int level = 0; level < params.DwtLevels; ++level) {
    // A level that does not diffuse is reported as 0, whatever its preset count, to match what
    // DiffusionWork counted.
    const int count = params.diffusion.Diffuses(level) ? params.diffusion.WtDieDaiCiShu[level] : 0;
    if (level > 0) iterations += ',';
    iterations += std::to_string(count);
  }
  Refuse("WtDieDaiCiShu gives ", iterations, " iterations on the levels that diffuse, which on ",
         planes, " take ", work, " tenths of a nanosecond, of which a frame may take at most ",
         kMostDiffusionWork);
}

// 1000 x 700 becomes 1024 x 704 and passes. 2049 x 2048 becomes 2080 x 2048 = 4,259,840 pixels,
// above the limit of 4,194,304, and is refused although only one column was added. `frame` serves
// only the wording of the report.
cv::Size CKSpeckleDenoiseFilterImpl::PaddedSize(cv::Size size, cv::Size frame) {
  const std::int64_t width = Padded(size.width);
  const std::int64_t height = Padded(size.height);
  if (width * height > kLargestPlanes) {
    Refuse("the frame of ", frame.width, " x ", frame.height, " pixels needs planes of ", width,
           " x ", height, size == frame ? "" : " for a strip",
           ", its size padded to multiples of 32, which may have at most ", kLargestPlanes,
           " pixels");
  }
  return {static_cast<int>(width), static_cast<int>(height)};
}

void CKSpeckleDenoiseFilterImpl::Reserve(cv::Size size) {
  const cv::Size padded = PaddedSize(size, size);
  try {
    // Matrices that already have the right size are kept by create, so a steady frame size
    // allocates nothing here. They also keep their old contents, so each step has to write what
    // later steps read.
    m_bandOutput.create(size);
    for (cv::Mat1s* plane : {&m_coeffPlane, &m_scratchPlane, &m_edgePlane}) plane->create(padded);
    m_workPlanes.Reserve(padded);
  } catch (...) {
    // Holds on to no part of a frame that did not fit, so that the next one has all the memory.
    ReleaseBuffers();
    throw;
  }
}

void CKSpeckleDenoiseFilterImpl::ReleaseBuffers() {
  m_bandOutput.release();
  for (cv::Mat1s* plane : {&m_coeffPlane, &m_scratchPlane, &m_edgePlane}) plane->release();
  m_workPlanes.Release();
}

void CKSpeckleDenoiseFilterImpl::KeepDetail() {
  if (m_params.diffusion.ZaoShengShuiPin1[0] > kDetailNoiseFloor) {
    // The threshold is cut to whole greys before scaling, so 2.7 acts as 2. The product is
    // saturated because it may exceed the range of Fixed.
    const int wholeGreys = TruncateTo<Fixed>(m_params.BianYuanTiQuYuZhi);
    ExtractDetail(m_coeffPlane, cv::saturate_cast<Fixed>(wholeGreys * kFixedPerGrey), m_edgePlane);
  } else {
    // ToGrey receives this plane in any case, and without the reset it would get the detail of an
    // earlier frame.
    m_edgePlane.setTo(0);
  }
}

// Alternates diffusion and sharpening on one level, in the order that DoSmoothIn sets. Sharpening
// happens in the first iteration only, so a level with no iterations is not sharpened either. On
// level 0 the gain from SetParameter is added: 0.06 in the preset and 0.05 from there reach the
// minimum together, though neither would alone.
void CKSpeckleDenoiseFilterImpl::SmoothLevel(int level, bool maySharpen, const bool* cancel) {
  const bool diffusesFirst = m_params.diffusion.DoSmoothIn;
  const float gain = m_params.sharpening.BianYuanZqXiShu[level] + (level == 0 ? m_sharpenCoeff : 0);
  for (int iteration = 0; iteration < m_params.diffusion.WtDieDaiCiShu[level]; ++iteration) {
    CheckPoint(4, cancel);
    if (diffusesFirst && DiffuseLevel(level, iteration)) CheckPoint(5, cancel);
    if (maySharpen && iteration == 0 && gain >= kSmallestSharpening) {
      Sharpen(Approximation(level), gain, m_params.sharpening.rules, m_sharpeningRows);
    }
    CheckPoint(6, cancel);
    if (!diffusesFirst) DiffuseLevel(level, iteration);
    CheckPoint(7, cancel);
  }
}

// Returns whether the level is noisy enough to be diffused.
bool CKSpeckleDenoiseFilterImpl::DiffuseLevel(int level, int iteration) {
  const KSpeckleParameters::Diffusion& diffusion = m_params.diffusion;
  const float noiseLevel = diffusion.ZaoShengShuiPin1[level];
  // Written as a negated comparison so that a NaN noise level also counts as too low.
  if (!(noiseLevel > KSpeckleParameters::Diffusion::kSmallestNoise)) return false;
  if (level == 0) {
    // The reduction does not compound: a level of 12 with a scale of 2 gives 12 in the first
    // iteration and 6 in every later one.
    const float noiseLeft = iteration == 0 ? noiseLevel : noiseLevel / diffusion.QuZaoShuiPinScale;
    DiffuseFinestLevel(m_coeffPlane, TableOf(level), noiseLeft, m_diffusionRows);
  } else {
    Diffuse(Approximation(level), TableOf(level), m_diffusionRows);
  }
  return true;
}

const InfluenceTable& CKSpeckleDenoiseFilterImpl::TableOf(int level) {
  const Influence influence = m_params.diffusion.InfluenceAt(level);
  LevelTable& table = m_diffusionTables[level];
  // An empty `builtFor` differs from any influence, so the first use builds the table. Later calls
  // rebuild it only when the preset changes this level's influence.
  if (table.builtFor != influence) {
    Tabulate(influence, table.entries);
    table.builtFor = influence;
  }
  return table.entries;
}

// The image of a level lies at the top left of the plane; level 0 is the whole plane.
cv::Mat1s CKSpeckleDenoiseFilterImpl::Approximation(int level) const {
  // The result is a header on the plane's own pixels, so writing to it changes m_coeffPlane. On a
  // plane of 1024 x 704, level 2 is the top left 256 x 176.
  return m_coeffPlane(cv::Rect(0, 0, m_coeffPlane.cols >> level, m_coeffPlane.rows >> level));
}

}  // namespace qef
