/*
 * Drives the scanner interface through a single map, through a whole video and through the
 * reduction of packets, on planes of 96 x 24. The scanner workloads calculate first and then draw
 * into the display that Output() returns. The packet workload uses an analysis object of its own
 * and collects its results in a matrix made beforehand. Inputs and tracks are built as members,
 * outside Run(), because a failing allocation is meant to hit the library's calls.
 */
#include "phantoms/slxscanner.h"
#include "qef_filters.h"
#include "tests/robustness/workload.h"

namespace qef::test {
namespace {

const cv::Size kPlane(96, 24);
const cv::Size kDisplay(32, 24);

host::SlxScanner SmallScanner(int variant, int mode) {
  host::SlxScanner scanner(host::FlowTreePlanes(kPlane), kDisplay);
  scanner.base.variant = variant;
  scanner.base.mode = mode;
  scanner.base.divisor = scanner.base.trackScaleRow = scanner.base.trackScaleCol = 6;
  scanner.param.sigmaMax = 0.2;  // one scale
  scanner.draw.flipLR = 1;
  // Sets the top byte of every colour and keeps the rest: 0x00202830 becomes 0xFF202830.
  for (std::uint32_t& colour : scanner.table) colour |= 0xFF000000;
  scanner.Send();
  return scanner;
}

// The settings are template arguments because Tested makes its workload without constructor
// arguments, so each combination has to be a type of its own.
template <int kVariant, int kMode, int kMap>
class Map : public Workload {
  void Run() override {
    // The map has to be calculated before it can be drawn.
    m_scanner.Calculate(kMap);
    QEF_DrawSLXImg(m_scanner.Handle(), kMap, m_scanner.table.data(), 0);
  }
  cv::Mat Output() const override { return m_scanner.display; }

  host::SlxScanner m_scanner = SmallScanner(kVariant, kMode);
};

// The whole calling order, from the records to a frame of the video.
class Video : public Workload {
  void Run() override {
    m_scanner.Send();
    m_scanner.Calculate(QEF_SLX_MAP_DIRECTION);
    m_scanner.PrepareVideo({2, 1, 3}, m_tracks);
    QEF_DrawSLXVideo(m_scanner.Handle(), 2, m_scanner.table.data(), 0);
  }
  cv::Mat Output() const override { return m_scanner.display; }

  host::SlxScanner m_scanner = SmallScanner(1, 0);
  phantom::FlowTracks m_tracks = phantom::MakeFlowTracks(kPlane, 3);
};

class Packets : public Workload {
  static constexpr int kCount = 3;

  void Run() override {
    // Announces kCount packets; the loop must then hand over exactly that many, since a result
    // asked for after a different number is refused with false.
    QEF_InitSLXVectors(m_analysis.get(), kPlane.width, kPlane.height, kCount);
    // A packet starts every 24 rows, so 72 rows give the tops 0, 24 and 48.
    for (int top = 0; top < m_in[0].rows; top += kPlane.height) {
      QEF_SetSLXSrc(m_analysis.get(), m_in[0][top], m_in[1][top], m_in[2][top], m_in[3][top]);
    }
    QEF_SLXGetLastResult(m_analysis.get(), m_out[0], m_out[1], m_out[2], m_out[3]);
  }
  cv::Mat Output() const override { return m_out; }

  host::Owned<QEF_SLXAnalysisDataProcess> m_analysis{QEF_CreateSLXAnalysisDataProcess(),
                                                     QEF_SLXAnalysisDataProcess_Release};
  std::array<cv::Mat1f, 4> m_in = phantom::MakeFlowPackets(kPlane, kCount);
  cv::Mat1d m_out = cv::Mat1d::zeros(4, kPlane.area());  // a plane in each row
};

const Tested<Map<0, 0, QEF_SLX_MAP_SIGNED>> kVesselness("SlxVesselnessMap");
const Tested<Map<1, 1, QEF_SLX_MAP_VELOCITY>> kSpeckle("SlxSpeckleMap");
const Tested<Video> kVideo("SlxVideo");
const Tested<Packets> kPackets("SlxPackets");

}  // namespace
}  // namespace qef::test
