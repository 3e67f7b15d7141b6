/*
 * Exposes the tilt resampling as plain functions on a handle. A calculation fetches the
 * TiltToCenter behind the handle, returns early if it has no output rows, and otherwise wraps the
 * caller's pointers as matrix headers and passes them to the resampler. The `dst` and map pointers
 * are to the start of the whole output, and RowBand cuts the rows of the call out of each. The
 * handle comes from Create and goes back through Release.
 */
#include <limits>
#include <memory>
#include <string_view>

#include "common/checks.h"
#include "common/frames.h"
#include "common/guard.h"
#include "common/handle.h"
#include "qef/speckle.h"
#include "speckle/tilt/tilttocenter.h"

using namespace qef;

template <>
struct qef::Behind<QEF_KFUTiltToCenter> {
  using Class = TiltToCenter;
};

namespace {

// The output rows of one call.
struct RowBand {
  int first;
  int last;
  int width;

  // `last` is inclusive: rows 5 to 5 are one row, and 5 to 4 are none. A negative width does not
  // count as empty and goes on to the check in Of.
  bool IsEmpty() const { return first > last || width == 0; }

  // Those rows of an array that is laid out like the output.
  template <typename Element>
  auto Of(std::string_view name, Element* elements) const {
    AtLeast("rowFirst", first, 0);
    // One below the largest int, since `last + 1` is computed below and would overflow.
    AtMost("rowLast", last, std::numeric_limits<int>::max() - 1);
    // Row 0 has to be the array's first row, so for rows 2 to 4 the header spans 5 rows and the
    // range keeps 3.
    return Packed(name, elements, AtLeast("dstWidth", width, 0), last + 1)
        .rowRange(first, last + 1);
  }
};

// The source's rows need only be a whole number of floats apart, not of pairs.
cv::Mat2f SourcePairs(const float* src, int pitch, int height) {
  constexpr int kPairBytes = sizeof(cv::Vec2f);
  // A pitch of 20 bytes holds 20 / 8 = 2 pairs, and the odd float at the row's end is ignored.
  // Such a pitch is no multiple of a pair's size, so the view is made of floats first and only
  // then regrouped into two channels.
  const int width = AtLeast("srcPitch", pitch, kPairBytes) / kPairBytes;
  const cv::Mat floats = Strided("src", src, 2 * width, AtLeast("srcHeight", height, 1), pitch);
  return floats.reshape(2);
}

}  // namespace

QEF_KFUTiltToCenter* QEF_KFUTiltToCenter_Create() {
  return Guarded(nullptr,
                 [] { return NewHandle<QEF_KFUTiltToCenter>(std::make_unique<TiltToCenter>()); });
}

void QEF_KFUTiltToCenter_CalcOutImage_optm(QEF_KFUTiltToCenter* handle, const uint8_t* src,
                                           int32_t srcWidth, uint8_t* dst, int32_t rowFirst,
                                           int32_t rowLast, int32_t srcHeight, int32_t dstWidth,
                                           const int32_t* position, const int32_t* phase,
                                           const float* mapY, const float* mapX) {
  Guarded([&] {
    const TiltToCenter& tilt = Object(handle);
    const RowBand band{rowFirst, rowLast, dstWidth};
    if (band.IsEmpty()) return;
    AtLeast("srcWidth", srcWidth, 1);
    AtLeast("srcHeight", srcHeight, 1);

    // A null map is refused only if a position refers to it.
    FixedPointMap positions{band.Of("position", position), {}};
    if (phase != nullptr || cv::countNonZero(positions.position > 0) > 0) {
      positions.phase = band.Of("phase", phase);
    }
    CoordinateMap coordinates;
    // Fewer nonzero positions than pixels means that some position is 0 and needs its coordinates.
    // Negative positions count as nonzero, so they ask for none.
    if ((mapY != nullptr && mapX != nullptr) ||
        cv::countNonZero(positions.position) < positions.position.size().area()) {
      coordinates = {band.Of("mapY", mapY), band.Of("mapX", mapX)};
    }
    tilt.CalcOutImage_optm(Packed("src", src, srcWidth, srcHeight), positions, coordinates,
                           band.Of("dst", dst));
  });
}

void QEF_KFUTiltToCenter_CalcOutImage(QEF_KFUTiltToCenter* handle, const float* src,
                                      int32_t srcPitch, float* dst, int32_t rowFirst,
                                      int32_t rowLast, int32_t srcHeight, int32_t dstWidth,
                                      const float* mapY, const float* mapX) {
  Guarded([&] {
    const TiltToCenter& tilt = Object(handle);
    const RowBand band{rowFirst, rowLast, dstWidth};
    if (band.IsEmpty()) return;
    // `dstWidth` counts pairs here, whereas `srcPitch` counts bytes.
    tilt.CalcOutImage(SourcePairs(src, srcPitch, srcHeight),
                      {band.Of("mapY", mapY), band.Of("mapX", mapX)},
                      band.Of("dst", reinterpret_cast<cv::Vec2f*>(dst)));
  });
}

void QEF_KFUTiltToCenter_Release(QEF_KFUTiltToCenter* handle) { Release(handle); }
