/*
 * Checks how frames from several steering angles are fused with weights that follow the motion
 * between successive frames. The first tests call the estimator and the table of shares directly.
 * The MotionFusion tests drive a CompoundSet: Acquire sets it up and fuses a full set, then Update
 * replaces one slot and fuses again. The smoothed motion is read back from dump files on a scratch
 * drive, so the dump setting has to be on while the set works.
 */
#include <array>
#include <cmath>
#include <cstring>

#include <gmock/gmock.h>

#include "phantoms/bmode.h"
#include "phantoms/compound.h"
#include "phantoms/host.h"
#include "speckle/fusion/motionmemory.h"
#include "tests/support/images.h"
#include "tests/support/logcapture.h"
#include "tests/support/scratchdrive.h"

namespace qef::test {
namespace {

using phantom::CompoundSet;
using testing::ElementsAre;
using testing::FloatNear;
using testing::IsEmpty;
using testing::Pointwise;

// A window onto one speckle field.
cv::Mat1b View(cv::Size size, cv::Point shift = {}) {
  // Built once, so two views differ by their shift alone. The clone lets a test paint into its
  // view without changing the field; shift plus size must stay inside it.
  static const cv::Mat1b field = phantom::UniformSpeckle({264, 600}, 1);
  return field(cv::Rect(shift, size)).clone();
}

// Byte images are converted to float on the way in. The last argument scales the level, which is
// why the tests expect 0.5 * level.
MotionEstimate Estimate(const cv::Mat1f& previous, const cv::Mat1f& current) {
  const auto wrap = [](const cv::Mat1f& image) {
    return DynArray<const float, 2>::wrap(image[0], {image.cols, image.rows});
  };
  MotionEstimator estimator;
  return estimateMotionNcc(estimator, wrap(previous), wrap(current), 1, 0.5f);
}

TEST(MotionEstimate, TurnsAKnownShiftIntoItsLevel) {
  struct Case {
    cv::Size size;
    cv::Point shift;
    double distance;
    float level;
  };
  // Distances of 1 and 8 fit 1 - exp(-d / 8) to three decimals, 0.118 and 0.632, and 50 gives a
  // full 1. The size counts too: 500 rows instead of 501 yield a distance of 1 without any shift.
  for (const Case& c : {Case{{200, 501}, {0, 0}, 0, 0},
                        {{200, 501}, {0, 8}, 8, 0.632f},
                        {{200, 501}, {30, 40}, 50, 1},
                        {{200, 500}, {0, 0}, 1, 0.118f},
                        {{41, 101}, {0, 0}, 1, 0.118f},
                        {{43, 101}, {2, 0}, 0, 0}}) {
    const MotionEstimate estimate = Estimate(View(c.size), View(c.size, c.shift));
    EXPECT_EQ(estimate.distance, c.distance) << c.size << c.shift;
    EXPECT_FLOAT_EQ(estimate.motion, 0.5f * c.level);
    EXPECT_NEAR(estimate.peak, 1, 1e-4);
  }
}

TEST(MotionEstimate, DoesNotMeasureWhatItCannot) {
  const cv::Mat1f frame = View({40, 101});
  const cv::Mat1f flat(frame.size(), 90.3f);
  // At a quarter of the brightness the motion is a fixed 0.1. The peak is NaN, so that value does
  // not come from a correlation.
  EXPECT_EQ(Estimate(frame, frame / 4).motion, 0.1f);
  EXPECT_TRUE(std::isnan(Estimate(frame, frame / 4).peak));
  // Flat images, unequal sizes and a width of 3 give NaN, which has to be tested with isnan
  // because it never equals itself.
  EXPECT_TRUE(std::isnan(Estimate(flat, frame).motion));
  EXPECT_TRUE(std::isnan(Estimate(frame, flat).motion));
  EXPECT_TRUE(std::isnan(Estimate(frame, View({40, 103})).motion));
  EXPECT_TRUE(std::isnan(Estimate(View({3, 101}), View({3, 101})).motion));
}

TEST(MotionShares, FavourTheUnsteeredSlotAsTheMotionGrows) {
  const auto near = [](MotionShares shares) { return Pointwise(FloatNear(1e-6f), shares); };
  // The first share belongs to the unsteered slot, the others to two slots each, and they add up
  // to 1: 0.3 + 2 * 0.2 + 2 * 0.15. With three slots the first is 0.3 + motion / 2. The last
  // argument decides which pair gets the larger share.
  EXPECT_THAT(SharesForMotion(0.1f, 3, 0), near({0.35f, 0.325f}));
  EXPECT_THAT(SharesForMotion(0.6f, 3, 0), near({0.6f, 0.2f}));
  EXPECT_THAT(SharesForMotion(0.1f, 5, 3), near({0.3f, 0.2f, 0.15f}));
  EXPECT_THAT(SharesForMotion(0.6f, 5, 3), near({0.5f, 0.2f, 0.05f}));
  EXPECT_THAT(SharesForMotion(1.0f, 5, 3), near({0.7f, 0.125f, 0.025f}));
  EXPECT_THAT(SharesForMotion(1.0f, 5, 2), near({0.7f, 0.025f, 0.125f}));
}

class MotionFusion : public testing::Test {
 protected:
  static inline const cv::Size kSize{40, 101};
  static inline const cv::Point kCentre{1, 50};  // every frame has its full weight here
  static constexpr std::size_t kImageBytes = 40 * 101 * sizeof(float);

  MotionFusion() {
    set.SetMode("Motion");
    for (cv::Mat1b& frame : set.frames) frame = View(kSize);
  }

  // A failed assertion leaves only this function; the calling test goes on.
  void Acquire() { ASSERT_TRUE(set.Init() && !set.Combine().empty()); }

  cv::Mat1b Update(int index, const cv::Mat1b& frame) {
    set.frames[index] = frame;
    set.UpdateOnly(index);
    return set.Combine();
  }

  // The smoothed motion of each fusion so far.
  std::vector<float> Motions() const {
    // A record is six floats, the motion first, and then the fused image, so the step is 24 +
    // 16160 bytes.
    const Bytes bytes = drive.Read("motionEstimat_outputs.bin");
    std::vector<float> motions;
    for (std::size_t at = 0; at < bytes.size(); at += 6 * sizeof(float) + kImageBytes) {
      std::memcpy(&motions.emplace_back(), &bytes[at], sizeof(float));
    }
    return motions;
  }

  // The log, the drive and the dump setting are declared before the set, so they exist before it
  // and outlive it.
  LogCapture log;
  ScratchDrive drive;
  host::ScopedSetting dump{"DebugHelper", "DumpKfusionMotionEstimate", "true"};
  CompoundSet set{kSize, {0, -0.1, 0.1}};
};

TEST_F(MotionFusion, SmoothsTheMotionAndWeightsTheSlotsByIt) {
  // The factors weigh the previous value. The first motion, 0.632, is taken as it is; the repeated
  // frame measures 0 and gives 0.5 * 0.632 = 0.316; slot 1 then gives 0.9 * 0.316 + 0.1 * 0.632 =
  // 0.3476.
  set.settings.motionFallFactor = 0.5f;
  set.settings.motionRiseFactor = 0.9f;
  Acquire();
  const cv::Mat1b moved = View(kSize, {8, 0});
  const cv::Mat1b fused = Update(0, moved);
  const cv::Rect overlap(0, 30, 40, 40);
  // The unsteered share is 0.3 + 0.632 / 2 = 0.616; the other two slots still hold the old view.
  EXPECT_TRUE(Matches(fused(overlap), 0.616 * moved(overlap) + 0.384 * View(kSize)(overlap), 1));
  Update(0, moved);
  Update(1, moved);
  EXPECT_THAT(Motions(), Pointwise(FloatNear(1e-6f), {0.632f, 0.316f, 0.3476f}));
}

TEST_F(MotionFusion, MirroredSlopesWidenTheMarginsUntilNothingIsMeasured) {
  // Black wedges of 55 lines over 39 samples; the unequal ones leave the ratio at 1.
  for (const auto& [lines, motion] : {std::pair(55, 0.1f), std::pair(56, 0.632f)}) {
    set = CompoundSet(kSize, {0, -0.1, 0.1});
    set.SetMode("Motion");
    for (cv::Mat1b& frame : set.frames) frame = View(kSize);
    // Two wedges of 55 lines cover all 101 rows between them, so no row is left where both frames
    // show speckle.
    set.frames[1].rowRange(0, 55) = 0;
    set.frames[2].rowRange(101 - lines, 101) = 0;
    Acquire();
    Update(0, View(kSize, {0, 8}));
    // One record per pass, since setting up anew empties the dump.
    EXPECT_THAT(Motions(), ElementsAre(motion));
  }
}

TEST_F(MotionFusion, AFeaturelessReferenceCostsOneFrame) {
  // A flat first frame gives the next one nothing to correlate with. That update returns the
  // former image, logs an error and dumps no record. The one after it measures 0, so no NaN has
  // entered the smoothed motion.
  set.frames[0] = 120;
  set.settings.motionRiseFactor = 0.5f;
  ASSERT_TRUE(set.Init());
  const cv::Mat1b acquired = set.Combine();
  EXPECT_TRUE(Matches(Update(0, View(kSize)), acquired));
  EXPECT_THAT(log.TakeErrors(), ElementsAre("Cat_28: isnan(motion_vector)"));
  EXPECT_TRUE(Matches(Update(0, View(kSize)), View(kSize)));
  EXPECT_THAT(Motions(), ElementsAre(0));
  EXPECT_THAT(log.TakeErrors(), IsEmpty());
}

TEST_F(MotionFusion, AMeanAfterItStartsAnew) {
  Acquire();
  Update(0, cv::Mat1b(kSize, 30));
  set.params.motionTestOff = true;
  // Changed without an update of slot 2, yet the mean uses it: (30 + 180 + 90) / 3 = 100.
  set.frames[2] = 90;
  EXPECT_EQ(Update(1, cv::Mat1b(kSize, 180))(kCentre), 100);
}

TEST_F(MotionFusion, ANewSetUpWithMoreSlotsAcquiresThem) {
  set = CompoundSet(kSize, {0, -0.1, 0.1, 0, 0});
  set.SetMode("Motion");
  Acquire();
  // Records 3 and 4 shared the angle 0 until now; with angles of their own they make five slots
  // out of three.
  set.records[3].steerAngle = -0.2;
  set.records[4].steerAngle = 0.2;
  for (cv::Mat1b& frame : set.frames) frame = 40;
  Acquire();
  EXPECT_THAT(Motions(), IsEmpty());
  // Slot 4 has a share of 0.15 at a motion of 0.1, so blackening it leaves 0.85 * 40 = 34.
  EXPECT_EQ(Update(4, cv::Mat1b(kSize, 0))(kCentre), 34);
}

TEST_F(MotionFusion, OtherSlotCountsAreAMeanOrAnError) {
  set.records[0].steerAngle = -0.1;
  set.records[1].steerAngle = 0;  // shares slot 0
  Acquire();
  Update(0, View(kSize, {0, 8}));
  EXPECT_THAT(Motions(), IsEmpty());

  set = CompoundSet(kSize, {0, 0.01, 0.02, 0.03, 0.04, 0.05, 0.06, 0.07});
  set.SetMode("Motion");
  Acquire();
  // Eight slots give a black image, not an empty one, so Acquire passes. The error comes twice,
  // once from Acquire and once from Update.
  EXPECT_EQ(cv::countNonZero(Update(0, View(kSize))), 0);
  EXPECT_THAT(log.TakeErrors(),
              ElementsAre("Cat_28: motion_level_ is 8", "Cat_28: motion_level_ is 8"));
}

TEST_F(MotionFusion, DumpsItsConditionsInputsAndOutputs) {
  set.settings.motionFallFactor = 0.25f;
  set.settings.motionRiseFactor = 0.5f;
  for (int i : {1, 2}) set.validCounts[i].assign(101, 0);  // so the weights are 1, 0 and 0
  Acquire();
  const cv::Mat1b black = cv::Mat1b::zeros(kSize);
  Update(0, black);

  const auto appendImage = [](Bytes& bytes, const cv::Mat1f& image) {
    AppendArray(bytes, image[0], image.total());
  };
  Bytes conditions;
  // Size, slot indices padded with -1, and settings that end with the fall and rise factors; a
  // weight image for each slot follows.
  Append(conditions, 40, 101, std::array{0, 1, 2, -1, -1, -1, -1, -1, -1}, 0, 1.0f, 0.25f, 0.5f);
  for (const float weight : {1.0f, 0.0f, 0.0f}) appendImage(conditions, cv::Mat1f(kSize, weight));
  Bytes inputs;
  // The three acquired frames come first, then slot 0 again with the black frame.
  for (int call = 0; call < 4; ++call) {
    Append(inputs, call % 3);
    appendImage(inputs, call < 3 ? View(kSize) : black);
  }
  Bytes outputs;
  // The acquisition adds no record here. The image is black although slots 1 and 2 have shares of
  // 0.325, because their weights are 0.
  Append(outputs, 0.1f, 0.35f, 0.325f, 0.0f, 0.0f, 0.0f);
  appendImage(outputs, black);
  EXPECT_EQ(drive.Read("motionEstimat_conditions.bin"), conditions);
  EXPECT_EQ(drive.Read("motionEstimat_inputs.bin"), inputs);
  EXPECT_EQ(drive.Read("motionEstimat_outputs.bin"), outputs);

  // Setting up again has to start the dump afresh, or records of two runs would mix.
  ASSERT_TRUE(set.Init());
  EXPECT_THAT(drive.Read("motionEstimat_inputs.bin"), IsEmpty());
}

}  // namespace
}  // namespace qef::test
