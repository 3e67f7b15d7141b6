/*
 * Wraps the contrast calls as workloads on a small lesion, a drifting vessel and a thinned bolus
 * curve. Members hold the inputs and outputs, Run passes them to the library, and Output exposes
 * the result to compare. Several steps feed the next one through these members, so their order
 * within Run matters. Filters that learn from earlier frames, and the guide with its process-wide
 * state, are marked as such where they are registered at the end.
 */
#include "phantoms/contrast.h"

#include <new>

#include "phantoms/contrasthost.h"
#include "phantoms/host.h"
#include "qef_filters.h"
#include "tests/robustness/workload.h"

namespace qef::test {
namespace {

const cv::Size kSize(40, 30);

// These two calls pass a failed allocation on to the host, which here calls again.
class BoostAndLog : public Workload {
  // Makes the call at most twice. Only std::bad_alloc is caught, and a second failure leaves Run
  // as an exception.
  template <typename Call>
  void Retrying(Call call) {
    // Both steps start from fresh intensities, so nothing the log call does to this buffer reaches
    // the boost call. m_grey is not reset, and carries over from one to the other.
    m_lesion.intensity.copyTo(m_intensity);
    try {
      call();
    } catch (const std::bad_alloc&) {
      call();
    }
  }

  void Run() override {
    const CbiFrameSize size{kSize.width, kSize.height, {}};
    const CbiBoostParams params{0, 500, 1, 0, 1, -1, 3, 3, 0, 0, 0, 0};
    Retrying([&] {
      PDA_CBILog_FilterFrame(m_filter.get(), m_intensity[0], m_grey.data, size, 0.99f, 100, 0, 50,
                             10, 0);
    });
    Retrying([&] {
      PDA_CBIboost_FilterFrame(m_filter.get(), m_intensity[0], m_grey.data, m_out.data, size,
                               &params);
    });
  }
  cv::Mat Output() const override { return m_out; }

  host::Owned<PDA_CBIboost> m_filter{PDA_CBIboost_Create(), PDA_CBIboost_Release};
  phantom::EnhancingLesion m_lesion = phantom::MakeEnhancingLesion(kSize);
  cv::Mat1f m_intensity{kSize};
  cv::Mat1b m_grey = cv::Mat1b::zeros(kSize);
  cv::Mat1b m_out = cv::Mat1b::zeros(kSize);
};

class Guide : public Workload {
 public:
  // The guide functions take no handle, so what they keep belongs to the process and has to be
  // released explicitly.
  ~Guide() override { qef_cbi_guide_release(); }

 private:
  void Run() override {
    // Comes first because it supplies the edge image and the threshold that the score call takes.
    // The threshold is passed by value there, so it must be set by then.
    qef_cbi_guide_get_edge(m_rgba.data, kSize.width, kSize.height, 6, 5, 1, 4, m_edge.data,
                           &m_threshold, m_mask.data);
    qef_cbi_guide_get_score(m_rgba.data, kSize.width, kSize.height, m_threshold, 5, m_edge.data,
                            &m_scores(0), &m_scores(1), &m_scores(2));
  }
  cv::Mat Output() const override { return m_scores; }

  // The lesion itself is a temporary, but the matrix shares ownership of its pixels and keeps them
  // alive.
  cv::Mat4b m_rgba = phantom::MakeEnhancingLesion(kSize).rgba;
  cv::Mat1b m_edge = cv::Mat1b::zeros(kSize);
  cv::Mat1b m_mask = cv::Mat1b::zeros(kSize);
  std::uint8_t m_threshold = 0;
  cv::Mat1d m_scores = cv::Mat1d::zeros(1, 3);
};

// Three frames of a drifting vessel: enough for an estimate, and to move a window of two.
class TimeFilterStream : public Workload {
  void Run() override {
    for (const cv::Mat1b& frame : m_frames) {
      // The first frame is the reference throughout, so the first pass compares it with itself.
      m_filter.Execute(m_frames[0], frame, m_out, host::TimeFilter::kLookUpMode);
    }
  }

 protected:
  host::TimeFilter m_filter;
  cv::Mat1b m_out = cv::Mat1b::zeros(kSize);

 private:
  // Must be declared before m_frames, whose initialisers read it.
  cv::Mat1b m_vessel = phantom::VesselInSpeckle(kSize, 6);
  cv::Mat1b m_frames[3] = {m_vessel, phantom::Shifted(m_vessel, {1, 0}),
                           phantom::Shifted(m_vessel, {2, 1})};
};

struct MotionEstimate : TimeFilterStream {
  MotionEstimate() {
    // The rectangle starts at the origin and has the frame's size, so the estimate covers the
    // whole image.
    m_filter.EnableEstimate(2, {{}, kSize});
    m_filter.affine.averageReference = 1;
  }
  cv::Mat Output() const override { return cv::Mat(m_filter.motion); }
};

struct Accumulation : TimeFilterStream {
  Accumulation() {
    // A reference, so the changes below reach the filter's own parameters.
    GrayScaleMviParam& mvi = m_filter.mvi;
    // Replaces the whole structure, so it has to precede the single settings; placed after them it
    // would wipe them out.
    mvi = host::PlainAccumulation(2);
    // Read in rows of three, this is the identity with an offset of 1 at the end of the second
    // row.
    host::SetMotion(mvi.motion, {1, 0, 0, 0, 1, 1, 0, 0, 1});
    mvi.useDetailMap = 1;
    mvi.detailRadius = mvi.smoothSize = 2;
    mvi.detailSpan = mvi.detailPower = mvi.detailTop = 1;
  }
  cv::Mat Output() const override { return m_out; }
};

class CurveFit : public Workload {
 public:
  // Runs after m_bolus has been thinned, so the three outputs get the length of the sparse curve
  // and not of the full one.
  CurveFit() {
    for (auto* output : {&m_fit.times, &m_fit.intensities, &m_fit.fitted}) {
      output->resize(m_bolus.times.size());
    }
  }

 private:
  void Run() override { m_fit.Run(m_bolus, 0); }
  cv::Mat Output() const override { return cv::Mat(m_fit.fitted); }

  // Keeps samples 0, 10, 20 and so on, which turns 95 samples into 10. Time and intensity are
  // taken at the same index to stay paired, so the intensities must be at least as many as the
  // times.
  static phantom::Bolus EveryTenthSample(const phantom::Bolus& bolus) {
    phantom::Bolus sparse;
    for (std::size_t i = 0; i < bolus.times.size(); i += 10) {
      sparse.times.push_back(bolus.times[i]);
      sparse.intensities.push_back(bolus.intensities[i]);
    }
    return sparse;
  }

  phantom::Bolus m_bolus = EveryTenthSample(phantom::MakeBolus());
  host::CurveFit m_fit;
};

const Tested<BoostAndLog> kBoostAndLog("ContrastBoostAndLog");
const Tested<Guide> kGuide("ContrastGuide", {.processWide = true});
const Tested<MotionEstimate> kMotionEstimate("MotionEstimate", {.keepsHistory = true});
const Tested<Accumulation> kAccumulation("MviAccumulation", {.keepsHistory = true});
const Tested<CurveFit> kCurveFit("CurveFit");

}  // namespace
}  // namespace qef::test
