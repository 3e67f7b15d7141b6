/*
 * Declares the interface that turns a sweep into volumes and the result it hands out, each with
 * its implementation. SticImp holds a single SticResultImp, which Execute resets and refills, so a
 * reference from an earlier call shows the newer run. Set the heart rate range before Execute,
 * since a later change does not touch a result already made.
 */
#pragma once

#include <cstdint>

#include "qef/stic.h"
#include "stic/heartrate.h"
#include "stic/shifts.h"
#include "stic/sweep.h"

namespace qef::KelvoStic::SticInterface {

// The table getters give 0 outside the tables.
class SticResult {
 public:
  virtual ~SticResult() = default;

  virtual int GetErrorCode() const = 0;
  virtual std::uint32_t GetMaxCompo(int direction) const = 0;  // 0 .. 3: up, down, left, right
  virtual std::uint32_t GetCompoCode(std::uint32_t volume, std::uint32_t slice) const = 0;
  virtual double GetHeartRate() const = 0;  // beats a minute
  virtual std::uint32_t GetVolumeCount() const = 0;
  virtual std::uint32_t GetSliceCount() const = 0;
  virtual double GetFrameInterval() const = 0;  // seconds
  // 0 is also the index of the sweep's first slice, so only the two counts tell whether a position
  // exists.
  virtual std::uint32_t GetSliceIndex(std::uint32_t volume, std::uint32_t slice) const = 0;
};

class Stic {
 public:
  virtual ~Stic() = default;

  virtual void SetBpmRange(double minBpm, double maxBpm) = 0;

  // The result belongs to this object.
  virtual const SticResult& Execute(const Sweep& sweep) = 0;
};

struct SticResultImp final : SticResult {
  int GetErrorCode() const override { return errorCode; }
  std::uint32_t GetMaxCompo(int direction) const override;
  std::uint32_t GetCompoCode(std::uint32_t volume, std::uint32_t slice) const override;
  // 2.5 beats a second read as 150 a minute; a sweep found too short reads as 0.
  double GetHeartRate() const override { return heartFrequency * kSecondsPerMinute; }
  std::uint32_t GetVolumeCount() const override { return sliceIndex.rows; }
  std::uint32_t GetSliceCount() const override { return sliceIndex.cols; }
  double GetFrameInterval() const override { return frameInterval; }
  std::uint32_t GetSliceIndex(std::uint32_t volume, std::uint32_t slice) const override;

  int errorCode = QEF_STIC_NOT_RUN;
  float heartFrequency = 0;  // beats a second
  double frameInterval = 0;
  VolumeTable sliceIndex;
  // Has the shape of sliceIndex once slices are compared for alignment, and is empty when
  // compensation was skipped.
  VolumeTable compoCode;
  LargestShifts maxCompo;
};

class SticImp final : public Stic {
 public:
  void SetBpmRange(double minBpm, double maxBpm) override { m_band = {minBpm, maxBpm}; }
  const SticResult& Execute(const Sweep& sweep) override;

 private:
  const SticResult& TooShort(const Sweep& sweep);
  float MeasureHeartFrequency(const Sweep& sweep) const;
  void SticMotionCompensation(const Sweep& sweep);

  // Beats a minute, lowest first; in force until SetBpmRange replaces it.
  HeartRateBand m_band{100, 200};
  SticResultImp m_result;
};

}  // namespace qef::KelvoStic::SticInterface
