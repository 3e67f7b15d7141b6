// The wavelet speckle filter. It smooths the approximation image of every wavelet level with an
// edge-preserving diffusion, sharpens along edges, and adds a little of the original texture back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <opencv2/core.hpp>

#include "speckle/wavelet/diffusion.h"
#include "speckle/wavelet/parameters.h"
#include "speckle/wavelet/stretch.h"
#include "tovrand/tovrand.h"

namespace qef {

// Two images of one size, which may share their pixels.
struct SpeckleFrame {
  cv::Mat1b src;
  cv::Mat1b dst;
};

class CKSpeckleDenoiseFilterIF {
 public:
  virtual ~CKSpeckleDenoiseFilterIF() = default;

  // Whether the setting and the preset ask for the stretch, which otherwise does nothing.
  virtual bool Stretches() const = 0;

  // Stretches `dst` in place so that its histogram matches that of the unfiltered `src`.
  virtual void GrayscaleStretch(const SpeckleFrame& frame) = 0;

  // Filters and stretches a whole frame. False, with nothing written, for an empty frame; a frame
  // that CheckFrame refuses with the presets in force is refused, and one that there is no memory
  // for throws.
  virtual bool FilterFrame(const SpeckleFrame& frame) = 0;

  // Filters a strip whose centre begins at `startColumn` of its frame, without the floating-point
  // steps and the stretch. `sideOutput` receives the strip after hole filling and band removal.
  // Fails as FilterFrame does, and returns false once `cancel`, which may be null, points to true.
  virtual bool FilterBlock(const SpeckleFrame& frame, cv::Mat1b sideOutput, int startColumn,
                           const bool* cancel) = 0;

  // A refused preset leaves the last one in force.
  virtual void SetPreset(const std::string& preset) = 0;

  // The presets in force with `preset` loaded over them, refused as SetPreset refuses them; nothing
  // of the filter changes, so that a call can check its frame against them first.
  virtual KSpeckleParameters ReadPreset(const std::string& preset) const = 0;

  // Puts presets that ReadPreset gave in force.
  virtual void UsePreset(KSpeckleParameters params) = 0;

  virtual const KSpeckleParameters& Parameters() const = 0;

  // Knows "TDKSharpen", an index into the preset's EdgeEnhanceXiShu, and ignores other names.
  virtual void SetParameter(const std::string& name, int value) = 0;
};

class CKSpeckleDenoiseFilterImpl final : public CKSpeckleDenoiseFilterIF {
 public:
  // Bounds on a call's work, about 2 s on one core with the costliest presets. A frame filtered
  // whole may have planes of up to 2048 x 2048 pixels; its blurs and edge branch cost a padded
  // pixel up to about 280 ns. The strips of one frame, which take neither, may have four times as
  // many with their overlaps. The diffusion's iterations may take about 0.6 s, as DiffusionWork
  // counts it: with everything else at its costliest, a whole frame of 1 x 131,072 takes about
  // 1.3 s besides.
  static constexpr std::int64_t kLargestPlanes = std::int64_t{1} << 22;       // pixels
  static constexpr std::int64_t kLargestStripPlanes = std::int64_t{1} << 24;  // pixels
  static constexpr std::int64_t kMostDiffusionWork = 6'000'000'000;           // tenths of a ns

  explicit CKSpeckleDenoiseFilterImpl(const Tovrand* source);

  bool Stretches() const override;
  void GrayscaleStretch(const SpeckleFrame& frame) override;
  bool FilterFrame(const SpeckleFrame& frame) override;
  bool FilterBlock(const SpeckleFrame& frame, cv::Mat1b sideOutput, int startColumn,
                   const bool* cancel) override;
  void SetPreset(const std::string& preset) override;
  void SetParameter(const std::string& name, int value) override;
  KSpeckleParameters ReadPreset(const std::string& preset) const override;
  void UsePreset(KSpeckleParameters params) override;
  const KSpeckleParameters& Parameters() const override { return m_params; }

  // Refuses what a whole frame of `size` cannot take with `params`: planes past the limit, presets
  // that would diffuse too long, and the reals that only whole frames use.
  static void CheckFrame(const KSpeckleParameters& params, cv::Size size);

  // The time that the diffusion's iterations with `params` take on planes of `padded` pixels, in
  // tenths of a nanosecond on one core, fitted to measurements on planes of every shape that a
  // frame may have: on each level that diffuses, its iterations times the cost of its plane, w x h
  // pixels. On level 0 a pixel costs 4 and a row 1,000, for its last columns are diffused by table;
  // on the coarser levels a pixel costs 32 and a row 400. In rows of more than 16,384 pixels, which
  // leave the cache, a pixel costs 11 on level 0 and 40 on the others.
  static std::int64_t DiffusionWork(const KSpeckleParameters& params, cv::Size padded);

  // Refuses presets whose diffusion iterations would take too long over planes of the `padded`
  // sizes together; `planes` says in the report what they are.
  static void CheckDiffusionWork(const KSpeckleParameters& params,
                                 const std::vector<cv::Size>& padded, std::string_view planes);

  // The size of the planes for a frame, or for a strip of `frame`, padded so that every level
  // halves evenly. Refuses a size whose planes would have more than kLargestPlanes pixels.
  static cv::Size PaddedSize(cv::Size size, cv::Size frame);

  // Holds the buffers for frames of `size`, which the frame calls otherwise make themselves.
  // Refuses as PaddedSize does, and throws without memory, keeping none of it.
  void Reserve(cv::Size size);
  void ReleaseBuffers();

 private:
  struct LevelTable {
    std::optional<wavelet::Influence> builtFor;
    wavelet::InfluenceTable entries{};
  };

  // The last search for a black level. It stands while the scene is steady, to avoid flicker.
  struct BlackLevelSearch {
    int cutOff = 0;
    wavelet::CoarseHistogram reference{};
    int blackLevel = 0;
  };

  void RunBlockPipeline(const cv::Mat1b& src, int startColumn, const bool* cancel);
  void KeepDetail();
  void SmoothLevel(int level, bool maySharpen, const bool* cancel);
  bool DiffuseLevel(int level, int iteration);
  const wavelet::InfluenceTable& TableOf(int level);
  void DecomposeFrame();
  void ReconstructFrame();
  cv::Mat1s Approximation(int level) const;

  TovrandResReference m_res;
  bool m_enableGrayscaleStretch;
  KSpeckleParameters m_params;
  float m_sharpenCoeff = 0;
  std::array<LevelTable, KSpeckleParameters::kMaxLevels> m_diffusionTables;
  BlackLevelSearch m_lastSearch;

  cv::Mat1b m_bandOutput;  // the input after hole filling and band removal
  cv::Mat1s m_coeffPlane;  // padded, so that every level halves evenly
  cv::Mat1s m_scratchPlane;
  cv::Mat1s m_edgePlane;  // the detail that is added back at the end
  cv::Mat1s m_diffusionRows;
  wavelet::SharpeningBuffers m_sharpeningRows;
  wavelet::WaveletWorkPlanes m_workPlanes;
};

}  // namespace qef
