/*
 * Carries the C calls for packet analysis to the SLXAnalysisDataProcess behind the handle. A host
 * sets the image size and packet count, hands over one packet a call and then asks for the result,
 * which also empties the collection, so the next round can start without another Init. A second
 * path takes all packets as one block and uses no object.
 */
#include <memory>

#include "common/checks.h"
#include "common/guard.h"
#include "common/handle.h"
#include "qef/slx.h"
#include "slx/analysis/slxanalysisdataprocess.h"

using namespace qef;
using namespace qef::slx;

template <>
struct qef::Behind<QEF_SLXAnalysisDataProcess> {
  using Class = SLXAnalysisDataProcess;
};

namespace {

cv::Size PlaneSize(int32_t cols, int32_t rows) {
  return {AtLeast("cols", cols, 0), AtLeast("rows", rows, 0)};
}

}  // namespace

QEF_SLXAnalysisDataProcess* QEF_CreateSLXAnalysisDataProcess(void) {
  return Guarded(nullptr, [] {
    return NewHandle<QEF_SLXAnalysisDataProcess>(std::make_unique<SLXAnalysisDataProcess>());
  });
}

void QEF_InitSLXVectors(QEF_SLXAnalysisDataProcess* handle, int32_t cols, int32_t rows,
                        int32_t packetCount) {
  Guarded([&] { Object(handle).Init(PlaneSize(cols, rows), packetCount); });
}

void QEF_SetSLXSrc(QEF_SLXAnalysisDataProcess* handle, const float* plane0, const float* plane1,
                   const float* plane2, const float* plane3) {
  Guarded([&] { Object(handle).SetSrc({plane0, plane1, plane2, plane3}); });
}

bool QEF_SLXGetLastResult(QEF_SLXAnalysisDataProcess* handle, double* out0, double* out1,
                          double* out2, double* out3) {
  return Guarded(false, [&] { return Object(handle).GetLastResult({out0, out1, out2, out3}); });
}

// The handle is neither used nor checked. The label follows another rule than in the collecting
// path: here the last one other than 0 wins, there the most frequent.
bool QEF_SLXGetLastResultFromPackets(QEF_SLXAnalysisDataProcess* /*handle*/, const float* plane0,
                                     const float* plane1, const float* plane2, const float* plane3,
                                     int32_t packetCount, int32_t cols, int32_t rows, double* out0,
                                     double* out1, double* out2, double* out3) {
  return Guarded(false, [&] {
    SLXAnalysisDataProcess::GetLastResultFromPackets({plane0, plane1, plane2, plane3}, packetCount,
                                                     PlaneSize(cols, rows),
                                                     {out0, out1, out2, out3});
    // Also reached for an empty size, where nothing is written.
    return true;
  });
}

void QEF_SLXAnalysisDataProcess_Release(QEF_SLXAnalysisDataProcess* handle) { Release(handle); }
