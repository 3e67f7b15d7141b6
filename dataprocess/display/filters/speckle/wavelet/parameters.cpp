/*
 * Fills the filter's parameters from a named preset and refuses values that would break its
 * arithmetic or its indexing. Load reads group by group through one Reader, halves some values for
 * the "DC" method, and checks last, so the limits apply to the values that the filter will use.
 * The fields are already overwritten when a check refuses one. Within Check, list lengths come
 * before the loop over levels, because that loop indexes the lists.
 */
#include "speckle/wavelet/parameters.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "common/checks.h"
#include "common/presetreader.h"
#include "common/saturate.h"

namespace qef {
namespace {

constexpr char kGeneralSection[] = "KSpeckleFilter";
constexpr char kBandSection[] = "BandRemove";
constexpr int kMaxLevels = KSpeckleParameters::kMaxLevels;

// Bounds on a frame's time, far beyond any useful preset.
constexpr int kMaxIterations = 1000;

// Adds typed and list lookups to the preset lookup of its base. It keeps a reference to the
// source, so it must not outlive it; Load uses it only within its own call.
class Reader : public PresetReader {
 public:
  Reader(const TovrandResReference& source, const std::string& presetSection)
      : PresetReader(source, kGeneralSection, presetSection),
        m_source(source),
        m_presetSection(presetSection) {}

  // Reads in double and narrows afterwards, so that a number too large for float ends at the
  // widest float.
  float Real(const std::string& key, double builtIn) const {
    return SaturateToFloat(Value(key, builtIn));
  }

  // Goes straight to the band section, whatever the preset, so presets share these values.
  template <typename T>
  T Band(const std::string& key, T builtIn) const {
    return m_source.GetValue(kBandSection, key, builtIn);
  }

  // `count` sizes only the default list. Nothing here enforces the length of what the source
  // returns; the length checks follow in Check.
  template <typename T>
  std::vector<T> ListIn(const std::string& section, const std::string& key, int count,
                        T builtIn) const {
    std::vector<T> list;
    m_source.GetParameter(section, key, list, std::vector<T>(count, builtIn));
    return list;
  }

  // Looks in the preset's own section only. The default has an entry for each of the kMaxLevels
  // levels, even if fewer of them will run.
  template <typename T>
  std::vector<T> PerLevel(const std::string& key, T builtIn) const {
    return ListIn(m_presetSection, key, kMaxLevels, builtIn);
  }

 private:
  const TovrandResReference& m_source;
  std::string m_presetSection;
};

// Zone 2 gives "QuZaoQuanZhong2". Reading and checking both build the key here, so a refusal names
// the key that was read.
std::string ZoneWeightsKey(int zone) { return "QuZaoQuanZhong" + std::to_string(zone); }

// Only the first switch goes through the preset lookup; the other rules come from the band
// section.
void Read(const Reader& reader, wavelet::BandRules& bands) {
  bands.DoWtSoftQuZao = reader.Value("DoWtSoftQuZao", false);
  bands.WtBufferOffset = reader.Band("WtBufferOffset", 0);
  bands.ShenDuYuzhi = reader.ListIn(kBandSection, "ShenDuYuzhi", wavelet::kDepthZones, 0);
  bands.ShenDuQuanZhong =
      reader.ListIn(kBandSection, "ShenDuQuanZhong", wavelet::kDepthZones, 1.0f);
  for (int zone = 0; zone < wavelet::kDepthZones; ++zone) {
    bands.QuZaoQuanZhong[zone] =
        reader.ListIn(kBandSection, ZoneWeightsKey(zone), wavelet::kBandRows, 1.0f);
  }
  bands.DoMaxJiShuWtSoftQuZao = reader.Band("DoMaxJiShuWtSoftQuZao", false);
  bands.ZDoMaxJiShuWtSoftQuZao = reader.Band("ZDoMaxJiShuWtSoftQuZao", false);
  bands.QuZaoDieDaiCiShu = reader.Band("QuZaoDieDaiCiShu", 0);
  // The built-in is a double, so Band reads a double, which is then saturated; 1.0f would make it
  // read a float.
  bands.QuZaoZuiDaQuanZhong = SaturateToFloat(reader.Band("QuZaoZuiDaQuanZhong", 1.0));
}

void Read(const Reader& reader, KSpeckleParameters::Diffusion& diffusion) {
  // These defaults differ from the field initialisers. A noise level of 0 is below kSmallestNoise,
  // so Diffuses is false for a level left at the default, whatever its iterations.
  diffusion.ZaoShengShuiPin1 = reader.PerLevel("ZaoShengShuiPin1", 0.0f);
  diffusion.PinHuaQuanZhong1 = reader.PerLevel("PinHuaQuanZhong1", 0.9f);
  diffusion.WtDieDaiCiShu = reader.PerLevel("WtDieDaiCiShu", 1);
  diffusion.QuZaoFangShi1 = reader.Qualified("QuZaoFangShi1", diffusion.QuZaoFangShi1);
  diffusion.DoSmoothIn = reader.Value("DoSmoothIn", true);
  diffusion.QuZaoShuiPinScale = reader.Real("QuZaoShuiPinScale", 10.0);
}

void Read(const Reader& reader, KSpeckleParameters::Sharpening& sharpening) {
  // Read from the general section, so the extra gains do not vary with the preset, while the gains
  // by level on the next line do.
  sharpening.EdgeEnhanceXiShu = reader.ListIn(kGeneralSection, "EdgeEnhanceXiShu", 6, 0.0f);
  sharpening.BianYuanZqXiShu = reader.PerLevel("BianYuanZqXiShu", 0.0f);
  sharpening.rules.EdgeYuzhi = SaturateToFloat(reader.Qualified("EdgeYuzhi", 1.0));
  sharpening.rules.EdgeGuaiDian = reader.Value("EdgeGuaiDian", 255);
  sharpening.EdgeEEFangshi = reader.Qualified("EdgeEEFangshi", sharpening.EdgeEEFangshi);
  sharpening.rules.DoSameEnhance = reader.Value("DoSameEnhance", false);
  sharpening.rules.EdgeTiQuYuzhi = reader.Value("EdgeTiQuYuzhi", 20);
  sharpening.EdgeQuanZhong = reader.Real("EdgeQuanZhong", 1.41421);
}

void Read(const Reader& reader, wavelet::PresmoothingRules& presmoothing) {
  // A sigma beyond the range of float blurs as the widest float: the blur is the same to float
  // precision.
  presmoothing.SmoothGauss = SaturateToFloat(reader.WholeThenReal("SmoothGauss", 0));
  presmoothing.NoiseGauss = SaturateToFloat(reader.WholeThenReal("NoiseGauss", 0));
  presmoothing.NoiseAmp = reader.Real("NoiseAmp", 1.0);
  presmoothing.NoiseDogWeight = reader.Real("NoiseDogWeight", 0.0);
}

void Read(const Reader& reader, KSpeckleParameters::EdgeBranch& edges) {
  edges.EDGE_K = SaturateToFloat(reader.WholeThenReal("EDGE_K", 0));
  edges.EDGE_GradK = reader.Real("EDGE_GradK", 10.0);
  edges.EDGE_SMOOTH = reader.Value("EDGE_SMOOTH", 2);
  edges.EdgeWltK = reader.PerLevel("EdgeWltK", 0.0f);
  edges.EdgeWltGradK = reader.Real("EdgeWltGradK", 10.0);
  edges.EdgeWltSmoothK = reader.Value("EdgeWltSmoothK", 2);
  edges.InvDiffuPowerOfGrad = reader.Real("InvDiffuPowerOfGrad", 0.47);
  // At the default of 0 DiffusesInversely is false. From 0.001 on it is true, and Check then also
  // demands an InvDiffuDist of at least 0.
  edges.InvDiffuEnhance = reader.Real("InvDiffuEnhance", 0.0);
  edges.InvDiffuDist = reader.Value("InvDiffuDist", 2);
}

// Surplus entries are accepted, and a need of 0 accepts an empty list.
template <typename T>
void CheckLength(const std::string& key, const std::vector<T>& list, int needed) {
  if (std::ssize(list) < needed) {
    Refuse(key, " has ", list.size(), " entries; it must have at least ", needed);
  }
}

// Rules that are off may have lists of any length. When they are on, DoMaxJiShuWtSoftQuZao decides
// which weights must be complete: a list of kBandRows for each zone, or else the single list with
// one weight for each zone.
void Check(const wavelet::BandRules& bands) {
  if (!bands.IsOn()) return;
  CheckLength("ShenDuYuzhi", bands.ShenDuYuzhi, wavelet::kDepthZones);
  if (!bands.DoMaxJiShuWtSoftQuZao) {
    return CheckLength("ShenDuQuanZhong", bands.ShenDuQuanZhong, wavelet::kDepthZones);
  }
  for (int zone = 0; zone < wavelet::kDepthZones; ++zone) {
    CheckLength(ZoneWeightsKey(zone), bands.QuZaoQuanZhong[zone], wavelet::kBandRows);
  }
}

// Every frame may use these, whether filtered whole or in strips; a whole frame checks the reals
// that only it uses.
void CheckFinite(const KSpeckleParameters& params) {
  const wavelet::BandRules& bands = params.bands;
  Finite("QuZaoZuiDaQuanZhong", bands.QuZaoZuiDaQuanZhong);
  FiniteEntries("ShenDuQuanZhong", bands.ShenDuQuanZhong);
  for (int zone = 0; zone < wavelet::kDepthZones; ++zone) {
    FiniteEntries(ZoneWeightsKey(zone), bands.QuZaoQuanZhong[zone]);
  }
  Finite("BianYuanTiQuYuZhi", params.BianYuanTiQuYuZhi);
  FiniteEntries("ZaoShengShuiPin1", params.diffusion.ZaoShengShuiPin1);
  FiniteEntries("PinHuaQuanZhong1", params.diffusion.PinHuaQuanZhong1);
  Finite("QuZaoShuiPinScale", params.diffusion.QuZaoShuiPinScale);
  FiniteEntries("EdgeEnhanceXiShu", params.sharpening.EdgeEnhanceXiShu);
  FiniteEntries("BianYuanZqXiShu", params.sharpening.BianYuanZqXiShu);
  Finite("EdgeYuzhi", params.sharpening.rules.EdgeYuzhi);
  Finite("EdgeQuanZhong", params.sharpening.EdgeQuanZhong);
}

// Finite values whose integer arithmetic would overflow: the diffusion sums eight influences in
// int32, and the sharpening takes its gain in sixteenths as an int. Only levels that run count.
void CheckIntegerRange(const KSpeckleParameters& params, int level) {
  const KSpeckleParameters::Diffusion& diffusion = params.diffusion;
  // Together with the caller's test of the iterations this is the condition of Diffuses. A level
  // at or below 1 grey is not diffused, so its weight needs no limit.
  if (diffusion.ZaoShengShuiPin1[level] > KSpeckleParameters::Diffusion::kSmallestNoise) {
    const wavelet::Influence influence = diffusion.InfluenceAt(level);
    const double largest = wavelet::LargestWeight(influence.form, influence.noiseLevel);
    if (std::abs(influence.weight) > largest) {
      Refuse("PinHuaQuanZhong1[", level, "] is ", influence.weight, "; with ZaoShengShuiPin1[",
             level, "] at ", influence.noiseLevel, " it may be at most ", largest,
             " in magnitude, beyond which the diffusion's sums overflow int32");
    }
  }
  const auto checkGain = [](float gain, const auto&... name) {
    // The limit is just under 134217728, so a gain of 134217728 is refused, while the next smaller
    // float, 134217720, gives 2147483520 sixteenths, which still fits an int.
    if (gain > wavelet::kLargestGain) {
      Refuse(name..., " is ", gain, "; a sharpening gain may be at most ", wavelet::kLargestGain);
    }
  };
  const float levelGain = params.sharpening.BianYuanZqXiShu[level];
  // Higher levels use their own gain alone. Level 0 adds one of the extra gains, so every possible
  // sum is checked: a gain of 2 with extras of 0 and 0.5 is tested as 2 and 2.5.
  if (level > 0) return checkGain(levelGain, "BianYuanZqXiShu[", level, "]");
  const std::vector<float>& extraGains = params.sharpening.EdgeEnhanceXiShu;
  for (std::size_t index = 0; index < extraGains.size(); ++index) {
    checkGain(levelGain + extraGains[index], "BianYuanZqXiShu[0] + EdgeEnhanceXiShu[", index, "]");
  }
}

void Check(const KSpeckleParameters& params) {
  CheckFinite(params);
  Check(params.bands);
  // Noise levels and weights need all kMaxLevels entries, the lists checked against DwtLevels only
  // as many as there are levels. With DwtLevels at 3, three iteration counts pass but three noise
  // levels are refused.
  CheckLength("ZaoShengShuiPin1", params.diffusion.ZaoShengShuiPin1, kMaxLevels);
  CheckLength("PinHuaQuanZhong1", params.diffusion.PinHuaQuanZhong1, kMaxLevels);
  CheckLength("WtDieDaiCiShu", params.diffusion.WtDieDaiCiShu, params.DwtLevels);
  CheckLength("BianYuanZqXiShu", params.sharpening.BianYuanZqXiShu, params.DwtLevels);
  CheckLength("EdgeEnhanceXiShu", params.sharpening.EdgeEnhanceXiShu, 1);
  CheckLength("EdgeWltK", params.edges.EdgeWltK, params.DwtLevels);
  for (int level = 0; level < params.DwtLevels; ++level) {
    AtMost("WtDieDaiCiShu", params.diffusion.WtDieDaiCiShu[level], kMaxIterations);
    if (params.diffusion.WtDieDaiCiShu[level] > 0) CheckIntegerRange(params, level);
  }
  if (params.edges.DiffusesInversely()) AtLeast("InvDiffuDist", params.edges.InvDiffuDist, 0);
}

}  // namespace

// Indexes both lists unchecked, which relies on Check having found kMaxLevels entries in each.
// With the initial values, level 0 clips at 32 greys and level 1 is Gaussian at 14.4.
wavelet::Influence KSpeckleParameters::Diffusion::InfluenceAt(int level) const {
  // "GXTX" clips at every level, any other method at the finest only.
  const bool clips = level == 0 || QuZaoFangShi1 == "GXTX";
  return {clips ? wavelet::Influence::Form::kClip : wavelet::Influence::Form::kGaussian,
          ZaoShengShuiPin1[level], PinHuaQuanZhong1[level]};
}

void KSpeckleParameters::Load(const TovrandResReference& source, const std::string& preset) {
  // A preset "A" is looked up in the section "KSpeckleFilter:A".
  const Reader reader(source, std::string(kGeneralSection) + ":" + preset);
  holes.BlackHoleYuZhi = reader.Value("BlackHoleYuZhi", 0);
  holes.DoBlackHoleRemove = reader.Value("DoBlackHoleRemove", true);
  Read(reader, bands);
  BianYuanTiQuYuZhi = SaturateToFloat(reader.Qualified("BianYuanTiQuYuZhi", 3.0));
  Read(reader, diffusion);
  GrayCutOffValue = reader.Qualified("GrayCutOffValue", 0);
  Read(reader, sharpening);
  // Clamped, not refused: 7 becomes 5 and -1 becomes 0. The loop over levels in Check relies on
  // this bound, and with 0 levels it does not run.
  DwtLevels = std::clamp(reader.Value("DwtLevels", 4), 0, +kMaxLevels);
  Read(reader, presmoothing);
  Read(reader, edges);

  // Level 0's extra gains are not halved. The cut-off is an integer and its half is truncated, so
  // 15 becomes 7 and 1 becomes 0.
  if (sharpening.EdgeEEFangshi == "DC") {
    for (float& gain : sharpening.BianYuanZqXiShu) gain /= 2;
    GrayCutOffValue /= 2;
  }
  Check(*this);
}

}  // namespace qef
