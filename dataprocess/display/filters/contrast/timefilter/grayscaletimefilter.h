#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "contrast/timefilter/affineestimator.h"
#include "contrast/timefilter/mviaccumulator.h"
#include "qef/contrast.h"

namespace qef {

// A call's path decides which of the host's pointers it uses, and how. These records therefore hold
// them unchecked, and each path checks what it takes before it changes anything.

struct TimeFilterFrames {
  cv::Size size;
  const std::uint8_t* previous;
  const std::uint8_t* current;
  std::uint8_t* out;
  const std::int32_t* strides;  // of these three
};

struct TimeFilterControls {
  int mode;
  const std::uint8_t* table;
  double* score;
  const GrayScaleAffineParam* affine;
  const GrayScaleMviParam* mvi;
  const GrayScaleMviStartParam* start;
};

class GrayScaleTimeFilter {
 public:
  bool Execute(const TimeFilterFrames& frames, int frameCount, const TimeFilterControls& controls);
  void SelectMax(const std::uint8_t* const* frames, int count, std::uint8_t* out, cv::Size size,
                 const GrayScaleMviParam* mvi, const GrayScaleMviStartParam* start);

 private:
  // Counts the filter among the living, whose number before it names its dumps.
  struct Census {
    Census();
    Census(const Census&) = delete;
    Census& operator=(const Census&) = delete;
    ~Census();

    const int elders;
  };

  void LookUp(const TimeFilterFrames& frames, const TimeFilterControls& controls);
  void PlainMaximum(const std::uint8_t* const* frames, int count, std::uint8_t* out, cv::Size size);

  Census m_census;
  AffineEstimator m_estimator{m_census.elders};
  MviAccumulator m_accumulator{m_census.elders};
};

}  // namespace qef
