/*
 * Offers the echo boost filter to C callers through an opaque handle. The handle owns an EchoBoost
 * made on creation, and the other calls reach it through its base class. Levels arrive unsigned
 * and are cast to int.
 */
#include <memory>

#include "common/checks.h"
#include "common/frames.h"
#include "common/guard.h"
#include "common/handle.h"
#include "qef/tissue.h"
#include "tissue/echoboost/echoboost.h"

using namespace qef;

template <>
struct qef::Behind<QEF_EchoBoost> {
  using Class = EchoBoostAlgorithm;
};

QEF_EchoBoost* QEF_EchoBoost_CreateFilter(uint32_t level, Tovrand* source, const char* probe) {
  return Guarded(nullptr, [&] {
    return NewHandle<QEF_EchoBoost>(std::make_unique<EchoBoost>(
        static_cast<int>(level), NotNull("source", source), NotNull("probe", probe)));
  });
}

void QEF_EchoBoost_UpdateLevel(QEF_EchoBoost* handle, uint32_t level) {
  if (handle == nullptr) return;
  Guarded([&] { Object(handle).UpdateLevel(static_cast<int>(level)); });
}

// The result is also false when fewer than three whole blocks fit along a side; dst is then not
// written.
bool QEF_EchoBoost_doFilterFrame(QEF_EchoBoost* handle, const uint8_t* src, uint8_t* dst,
                                 int32_t height, int32_t width, double lowOffset, double highGray) {
  return Guarded(false, [&] {
    return Object(handle).doFilterFrame(Packed("src", src, width, height),
                                        Packed("dst", dst, width, height), lowOffset, highGray);
  });
}

void QEF_EchoBoost_Delete(QEF_EchoBoost* handle) { Release(handle); }
