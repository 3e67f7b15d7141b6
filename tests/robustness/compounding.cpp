/*
 * Prepares small, repeatable inputs for the fusion filter, the tilt correction and the similarity
 * measure, and wraps each call as a Workload. Construction builds the input and sets up the
 * filter, Run makes the library calls, and Output hands back the matrix they wrote. The fusion
 * workloads share one base and differ in mode, in input or in what they do around the combine
 * call. The Tested constants at the end give each workload its name and state which ones carry
 * state from run to run or touch the whole process.
 */
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "phantoms/compound.h"
#include "phantoms/host.h"
#include "phantoms/tilt.h"
#include "qef_filters.h"
#include "tests/robustness/workload.h"
#include "tests/support/images.h"

namespace qef::test {
namespace {

using phantom::CompoundSet;

// Tall enough for the motion estimate's margins.
CompoundSet ThreeFrames(std::string_view mode) {
  CompoundSet set({16, 49}, {0, -0.1, 0.1});
  set.SetMode(mode);
  set.FillWithSpeckle(1);
  return set;
}

// About the smallest in which the detector follows a line to its end.
CompoundSet OneNeedleFrame() {
  CompoundSet set = phantom::NeedleSet({112, 160}, 1);
  // Matches the single frame drawn on in the next line.
  set.params.needleFrameCount = 1;
  phantom::DrawNeedle(set.frames.back(), 38);
  return set;
}

// Owns the compound set and the output that combine writes to. A derived class picks the set, and
// may override Run to add steps around the shared call.
class Fusion : public Workload {
 protected:
  explicit Fusion(CompoundSet set) : m_set(std::move(set)) {
    // Takes the addresses from m_set and not from the moved-out parameter. They are raw pointers,
    // so the frames must not be reallocated or replaced afterwards.
    for (const cv::Mat1b& frame : m_set.frames) m_frames.push_back(frame.data);
    m_set.Init();
  }

  void Run() override {
    QEF_KFusionFilter_combine(m_set.filter.get(), m_frames.data(), nullptr, m_dst.data,
                              &m_set.params, m_set.marked.data(), nullptr);
  }
  cv::Mat Output() const override { return m_dst; }

  // Must stay declared before m_dst, whose initialiser reads the size of the first frame; members
  // are initialised in order of declaration.
  CompoundSet m_set;

 private:
  std::vector<const std::uint8_t*> m_frames;
  cv::Mat1b m_dst = cv::Mat1b::zeros(m_set.frames[0].size());
};

// An Init that fails leaves the earlier set-up in force.
class MeanAfterInit : public Fusion {
 public:
  MeanAfterInit() : Fusion(ThreeFrames("Mean")) {
    // Init wants an array of plain pointers, one per list of counts. They point into m_set, so
    // those lists must keep their storage.
    for (const auto& counts : m_set.validCounts) m_counts.push_back(counts.data());
  }

 private:
  void Run() override {
    // The base constructor has already called Init once, so combine has a set-up to fall back on.
    // The result is not looked at, and combine runs either way.
    QEF_KFusionFilter_Init(m_set.filter.get(), &m_set.params, m_set.marked.data(), &m_set.settings,
                           m_set.positions.data(), m_set.positionCount, m_counts.data(),
                           m_set.levels.data());
    Fusion::Run();
  }

  std::vector<const std::int32_t*> m_counts;
};

struct Maximum : Fusion {
  Maximum() : Fusion(ThreeFrames("Max")) {}
};

struct Correlation : Fusion {
  Correlation() : Fusion(ThreeFrames("Cor")) {}
};

// The first call takes the references, and the second measures against them.
struct Motion : Fusion {
  Motion() : Fusion(ThreeFrames("Motion")) {}

  void Run() override {
    Fusion::Run();
    Fusion::Run();
  }
};

struct Needle : Fusion {
  Needle() : Fusion(OneNeedleFrame()) {}

  void Run() override {
    // Reseeding before each run makes the fits draw the same numbers, so results can be compared.
    // The generator belongs to the whole process, not to this object.
    std::srand(1);  // for the line fits
    Fusion::Run();
  }
};

class Tilt : public Workload {
  // Without phases the library has to search the positions for one that needs them.
  void Run() override {
    // The null pointer stands where the phases would go. Rows are given as first and last, here 0
    // and 29 for an image 30 rows high.
    QEF_KFUTiltToCenter_CalcOutImage_optm(m_tilt.get(), m_src.data, m_src.cols, m_dst.data, 0,
                                          m_dst.rows - 1, m_src.rows, m_dst.cols, m_positions[0],
                                          nullptr, m_maps.y[0], m_maps.x[0]);
  }
  cv::Mat Output() const override { return m_dst; }

  // Pairs the handle with its release function, which frees it along with the workload.
  host::Owned<QEF_KFUTiltToCenter> m_tilt{QEF_KFUTiltToCenter_Create(),
                                          QEF_KFUTiltToCenter_Release};
  cv::Mat1b m_src = RandomFrame({40, 30}, 1);
  cv::Mat1b m_dst = cv::Mat1b::zeros(m_src.size());
  phantom::TiltMaps m_maps = phantom::ShearMaps(m_src.size(), 0.2);
  cv::Mat1i m_positions = cv::Mat1i::zeros(m_src.size());
};

class Similarity : public Workload {
  void Run() override {
    m_similarity(0) = QEF_motionestimation(m_a.data, m_b.data, m_a.cols, m_a.rows);
  }
  cv::Mat Output() const override { return m_similarity; }

  cv::Mat1b m_a = RandomFrame({40, 30}, 1);
  cv::Mat1b m_b = RandomFrame({40, 30}, 2);
  // A matrix of one element, so that a single number can be returned through Output like an image.
  cv::Mat1d m_similarity = cv::Mat1d::zeros(1, 1);
};

const Tested<MeanAfterInit> kMean("FusionMeanAfterInit");
const Tested<Maximum> kMaximum("FusionMaximum");
const Tested<Correlation> kCorrelation("FusionCorrelation");
// Motion keeps its references inside the filter, so a run depends on the ones before it.
const Tested<Motion> kMotion("FusionMotion", {.keepsHistory = true});
const Tested<Needle> kNeedle("FusionNeedle", {.keepsHistory = true, .processWide = true});
const Tested<Tilt> kTilt("Tilt");
const Tested<Similarity> kSimilarity("Similarity");

}  // namespace
}  // namespace qef::test
