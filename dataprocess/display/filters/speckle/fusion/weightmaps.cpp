/*
 * Builds one weight map per frame, telling how much each pixel of that frame counts in the fused
 * image. The builder first checks the scan line positions, then chooses between a special geometry
 * for up to three frames and a general one that picks a method frame by frame. Each compounded
 * frame is weighted in index order, and a last step scales the maps as the fusion mode needs.
 * Depths and maps are allocated before any weighting, because the footprints and profiles read
 * them. A builder serves for one build, since the result is moved out of it.
 */
#include "speckle/fusion/weightmaps.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>

#include "common/checks.h"
#include "speckle/fusion/combiners.h"
#include "speckle/fusion/depthprofile.h"
#include "speckle/fusion/footprints.h"
#include "speckle/fusion/fusionsetup.h"

namespace qef {
namespace {

constexpr int kThreeFrames = 3;
constexpr double kSectorRadius = 0.001;       // an array with less is a point
constexpr double kThreeFrameRadius = 0.05;    // the least for the three-frame geometry
constexpr double kCurvedShiftPerSteer = 1.5;  // bounds how far a curved array's lines move

bool IsUnsteered(const FusionFrameRecord& record) {
  return std::abs(record.steerAngle) <= DBL_EPSILON;
}

bool HasOffsetPositions(const FusionParams& params) {
  return params.positionMode == QEF_FUSION_POSITIONS_FROM_OFFSET;
}

// The block of `count` positions from `first` on.
std::span<const double> FinitePositions(const double* positions, std::size_t first,
                                        std::size_t count) {
  const std::span<const double> block(positions + first, count);
  for (std::size_t i = 0; i < count; ++i) {
    // Finite gets only a value that has already failed the test, so the name string is not built
    // for every position.
    if (!std::isfinite(block[i])) Finite("positions[" + std::to_string(first + i) + "]", block[i]);
  }
  return block;
}

std::span<const double> FirstPositions(const FusionParams& params, const ScanLineInputs& lines) {
  // In these cases the host's count covers the blocks of all frames, and only the first block is
  // returned. A linear array with 3 frames, 256 lines and 768 positions yields the first 256.
  // Otherwise the whole count is one block.
  const bool countsAllFrames = (params.linearArray || std::abs(params.radius) > kSectorRadius) &&
                               params.frameCount <= kThreeFrames && HasOffsetPositions(params);
  const int blocks = countsAllFrames ? params.frameCount : 1;
  AtLeast<std::int64_t>("positionCount", lines.positionCount, std::int64_t{blocks} * params.height);
  const std::span<const double> positions =
      Array("positions", lines.positions, lines.positionCount / blocks);
  return FinitePositions(positions.data(), 0, positions.size());
}

// Frame 0 counts even if it is not compounded.
const FusionFrameRecord& WidestSteered(std::span<const FusionFrameRecord> records) {
  // The search starts from the first record, so there must be one. The strict comparison keeps the
  // earlier of two equal angles: 0, 0.1 and -0.1 give the second record.
  const FusionFrameRecord* widest = records.data();
  for (const FusionFrameRecord& record : records) {
    if (record.compound && std::abs(record.steerAngle) > std::abs(widest->steerAngle))
      widest = &record;
  }
  return *widest;
}

// Holds references and spans to the caller's data, which must outlive the builder. The records are
// open to change: the apex offset of a steered sector frame is scaled in place.
class WeightMapBuilder {
 public:
  WeightMapBuilder(const FusionParams& params, const FusionSettings& settings,
                   std::span<FusionFrameRecord> records, const ScanLineInputs& lines,
                   bool flatDepthProfile)
      : m_params(params),
        m_settings(settings),
        m_records(records),
        m_validCounts(lines.validCounts),
        m_positions(FirstPositions(params, lines)),
        m_mode(FusionModeOf(settings)),
        m_flatDepthProfile(flatDepthProfile || m_mode == FusionMode::kMax) {}

  std::optional<FusionWeights> Build() {
    const bool threeFrames = SuitsThreeFrameGeometry();
    // That geometry works on three maps, however many frames there are.
    Allocate(threeFrames ? kThreeFrames : m_params.frameCount);
    // The indices are in ascending order, and the place in this list is the rank that selects a
    // sector frame's block of positions.
    const std::vector<int> frames = CompoundedFrames();
    for (std::size_t rank = 0; rank < frames.size(); ++rank) {
      threeFrames ? WeightOneOfThree(frames[rank]) : WeightInGeneral(frames[rank], rank);
    }

    std::vector<cv::Mat1f>& maps = m_weights.maps;
    if (m_mode == FusionMode::kMax) {
      // The maximum takes the weights as they are.
    } else if (threeFrames && !m_params.intersectionGeometry) {
      CompleteThreeFrameWeights(maps[0], maps[1], maps[2]);
    } else if (m_mode == FusionMode::kCor) {
      SumWeightProducts(frames);
    } else if (!Normalise(frames)) {
      return std::nullopt;
    }
    // Drops the spare map when the three-frame geometry ran with fewer frames, so that there is
    // one map per frame again.
    maps.resize(m_params.frameCount);
    return std::move(m_weights);
  }

 private:
  void Allocate(int mapCount) {
    m_weights.sum = cv::Mat1f(m_params.height, m_params.width, 0.0f);
    // A clone gives each map pixels of its own; a plain copy of a cv::Mat would share those of the
    // sum.
    for (int i = 0; i < mapCount; ++i) m_weights.maps.push_back(m_weights.sum.clone());
    // Depths from 0 to 0.04 over 400 samples give a step of 0.0001. A width of 0 makes the
    // quotient infinite or NaN, which is what Finite is there to catch.
    const double step = Finite("(params.endDepth - params.startDepth) / params.width",
                               (m_params.endDepth - m_params.startDepth) / m_params.width);
    m_depths = SampleDepths(m_params.startDepth, step, m_params.width);
  }

  std::vector<int> CompoundedFrames() const {
    std::vector<int> frames;
    for (int i = 0; i < m_params.frameCount; ++i) {
      if (m_records[i].compound) frames.push_back(i);
    }
    return frames;
  }

  // It needs the wedges that the steered frames miss to stay on their own halves of the region.
  bool SuitsThreeFrameGeometry() const {
    // The absolute value lets the positions run in either direction.
    const double halfSpan = std::abs(m_positions.back() - m_positions.front()) / 2;
    return m_params.frameCount <= kThreeFrames && !m_params.forceGeneralGeometry &&
           std::abs(m_params.radius) > kThreeFrameRadius && m_params.originDepth <= 0 &&
           halfSpan > std::abs(WidestShift());
  }

  double WidestShift() const {
    const FusionFrameRecord& widest = WidestSteered(m_records);
    // For a linear array the shift is taken at the deepest sample, where it is largest: 0.1
    // radians at depth 0.04 move a line by about 0.004, so half the span must exceed that.
    if (m_params.linearArray)
      return static_cast<float>(std::tan(widest.steerAngle) * m_params.endDepth);
    if (HasOffsetPositions(m_params)) return widest.lateralOffset;
    return static_cast<float>(widest.steerAngle) * kCurvedShiftPerSteer;
  }

  // `rank` counts the compounded frames before this one.
  void WeightInGeneral(int frame, std::size_t rank) {
    FusionFrameRecord& record = m_records[frame];
    cv::Mat1f& map = m_weights.maps[frame];
    const bool sector = !m_params.linearArray && std::abs(m_params.radius) < kSectorRadius;
    // Evaluated only in the branches that need it. A frame that covers the whole region gets by
    // without valid counts or further blocks of positions.
    const auto footprint = [&] {
      // A sector's frames each have a block of positions; the host's count is that of one block.
      const std::size_t first = sector ? rank * m_positions.size() : 0;
      return FootprintOf(frame, FinitePositions(m_positions.data(), first, m_positions.size()),
                         EdgeShift(record));
    };

    if (CoversRegion(record)) {
      map = 1.0f;
    } else if (m_params.intersectionGeometry) {
      IntersectionWeights(footprint(), FlatProfile(), map);
    } else if (m_params.linearArray) {
      LinearWeights(footprint(), map);
    } else if (sector) {
      // The scaled offset is written back to the record, so a second build on the same records
      // would scale it again.
      record.apexOffset =
          ScaledApexOffset(Finite(RecordField(frame, "apexOffset"), record.apexOffset), map.size());
      SectorWeights(footprint(), m_positions, record.apexOffset, map);
    } else {
      CurvedWeights(footprint(), map);
    }
    // The sum must take in each compounded frame, as the mean divides by it and takes a zero in it
    // for an uncovered pixel.
    m_weights.sum += map;
  }

  void WeightOneOfThree(int frame) {
    const FusionFrameRecord& record = m_records[frame];
    cv::Mat1f& map = m_weights.maps[frame];
    if (IsUnsteered(record)) {
      // OpenCV reads the vector as a single row, one value per depth sample, and the same profile
      // is repeated for each scan line.
      cv::repeat(ProfileOf(record), map.rows, 1, map);
      m_weights.sum += map;
    } else if (m_params.intersectionGeometry) {
      IntersectionWeights(FootprintOf(frame, m_positions, 0), ProfileOf(record), map);
      m_weights.sum += map;
    } else {
      // Nothing is added to the sum here, and Build does not call Normalise for these maps. Frame
      // 0's map is handed over along with the frame's own.
      ThreeFrameWeights(FootprintOf(frame, m_positions, 0), map, m_weights.maps[0]);
    }
  }

  bool CoversRegion(const FusionFrameRecord& record) const {
    if (!HasOffsetPositions(m_params)) return IsUnsteered(record);
    // With offset positions a steered frame can cover the region too, if it has exactly its
    // reference angle and no offset.
    return record.steerAngle == record.referenceSteerAngle && record.lateralOffset == 0;
  }

  // How far before the first line the frame's footprint begins.
  double EdgeShift(const FusionFrameRecord& record) const {
    // The sign matters, as the left edge is the first position minus this shift: a shift of -0.001
    // moves the edge 0.001 beyond the first position.
    if (HasOffsetPositions(m_params)) return record.lateralOffset;
    if (m_params.positionMode != QEF_FUSION_POSITIONS_FROM_ORIGIN) return 0;
    if (m_params.linearArray) return std::tan(record.steerAngle) * m_params.originDepth;
    return CurvedSteeringShift(record.steerAngle, m_params.radius, m_params.originDepth);
  }

  Footprint FootprintOf(int frame, std::span<const double> positions, double edgeShift) const {
    // The valid counts are indexed by frame, not by rank, and hold one entry per scan line.
    const std::int32_t* validCounts = NotNull("validCounts", m_validCounts)[frame];
    return {.params = m_params,
            .ramp = {Finite("settings.rampStart", m_settings.rampStart),
                     Finite("settings.rampWidth", m_settings.rampWidth)},
            .steerAngle = m_records[frame].steerAngle,
            .positions = positions,
            .leftEdge = positions.front() - edgeShift,
            .depths = m_depths,
            .validCounts =
                Array("validCounts[" + std::to_string(frame) + "]", validCounts, m_params.height)};
  }

  std::vector<float> FlatProfile() const { return std::vector(m_depths.size(), 1.0f); }

  std::vector<float> ProfileOf(const FusionFrameRecord& record) const {
    // A flat profile returns before the depth settings are checked, so unsuitable ones do not
    // matter in that case.
    if (m_flatDepthProfile) return FlatProfile();
    CheckDepthSettings(m_settings, m_params.compensateBrightness);
    const std::array<double, 3> gains =
        DepthGains(m_settings, m_params.compensateBrightness, record.steerAngle,
                   WidestSteered(m_records).steerAngle);
    return DepthProfile(m_settings, gains, m_depths);
  }

  void SumWeightProducts(std::span<const int> frames) {
    std::vector<CorrelationTerm> terms;
    for (const int i : frames) terms.push_back({m_weights.maps[i], m_records[i].steerAngle == 0});
    SumPairProducts(terms, m_weights.sum);
  }

  bool Normalise(std::span<const int> frames) {
    const cv::Mat1f& sum = m_weights.sum;
    // Without compounded frames the sum is zero everywhere; that is accepted and the maps stay at
    // 0. Otherwise a single zero refuses the set-up, as the division needs a weight at each pixel.
    if (!frames.empty() && std::find(sum.begin(), sum.end(), 0.0f) != sum.end()) return false;
    // Weights of 1, 0.5 and 0.5 at a pixel have the sum 2 and become 0.5, 0.25 and 0.25.
    for (const int i : frames) cv::divide(m_weights.maps[i], sum, m_weights.maps[i]);
    return true;
  }

  const FusionParams& m_params;
  const FusionSettings& m_settings;
  std::span<FusionFrameRecord> m_records;
  const std::int32_t* const* m_validCounts;
  std::span<const double> m_positions;
  // Must stay declared before m_flatDepthProfile, whose initialiser reads it: members are
  // initialised in the order of declaration.
  FusionMode m_mode;
  bool m_flatDepthProfile;

  std::vector<double> m_depths;
  FusionWeights m_weights;
};

}  // namespace

std::optional<FusionWeights> BuildWeightMaps(const FusionParams& params,
                                             const FusionSettings& settings,
                                             std::span<FusionFrameRecord> records,
                                             const ScanLineInputs& lines, bool flatDepthProfile) {
  // The builder is a temporary, so its references to the arguments end with this statement.
  return WeightMapBuilder(params, settings, records, lines, flatDepthProfile).Build();
}

}  // namespace qef
