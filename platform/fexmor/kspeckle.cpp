/*
 * Reduces speckle in 8-bit frames by diffusion that slows at edges. FirstStripPass stores the
 * input, its speckle level, row weights and iteration count; SecondStripPass diffuses the stored
 * plane and uses up the count, so each second pass needs a first pass of its own. FinishFrame
 * sharpens the frame it is given and needs neither. Geometry and zoom take effect at the next
 * first pass.
 */
#include "fexmor/kspeckle.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fexmor/kspecklekernels.h"

namespace fex {
namespace {

using namespace kspeckle;

constexpr int kMaxOption = 16;
constexpr float kLowestSpeckleLevel = 0.5f;  // greys; keeps the flow defined in a flat frame

struct Parameters {
  int iterations = 12;
  float edgeThreshold = 0.3f;
  float texture = 0.1f;
  float sharpness = 0.3f;
};

// The distance between columns, in distances between rows, is first + perRow * y.
struct Aspect {
  RowWeights WeightsAt(int y) const {
    const double ratio = first + perRow * y;
    // Weights fall with the square of the distance, scaled so that the larger is 1: a ratio of 2
    // gives 0.25 across and 1 down. Diffuse needs weights of at most 1 to stay stable.
    const auto weaker = static_cast<float>(std::min(ratio * ratio, 1 / (ratio * ratio)));
    return ratio > 1 ? RowWeights{weaker, 1} : RowWeights{1, weaker};
  }

  double first = 1;
  double perRow = 0;
};

// A null pointer means that the pass cannot be cancelled.
bool IsSet(const bool* cancel) { return cancel != nullptr && *cancel; }

class SpeckleDiffusion final : public CKspeckle {
 public:
  explicit SpeckleDiffusion(const Tovrand* source) : m_presets(source) {}

  bool FilterFrame(const std::uint8_t* src, std::uint8_t* dst, int width, int height,
                   int option) override {
    return FirstStripPass(src, width, height, nullptr, option) && SecondStripPass(dst, nullptr) &&
           FinishFrame(dst, width, height);
  }

  bool SetGeometry(bool isSector, float rowSpacing, float columnSpacing, float startDepth,
                   float probeRadius) override {
    const double radius = isSector ? double{probeRadius} + startDepth : 1;
    // In a sector the column spacing is an angle, so the distance grows with depth. A radius of
    // 50, an angle of 0.01 and a row spacing of 0.1 give 5 at the first row and 0.01 more per row.
    const Aspect aspect{columnSpacing * radius / rowSpacing, isSector ? columnSpacing : 0};
    // NaN fails these comparisons too. A rejected geometry falls back to square pixels, not to the
    // previous setting.
    const bool isGrid =
        rowSpacing > 0 && columnSpacing > 0 && radius >= 0 && std::isfinite(aspect.first);
    m_aspect = isGrid ? aspect : Aspect{};
    return isGrid;
  }

  bool SetZoom(bool isZoomed, bool isRescanned) override {
    m_isMagnified = isZoomed && !isRescanned;
    return true;
  }

  bool FirstStripPass(const std::uint8_t* input, int rowLength, int rows, const bool* cancel,
                      int option) override {
    // Cleared before the checks, so that a failed first pass cannot leave an older count for the
    // second.
    m_pendingIterations.reset();
    if (input == nullptr || rowLength <= 0 || rows <= 0 || IsSet(cancel)) return false;
    m_input.Load(input, rowLength, rows);
    m_speckleLevel = MeasureSpeckle(m_input);
    m_weights.resize(rows);
    for (int y = 0; y < rows; ++y) m_weights[y] = m_aspect.WeightsAt(y);
    // With 12 iterations, an option of 4 and a magnified image, this is (12 + 4) * 2 = 32.
    m_pendingIterations =
        (m_parameters.iterations + std::clamp(option, 0, kMaxOption)) * (m_isMagnified ? 2 : 1);
    return true;
  }

  bool SecondStripPass(std::uint8_t* output, const bool* cancel) override {
    // The count is taken even if this call then fails or is cancelled, so a retry must start from
    // the first pass.
    const std::optional<int> iterations = std::exchange(m_pendingIterations, std::nullopt);
    if (!iterations || output == nullptr || IsSet(cancel)) return false;
    // Reads the level only now, so a value given to SetStripValue between the passes replaces the
    // measured one. At the default threshold a level of 10 gives an edge slope of 3 greys.
    const float edgeSlope =
        m_parameters.edgeThreshold * std::max(kLowestSpeckleLevel, m_speckleLevel);
    m_current = m_input;
    for (int i = 0; i < *iterations; ++i) {
      // Only the blend at the end writes to the output, so a cancelled pass leaves it untouched.
      if (IsSet(cancel)) return false;
      // The guide is blurred afresh from each iteration's result, so edges are judged on what
      // remains, not on the original speckle.
      Blur(m_current, m_blurred);
      Diffuse(m_current, m_blurred, edgeSlope, m_weights, m_next);
      std::swap(m_current, m_next);
    }
    Blend(m_current, m_input, m_parameters.texture, output);
    return true;
  }

  bool FinishFrame(std::uint8_t* frame, int width, int height) override {
    if (frame == nullptr || width <= 0 || height <= 0) return false;
    m_finished.Load(frame, width, height);
    Blur(m_finished, m_finishedBlurred);
    // The negative share pushes pixels away from their blurred value: grey 100 over a blurred 90
    // becomes 103 at a sharpness of 0.3.
    Blend(m_finished, m_finishedBlurred, -m_parameters.sharpness, frame);
    return true;
  }

  float GetStripValue() const override { return m_speckleLevel; }
  void SetStripValue(float speckleLevel) override { m_speckleLevel = speckleLevel; }

  bool LoadParameters(const char* preset, const char* name) override {
    const auto read = [&](const char* key, double builtIn, double lowest, double highest) {
      const double general = m_presets.GetValue(name, key, builtIn);
      // The entry for this preset wins over the general one, which wins over the built-in value.
      // `preset` is appended to a string and must not be null.
      const double value = m_presets.GetValue(std::string(name) + ":" + preset, key, general);
      if (value >= lowest && value <= highest) return static_cast<float>(value);
      std::ostringstream text;
      text << key << " is " << value << "; it must lie in " << lowest << " .. " << highest;
      throw std::invalid_argument(text.str());
    };
    const Parameters builtIn;
    // All values are read before the assignment, so an exception leaves the previous parameters in
    // place.
    m_parameters = {static_cast<int>(read("Iterations", builtIn.iterations, 0, 64)),
                    read("EdgeThreshold", builtIn.edgeThreshold, 0.01, 100),
                    read("Texture", builtIn.texture, 0, 1),
                    read("Sharpness", builtIn.sharpness, 0, 4)};
    return true;
  }

 private:
  TovrandResReference m_presets;
  Parameters m_parameters;
  Aspect m_aspect;
  bool m_isMagnified = false;

  // From the first pass to the second.
  Plane m_input;
  std::vector<RowWeights> m_weights;
  float m_speckleLevel = 0;
  std::optional<int> m_pendingIterations;

  Plane m_current;
  Plane m_next;
  Plane m_blurred;
  Plane m_finished;
  Plane m_finishedBlurred;
};

}  // namespace

CKspeckle* CKspeckle::Create(Tovrand* source) { return new SpeckleDiffusion(source); }

// Clears the caller's pointer, so releasing it again does nothing.
void CKspeckle::Release(CKspeckle*& instance) { delete std::exchange(instance, nullptr); }

}  // namespace fex
