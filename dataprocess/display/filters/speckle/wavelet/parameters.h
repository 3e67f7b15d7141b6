#pragma once

#include <string>
#include <vector>

#include "speckle/wavelet/bandremoval.h"
#include "speckle/wavelet/diffusion.h"
#include "speckle/wavelet/edgebranch.h"
#include "speckle/wavelet/holefilling.h"
#include "speckle/wavelet/sharpening.h"
#include "tovrand/tovrand.h"

namespace qef {

// The wavelet filter's presets. Each field bears the name of its key, and starts with the value
// that holds until a preset is loaded: no smoothing. Lists have an entry for each level.
struct KSpeckleParameters {
  static constexpr int kMaxLevels = 5;

  struct Diffusion {
    static constexpr float kSmallestNoise = 1;  // greys; a quieter level is not diffused

    bool Diffuses(int level) const {
      return WtDieDaiCiShu[level] > 0 && ZaoShengShuiPin1[level] > kSmallestNoise;
    }
    wavelet::Influence InfluenceAt(int level) const;

    std::vector<float> ZaoShengShuiPin1{32, 14.4f, 6.48f, 2.916f, 1.3122f};  // noise level, greys
    std::vector<float> PinHuaQuanZhong1 = std::vector(kMaxLevels, 0.99f);    // weight
    std::vector<int> WtDieDaiCiShu = std::vector(kMaxLevels, 0);             // iterations
    std::string QuZaoFangShi1 = "GXYX";  // "GXTX" clips differences at every level
    bool DoSmoothIn = true;              // diffuse before sharpening, or else after
    float QuZaoShuiPinScale = 10;        // divides level 0's noise after the first iteration
  };

  struct Sharpening {
    std::vector<float> BianYuanZqXiShu = std::vector(kMaxLevels, 0.0f);  // gain
    std::vector<float> EdgeEnhanceXiShu = std::vector(6, 0.0f);  // level 0's extra gain, by index
    std::string EdgeEEFangshi = "FDC";  // "DC" halves the gains and the cut-off
    float EdgeQuanZhong = 2;            // has no effect
    wavelet::SharpeningRules rules;
  };

  // Whole frames only.
  struct EdgeBranch {
    bool DiffusesInversely() const { return InvDiffuEnhance >= 0.001; }

    std::vector<float> EdgeWltK = std::vector(kMaxLevels, 0.0f);  // suppression on each level
    float EdgeWltGradK = 20;
    int EdgeWltSmoothK = 2;
    float EDGE_K = 0;  // suppression on the result
    float EDGE_GradK = 10;
    int EDGE_SMOOTH = 2;
    float InvDiffuPowerOfGrad = 0.47f;
    float InvDiffuEnhance = 0;  // a switch, not a gain
    int InvDiffuDist = 2;
  };

  // Replaces every value, and refuses a preset that the filter cannot run. Load into a copy.
  void Load(const TovrandResReference& source, const std::string& preset);

  wavelet::HoleRules holes;
  wavelet::BandRules bands;
  wavelet::PresmoothingRules presmoothing;
  float BianYuanTiQuYuZhi = 3;  // the limit of the detail that is added back, greys
  int DwtLevels = 4;
  Diffusion diffusion;
  Sharpening sharpening;
  EdgeBranch edges;
  int GrayCutOffValue = 0;
};

}  // namespace qef
