#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <opencv2/imgproc.hpp>

#include "phantoms/slxscanner.h"
#include "qef_filters.h"
#include "slx/numeric/vesselness.h"
#include "tests/support/images.h"
#include "tests/support/logcapture.h"

#ifdef __x86_64__
#include <xmmintrin.h>
#endif

namespace qef::test {
namespace {

using host::SlxScanner;
using phantom::Artery;
using phantom::Vein;

const cv::Size kSize(200, 160);
const cv::Point kBackground(100, 150);

// Planes, maps and display are all of one size, so that nothing is resampled.
SlxScanner Scanner(int variant, int mode) {
  SlxScanner scanner(host::FlowTreePlanes(kSize), kSize);
  scanner.base.variant = variant;
  scanner.base.mode = mode;
  scanner.param.scale = 10;
  scanner.param.sigmaStep = 1;
  scanner.Send();
  return scanner;
}

cv::Mat1d Stretched(const cv::Mat1d& image, double lowest, double highest) {
  cv::Mat1d stretched;
  cv::normalize(image, stretched, lowest, highest, cv::NORM_MINMAX);
  return stretched;
}

cv::Mat1d Raised(const cv::Mat1d& image, double exponent) {
  cv::Mat1d raised = image.clone();
  for (double& value : raised) value = std::pow(value, exponent);
  return raised;
}

// `image` blurred, and weighted by the vesselness of `guide`.
cv::Mat1d Weighted(const cv::Mat1d& image, const cv::Mat1d& guide) {
  cv::Mat1d blurred;
  cv::GaussianBlur(image, blurred, {}, 0.8);
  return blurred.mul(0.4 + Stretched(slx::vesselnessJerman(guide, 5, 1, 1), 0, 0.6));
}

TEST(SlxMaps, ShowThePhantomsFlowInEveryVariantAndMode) {
  const cv::Size plane(500, 400);
  const host::SlxPlanes planes = host::FlowTreePlanes(plane);
  const cv::Point artery = Artery().Middle(kSize);
  const cv::Point vein = Vein().Middle(kSize);
  for (const auto& [variant, mode] : {std::pair(0, 0), {0, 1}, {1, 0}, {1, 1}}) {
    SCOPED_TRACE(testing::Message() << "variant " << variant << ", mode " << mode);
    SlxScanner scanner(planes, kSize);
    scanner.base.variant = variant;
    scanner.base.mode = mode;
    scanner.param.sigmaStep = 1;
    scanner.Send();

    const cv::Mat1i density = scanner.Picture(QEF_SLX_MAP_DENSITY);
    EXPECT_GT(std::min(density(artery), density(vein)), 200);
    EXPECT_EQ(density(kBackground), 0);
    const cv::Mat1i flow = scanner.Picture(QEF_SLX_MAP_SIGNED);
    EXPECT_GT(flow(variant == 0 ? artery : vein), 200);
    EXPECT_LT(flow(variant == 0 ? vein : artery), 56);
    EXPECT_NEAR(flow(kBackground), 127.5, 0.5);
    const cv::Mat1i velocity = scanner.Picture(QEF_SLX_MAP_VELOCITY);
    EXPECT_NEAR(1.0 * velocity(vein) / velocity(artery), 0.5, 0.1);
    EXPECT_NEAR(scanner.upper, 21, 1);
    const cv::Mat1i direction = scanner.Picture(QEF_SLX_MAP_DIRECTION);
    EXPECT_EQ(direction(artery), 270);
    EXPECT_EQ(direction(vein), 90);
    EXPECT_EQ(scanner.upper, 360);
  }
}

TEST(SlxMaps, DensityAndVelocityFollowTheirFormulas) {
  SlxScanner scanner = Scanner(0, 0);
  const cv::Mat1d compressed = Raised(scanner.planes[0], 0.3);
  const cv::Mat1d density = Weighted(compressed, compressed);
  EXPECT_TRUE(Matches(cv::Mat1d(scanner.Picture(0)), Stretched(density, 0, 255), 0.51));
  EXPECT_NEAR(scanner.upper, std::pow(cv::norm(density, cv::NORM_INF), 3.33), 1e-6);

  scanner.planes[2] *= 0.99;
  scanner.param.velLower = 0.1;
  scanner.param.velUpper = 0.8;
  for (const int variant : {0, 1}) {
    scanner.base.variant = variant;
    scanner.Send();
    const cv::Mat1d speeds = cv::min(scanner.planes[2] / 20, variant == 0 ? 0.8 : 1);
    const cv::Mat1d weighted =
        Stretched(Weighted(speeds, compressed), 0, cv::norm(speeds, cv::NORM_INF));
    const cv::Mat1b expected = cv::Mat((weighted - 0.1) * 255 / 0.7);
    EXPECT_TRUE(Matches(scanner.Picture(2), cv::Mat1i(expected), 1)) << variant;
    EXPECT_EQ(std::pair(scanner.lower, scanner.upper), std::pair(2.0, 16.0));
  }
}

TEST(SlxMaps, TheDensityLimitsAreTheWeightedMapsInOneVariantAndThePlanesInTheOther) {
  host::SlxPlanes planes;
  for (cv::Mat1d& plane : planes) plane = cv::Mat1d::zeros(100, 100);
  planes[0].setTo(20);
  planes[0].colRange(50, 100).setTo(40);
  // Away from the edge the vesselness is nil, so the blurred map keeps only 1 - alpha of itself.
  const double faintest = std::pow(0.4 * std::pow(20, 0.3), 3.33);
  for (const int mode : {0, 1, 2}) {
    SlxScanner scanner(planes, {30, 30});
    scanner.base.mode = mode;
    scanner.Send();
    ASSERT_TRUE(scanner.Calculate(QEF_SLX_MAP_DENSITY));
    EXPECT_NEAR(scanner.lower, faintest, 1e-4) << mode;
    EXPECT_NEAR(scanner.upper, 39.3, 0.3) << mode;
  }
  SlxScanner scanner(planes, {30, 30});
  scanner.base.variant = 1;
  scanner.Send();
  ASSERT_TRUE(scanner.Calculate(QEF_SLX_MAP_DENSITY));
  EXPECT_EQ(std::pair(scanner.lower, scanner.upper), std::pair(20.0, 40.0));
}

// Variant 0's limits are the weighted map's extremes, which follow the plane's size and layout as
// its vesselness does: here the halves of a plane of 60 x 40, one of 20 and one of 40.
TEST(SlxMaps, TheFirstVariantsDensityLimitsFollowThePlanesLayout) {
  for (const auto& [sideBySide, lower, upper] :
       {std::tuple(false, 0.94, 39.3), {true, 1.03, 37.9}}) {
    host::SlxPlanes planes;
    for (cv::Mat1d& plane : planes) plane = cv::Mat1d::zeros(40, 60);
    planes[0].setTo(20);
    (sideBySide ? planes[0].colRange(30, 60) : planes[0].rowRange(20, 40)).setTo(40);
    SlxScanner scanner(planes, {30, 30});
    scanner.base.divisor = 1;
    scanner.Send();
    ASSERT_TRUE(scanner.Calculate(QEF_SLX_MAP_DENSITY));
    EXPECT_NEAR(scanner.lower, lower, 0.01) << sideBySide;
    EXPECT_NEAR(scanner.upper, upper, 0.1) << sideBySide;
  }
}

TEST(SlxMaps, AWeakRegionKeepsItsBrightnessInTheSecondVariant) {
  SlxScanner scanner = Scanner(1, 2);
  scanner.planes[0].setTo(10, scanner.planes[0] > 0);
  scanner.planes[0](0, 199) = 160;
  scanner.planes[2](0, 0) = -3;
  scanner.SetRegion({0, 0, 0.5, 1});
  scanner.Send();
  EXPECT_EQ(cv::norm(scanner.Picture(0), cv::NORM_INF), std::round(255 * std::pow(1 / 16.0, 0.3)));
  EXPECT_EQ(scanner.upper, 160);
  EXPECT_EQ(scanner.planes[2](0, 0), -3);
  double lowest = 0;
  cv::minMaxIdx(scanner.Picture(1), &lowest);
  EXPECT_NEAR(lowest, 64, 1);
  EXPECT_EQ(scanner.planes[2](0, 0), 0);
}

TEST(SlxMaps, FlowOfOneSenseLeavesTheBackgroundNeutral) {
  for (const int sense : {-1, 1}) {
    SlxScanner scanner = Scanner(0, 0);
    scanner.planes[1] = sense * cv::abs(scanner.planes[1]);
    const cv::Mat1i flow = scanner.Picture(QEF_SLX_MAP_SIGNED);
    EXPECT_EQ(flow(kBackground), sense > 0 ? 128 : 127);
    EXPECT_GT(sense * (flow(Artery().Middle(kSize)) - 128), 100);

    scanner.planes[1] = 0.0;
    scanner.upper = 77;
    EXPECT_TRUE(Matches(scanner.Picture(QEF_SLX_MAP_SIGNED), cv::Mat1i(kSize, 128)));
    EXPECT_EQ(scanner.upper, 77);
  }
}

// The second variant takes the sense from a box filter, whose running sums leave rounding noise
// where the window holds no flow. The vessels there must show no flow, and the one sense present
// must keep its whole side of the range.
TEST(SlxMaps, TheSecondVariantShowsNoFlowWhereTheBoxHoldsNone) {
  for (const int mode : {0, 2}) {
    for (const int sense : {-1, 1}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", sense " << sense);
      SlxScanner scanner = Scanner(1, mode);
      cv::Mat1d& flow = scanner.planes[1];
      flow.setTo(0, flow < 0);  // the artery's tree alone
      flow *= sense;
      cv::Mat1b reached;
      cv::dilate(flow != 0, reached, cv::Mat1b(15, 15, 1));  // the box's window, and a margin
      const cv::Mat1b background = reached == 0;
      ASSERT_GT(cv::countNonZero(background & (scanner.planes[0] > 1)), 1000);  // the vein's tree

      const cv::Mat1i map = scanner.Picture(QEF_SLX_MAP_SIGNED);
      const int noFlow = sense > 0 ? 127 : 128;  // this variant shows positive flow below 128
      EXPECT_EQ(cv::countNonZero((map != noFlow) & background), 0);
      double lowest = 0;
      double highest = 0;
      cv::minMaxIdx(map, &lowest, &highest);
      EXPECT_EQ(std::pair(lowest, highest),
                sense > 0 ? std::pair(0.0, 127.0) : std::pair(128.0, 255.0));
    }
  }
}

TEST(SlxMaps, PlanesWithoutContrastGiveBlankMaps) {
  for (const auto& [variant, mode] : {std::pair(0, 0), {1, 0}, {1, 1}}) {
    SlxScanner scanner = Scanner(variant, mode);
    scanner.param.scale = 3;
    scanner.Send();
    for (const double value : {7.3, std::nan("")}) {
      for (cv::Mat1d& plane : scanner.planes) plane = value;
      for (const int map : {0, 1, 2}) {
        EXPECT_TRUE(Matches(scanner.Picture(map), cv::Mat1i(kSize, map == 1 ? 128 : 0)))
            << variant << mode << map << " " << value;
      }
    }
    EXPECT_EQ(scanner.upper, -1);
  }
}

TEST(SlxMaps, ANewVariantForgetsTheParameters) {
  SlxScanner scanner = Scanner(1, 1);
  scanner.param.velUpper = 3;
  scanner.Send();
  ASSERT_TRUE(scanner.Calculate(QEF_SLX_MAP_VELOCITY));
  const double tripled = scanner.upper;
  QEF_SetSLXImgBaseParams(scanner.Handle(), &scanner.base);
  ASSERT_TRUE(scanner.Calculate(QEF_SLX_MAP_VELOCITY));
  EXPECT_EQ(3 * scanner.upper, tripled);
}

#ifdef __x86_64__
TEST(SlxMaps, TheSpeckleFilterLeavesTheControlRegisterAlone) {
  SlxScanner scanner = Scanner(1, 1);
  const unsigned before = _mm_getcsr() & ~_MM_EXCEPT_MASK;
  ASSERT_TRUE(scanner.Calculate(QEF_SLX_MAP_DENSITY));
  EXPECT_EQ(_mm_getcsr() & ~_MM_EXCEPT_MASK, before);
}
#endif

// The vesselness cases would each keep the host waiting for seconds to minutes; they are refused
// before the work begins. The planes' buffers are large enough for the smaller sizes given.
TEST(SlxMaps, RefuseFieldsThatCannotWork) {
  const std::pair<const char*, std::function<void(SlxScanner&)>> cases[] = {
      {"sigmaStep", [](auto& s) { s.param.sigmaStep = 0; }},
      {"sigmaStep", [](auto& s) { s.param.sigmaStep = 1e-4; }},
      {"sigmaMax", [](auto& s) { s.param.sigmaStep = 4.9 / 9999.5; }},  // 10,000 scales
      {"sigmaMax", [](auto& s) { s.param.sigmaMax = 1000; }},
      // 124 scales in steps of 1 on a copy of 200 x 160: 2.03e9 pixel-taps, just too many.
      {"sigmaMax", [](auto& s) { s.param.sigmaMax = 123.5; }},
      {"the map",
       [](auto& s) {
         s.base.cols = 4;
         s.base.rows = 2048;
       }},
      {"the map",
       [](auto& s) {
         s.base.cols = 2;
         s.base.rows = 2048;
         s.param.sigmaMax = 20;
       }},
      {"blurSigma", [](auto& s) { s.param.blurSigma = -1; }},
      {"boxSize", [](auto& s) { s.param.boxSize = 0; }},
      {"divisor", [](auto& s) { s.base.divisor = 0; }},
      {"rows", [](auto& s) { s.base.rows = -1; }},
      {"speedPlane", [](auto& s) { s.base.speedPlane = nullptr; }},
      {"roiX",
       [](auto& s) {
         s.SetRegion({0.6, 0, 0.5, 1});
       }},
      {"roiPixelWidth", [](auto& s) { s.draw.roiPixelWidth = 0; }}};
  const cv::Mat1i fresh = Scanner(1, 0).Picture(QEF_SLX_MAP_SIGNED);
  LogCapture log;
  for (const auto& [culprit, spoil] : cases) {
    SlxScanner scanner = Scanner(1, 0);
    const SLXParam param = scanner.param;
    const SLXImgBaseParams base = scanner.base;
    const SLXImgDrawParams draw = scanner.draw;
    scanner.planes[2](0, 0) = -3;
    spoil(scanner);
    scanner.Send();
    EXPECT_FALSE(scanner.Calculate(QEF_SLX_MAP_SIGNED));
    EXPECT_TRUE(log.Refused(culprit));
    EXPECT_EQ(scanner.upper, 0);
    EXPECT_EQ(scanner.planes[2](0, 0), -3);

    scanner.param = param;
    scanner.base = base;
    scanner.draw = draw;
    scanner.Send();
    EXPECT_TRUE(Matches(scanner.Picture(QEF_SLX_MAP_SIGNED), fresh)) << culprit;
  }
}

// A field that is not a finite number is refused by the map that reads it, before the host's speed
// plane is floored; where the mode in force does not read it, the map is made as ever. Unrefused,
// each of these made the whole map 0, 128 or 255, or its limits NaN, and reported success.
TEST(SlxMaps, RefuseFieldsThatAreNotFiniteWhereTheyAreRead) {
  struct Case {
    const char* field;
    double SLXParam::*member;
    int variant;
    int mode;
    int map;
  };
  const Case cases[] = {{"gamma", &SLXParam::gamma, 0, 0, QEF_SLX_MAP_DENSITY},
                        {"gamma", &SLXParam::gamma, 1, 1, QEF_SLX_MAP_DENSITY},
                        {"gamma", &SLXParam::gamma, 1, 0, QEF_SLX_MAP_VELOCITY},
                        {"videoExp", &SLXParam::videoExp, 0, 0, QEF_SLX_MAP_SIGNED},
                        {"videoExp", &SLXParam::videoExp, 1, 2, QEF_SLX_MAP_SIGNED},
                        {"alpha", &SLXParam::alpha, 0, 0, QEF_SLX_MAP_SIGNED},
                        {"alpha", &SLXParam::alpha, 1, 0, QEF_SLX_MAP_VELOCITY},
                        {"alpha", &SLXParam::alpha, 1, 1, QEF_SLX_MAP_DENSITY},
                        {"velUpper", &SLXParam::velUpper, 0, 0, QEF_SLX_MAP_VELOCITY},
                        {"velLower", &SLXParam::velLower, 1, 2, QEF_SLX_MAP_VELOCITY},
                        {"sigmaMax", &SLXParam::sigmaMax, 0, 0, QEF_SLX_MAP_DENSITY},
                        {"sigmaStep", &SLXParam::sigmaStep, 1, 0, QEF_SLX_MAP_SIGNED}};
  LogCapture log;
  for (const auto& [field, member, variant, mode, map] : cases) {
    SlxScanner scanner = Scanner(variant, mode);
    const cv::Mat1i fresh = scanner.Picture(map);
    scanner.planes[2](0, 0) = -3;
    for (const double value : {NAN, INFINITY, -INFINITY}) {
      SCOPED_TRACE(testing::Message() << field << " " << value << ", variant " << variant
                                      << ", mode " << mode << ", map " << map);
      const SLXParam param = scanner.param;
      scanner.param.*member = value;
      scanner.Send();
      scanner.upper = scanner.lower = 7;
      EXPECT_FALSE(scanner.Calculate(map));
      EXPECT_TRUE(log.Refused(field));
      EXPECT_EQ(std::pair(scanner.lower, scanner.upper), std::pair(7.0, 7.0));
      EXPECT_EQ(scanner.planes[2](0, 0), -3);
      scanner.param = param;
      scanner.Send();
    }
    EXPECT_TRUE(Matches(scanner.Picture(map), fresh)) << field;
  }
  // The speckle filter takes alpha as a float: beyond float's range it is refused, within it taken.
  for (const double alpha : {1e300, 1e39, -1e39, 3e38, -3e38}) {
    SlxScanner speckle = Scanner(1, 1);
    speckle.param.alpha = alpha;
    speckle.Send();
    const bool inRange = std::abs(alpha) < 3.4e38;
    EXPECT_EQ(speckle.Calculate(QEF_SLX_MAP_VELOCITY), inRange) << alpha;
    if (inRange) {
      EXPECT_THAT(log.TakeReports(), testing::IsEmpty()) << alpha;
    } else {
      EXPECT_TRUE(log.Refused("alpha is")) << alpha;
    }
  }
  // The third mode neither weights nor filters.
  SlxScanner plain = Scanner(1, 2);
  plain.param.alpha = plain.param.sigmaMax = plain.param.sigmaStep = NAN;
  plain.Send();
  EXPECT_TRUE(plain.Calculate(QEF_SLX_MAP_DENSITY));
  EXPECT_THAT(log.TakeReports(), testing::IsEmpty());
}

// Hosts make maps of 3000 x 2400 from planes of 1000 x 800. Every pixel more costs time in every
// step of a map, so a map beyond the bound is refused before the work begins.
TEST(SlxMaps, RefuseAMapOfMorePixelsThanTheBound) {
  host::SlxPlanes planes;
  for (cv::Mat1d& plane : planes) plane = cv::Mat1d(800, 1000, 1.0);
  SlxScanner scanner(planes, {64, 48});
  scanner.base.divisor = 1;
  scanner.base.variant = 1;
  scanner.base.mode = 2;  // the quickest, for the map that is admitted
  LogCapture log;
  // 3163 x 2530 pixels, just too many; and 9159 x 7327.
  for (const auto& [scale, text] :
       {std::pair(3.163, "scale is 3.163;"), {9.1595, "scale is 9.1595;"}}) {
    SCOPED_TRACE(scale);
    scanner.param.scale = scale;
    scanner.Send();
    scanner.Picture(QEF_SLX_MAP_DIRECTION);  // the measurement image needs a draw
    std::vector<std::uint8_t> out(64 * 48, 7);
    for (const int map : {0, 1, 2, 10, 12}) {
      scanner.upper = scanner.lower = 7;
      EXPECT_FALSE(map < 10 ? scanner.Calculate(map)
                            : QEF_CalSLXMeasurImg(scanner.Handle(), out.data(), map - 10,
                                                  &scanner.upper, &scanner.lower));
      EXPECT_THAT(log.TakeReports(),
                  testing::ElementsAre(testing::AllOf(testing::HasSubstr("divisor is 1 "),
                                                      testing::HasSubstr(text),
                                                      testing::HasSubstr("at most 8000000"))))
          << map;
      EXPECT_EQ(std::pair(scanner.lower, scanner.upper), std::pair(7.0, 7.0));
    }
    EXPECT_EQ(std::count(out.begin(), out.end(), 7), std::ssize(out));
  }
  scanner.param.scale = 3;
  scanner.Send();
  EXPECT_TRUE(scanner.Calculate(QEF_SLX_MAP_DENSITY));
}

// The signed map of variant 0 weights by vesselness three times, each sense of flow and the
// density, and the bound counts all three. A plane of 10 x 100 gives a copy of 200 x 2000
// pixels: 7.4e8 pixel-taps a pass at the default scales, and 2e9 at sigmaMax 9.2.
TEST(SlxMaps, TheVesselnessBoundCountsEveryPassOfTheCall) {
  SlxScanner scanner(host::FlowTreePlanes({10, 100}), {10, 100});
  LogCapture log;
  for (const double sigmaMax : {5.0, 9.2}) {
    scanner.param.sigmaMax = sigmaMax;
    scanner.Send();
    scanner.upper = 7;
    EXPECT_FALSE(scanner.Calculate(QEF_SLX_MAP_SIGNED)) << sigmaMax;
    EXPECT_TRUE(log.Refused("in 3 passes"));
    EXPECT_EQ(scanner.upper, 7);
  }
  scanner.param.sigmaMax = 5;
  scanner.Send();
  EXPECT_TRUE(scanner.Calculate(QEF_SLX_MAP_DENSITY));
}

// A value that is not finite, in any plane that a map reads, counts as no flow at its own pixel:
// the maps and their limits are those of the plane with 0 there.
TEST(SlxMaps, AValueThatIsNotFiniteIsNoFlowAtItsPixel) {
  const cv::Point artery = Artery().Middle(kSize);
  for (const auto& [variant, mode] : {std::pair(0, 0), {1, 0}, {1, 1}}) {
    for (const int plane : {0, 1, 2}) {
      SlxScanner zeroed = Scanner(variant, mode);
      zeroed.planes[plane](artery) = 0;
      for (const double value : {INFINITY, -INFINITY, NAN}) {
        SCOPED_TRACE(testing::Message() << "variant " << variant << ", mode " << mode << ", plane "
                                        << plane << ", value " << value);
        SlxScanner spoilt = Scanner(variant, mode);
        spoilt.planes[plane](artery) = value;
        for (const int map : {0, 1, 2}) {
          EXPECT_TRUE(Matches(spoilt.Picture(map), zeroed.Picture(map))) << map;
          EXPECT_EQ(std::pair(spoilt.lower, spoilt.upper), std::pair(zeroed.lower, zeroed.upper));
        }
      }
    }
  }
}

// The speckle filter's passes and kernels multiply its work on every pixel. Presets that would
// filter the hosts' map of 3000 x 2400 for seconds are refused before any work, naming the presets
// that cost the most; on a map of 50 x 40 they take a moment and are admitted.
TEST(SlxMaps, RefuseSpecklePresetsThatWouldFilterAMapTooLong) {
  struct Case {
    int map;
    std::vector<std::pair<const char*, const char*>> entries;
    const char* costliest;
  };
  const char* den = "SLXKSpeckelParamden";
  const char* vel = "SLXKSpeckelParamvel";
  host::SlxPlanes planes;
  for (cv::Mat1d& plane : planes) plane = cv::Mat1d(800, 1000, 1.0);
  LogCapture log;
  for (const auto& [map, entries, costliest] :
       {Case{QEF_SLX_MAP_DENSITY, {{"Iter", "7,6,10000,4"}}, "for Iter, sigma and rho"},
        {QEF_SLX_MAP_SIGNED, {{"sigma", "1000,1000"}, {"rho", "1000,1000"}}, "for Iter, sigma"},
        {QEF_SLX_MAP_VELOCITY, {{"forward", "10000"}}, "for forward and backward"},
        {QEF_SLX_MAP_VELOCITY, {{"gradK1", "0,-10000"}, {"Smooth1", "0,1"}}, "for gradK1"},
        {QEF_SLX_MAP_VELOCITY, {{"defactor", "1,0"}, {"dogSigma1", "1000"}}, "for dogSigma1"},
        {QEF_SLX_MAP_VELOCITY, {{"radius", "6000"}}, "for radius"}}) {
    SCOPED_TRACE(costliest);
    SlxScanner scanner(planes, {64, 48});
    scanner.base.divisor = 1;
    scanner.base.variant = 1;
    scanner.base.mode = 1;
    for (const auto& [key, value] : entries) {
      scanner.presets.Set(map == QEF_SLX_MAP_VELOCITY ? vel : den, key, value);
    }
    scanner.Send();
    scanner.upper = scanner.lower = 7;
    EXPECT_FALSE(scanner.Calculate(map));
    EXPECT_THAT(log.TakeReports(),
                testing::ElementsAre(testing::AllOf(testing::HasSubstr("a map of 3000 x 2400"),
                                                    testing::HasSubstr(costliest),
                                                    testing::HasSubstr("at most 1.8e+09"))));
    EXPECT_EQ(std::pair(scanner.lower, scanner.upper), std::pair(7.0, 7.0));
    scanner.param.scale = 0.05;
    scanner.Send();
    EXPECT_TRUE(scanner.Calculate(map));
  }
}

TEST(SlxMaps, RefusePresetsThatCannotWork) {
  LogCapture log;
  for (const auto& [key, value] : {std::pair("SLXLevels", "1"),
                                   {"Iter", "7,6,5"},
                                   {"rho", "2"},
                                   {"defactor", "1"},
                                   {"dist", "4,-2"},
                                   {"Lapsigs", "-1"},
                                   {"gradK1", "0,-1e30"}}) {
    SlxScanner scanner = Scanner(1, 1);
    scanner.presets.Set("SLXKSpeckelParamvel", key, value);
    scanner.Send();
    EXPECT_FALSE(scanner.Calculate(QEF_SLX_MAP_VELOCITY));
    EXPECT_TRUE(log.Refused(key));
    qef_host_presets_set(scanner.presets, "SLXKSpeckelParamvel", key, nullptr);
    scanner.Send();
    EXPECT_TRUE(scanner.Calculate(QEF_SLX_MAP_VELOCITY));
  }
}

// A real preset of the speckle filter that is NaN or infinite is refused by every map that the
// filter would make, before any work and with the limits untouched, whether a switch of the filter
// uses it or not; a list's entry is named by its place. Mended, the diffusion's keys filter as
// fresh presets at the next map, the others once the base record is sent again.
TEST(SlxMaps, RefuseSpecklePresetsThatAreNotFinite) {
  struct Case {
    const char* key;
    const char* pattern;  // * stands for the value
    const char* culprit;
    int map;
    bool readByEveryMap;
  };
  const Case cases[] = {
      {"k_cfd", "*", "k_cfd", QEF_SLX_MAP_DENSITY, false},
      {"defactor", "1,*", "defactor[1]", QEF_SLX_MAP_SIGNED, false},
      {"gradK1", "0,*", "gradK1[1]", QEF_SLX_MAP_VELOCITY, false},
      {"Smooth1", "1,*,1,1", "Smooth1[1]", QEF_SLX_MAP_DENSITY, false},
      {"Lapsigs", "*", "Lapsigs", QEF_SLX_MAP_VELOCITY, false},
      {"diffu", "*", "diffu", QEF_SLX_MAP_DENSITY, false},
      {"enhance", "0.1,*", "enhance[1]", QEF_SLX_MAP_VELOCITY, false},
      {"power", "*", "power", QEF_SLX_MAP_SIGNED, false},
      {"noiseAmplification", "*", "noiseAmplification", QEF_SLX_MAP_DENSITY, false},
      {"noiseReduction", "*", "noiseReduction", QEF_SLX_MAP_VELOCITY, false},
      {"dogSigma1", "*", "dogSigma1", QEF_SLX_MAP_DENSITY, false},
      {"dogSigma2", "*", "dogSigma2", QEF_SLX_MAP_VELOCITY, false},
      {"dogWeight", "*", "dogWeight", QEF_SLX_MAP_DENSITY, false},
      {"noiseMix", "*", "noiseMix", QEF_SLX_MAP_VELOCITY, false},
      {"usmsigma", "*", "usmsigma", QEF_SLX_MAP_SIGNED, false},
      {"step", "*,0.8", "step[0]", QEF_SLX_MAP_DENSITY, true},
      {"alpha", "0.9,*", "alpha[1]", QEF_SLX_MAP_VELOCITY, true},
      {"sigma", "1,*", "sigma[1]", QEF_SLX_MAP_SIGNED, true},
      {"rho", "*,1", "rho[0]", QEF_SLX_MAP_VELOCITY, true}};
  std::map<int, cv::Mat1i> fresh;
  for (const int map : {0, 1, 2}) fresh[map] = Scanner(1, 1).Picture(map);
  LogCapture log;
  for (const auto& [key, pattern, culprit, map, readByEveryMap] : cases) {
    const char* section =
        map == QEF_SLX_MAP_VELOCITY ? "SLXKSpeckelParamvel" : "SLXKSpeckelParamden";
    for (const std::string value : {"nan", "inf", "-inf"}) {
      const std::string refusal = std::string(culprit) + " is " + value;
      std::string text = pattern;
      text.replace(text.find('*'), 1, value);
      SlxScanner scanner = Scanner(1, 1);
      scanner.presets.Set(section, key, text);
      scanner.Send();
      scanner.upper = scanner.lower = 7;
      EXPECT_FALSE(scanner.Calculate(map)) << refusal;
      EXPECT_TRUE(log.Refused(refusal));
      EXPECT_EQ(std::pair(scanner.lower, scanner.upper), std::pair(7.0, 7.0)) << refusal;

      qef_host_presets_set(scanner.presets, section, key, nullptr);
      if (!readByEveryMap) scanner.Send();
      EXPECT_TRUE(Matches(scanner.Picture(map), fresh[map])) << refusal;
      EXPECT_THAT(log.TakeReports(), testing::IsEmpty()) << refusal;
    }
  }
  // The maps that do without the filter take such presets.
  for (const auto& [variant, mode] : {std::pair(0, 1), {1, 0}}) {
    SlxScanner scanner = Scanner(variant, mode);
    scanner.presets.Set("SLXKSpeckelParamden", "k_cfd", "nan")
        .Set("SLXKSpeckelParamden", "sigma", "nan,nan");
    scanner.Send();
    EXPECT_TRUE(scanner.Calculate(QEF_SLX_MAP_DENSITY)) << variant;
    EXPECT_THAT(log.TakeReports(), testing::IsEmpty()) << variant;
  }
}

// A double beyond float's range filters as the largest float of its sign: it is not refused as
// infinite.
TEST(SlxMaps, TakeASpecklePresetBeyondFloatsRangeAsTheLargestFloat) {
  const char* vel = "SLXKSpeckelParamvel";
  LogCapture log;
  for (const char* key : {"usmsigma", "dogSigma2", "dogWeight"}) {
    for (const auto& [beyond, largest] : {std::pair("1e300", "3.4028234663852886e38"),
                                          std::pair("-1e300", "-3.4028234663852886e38")}) {
      SCOPED_TRACE(testing::Message() << key << " " << beyond);
      SlxScanner huge = Scanner(1, 1);
      SlxScanner widest = Scanner(1, 1);
      huge.presets.Set(vel, {{"defactor", "1,0"}, {key, beyond}});
      widest.presets.Set(vel, {{"defactor", "1,0"}, {key, largest}});
      huge.Send();
      widest.Send();
      EXPECT_TRUE(
          Matches(huge.Picture(QEF_SLX_MAP_VELOCITY), widest.Picture(QEF_SLX_MAP_VELOCITY)));
      EXPECT_TRUE(huge.Calculate(QEF_SLX_MAP_VELOCITY));
      EXPECT_THAT(log.TakeReports(), testing::IsEmpty());
    }
  }
}

// Finite presets may still take the speckle filter's float arithmetic out of its range: the steps
// of a diffusion setting between its two ends, or a product in a step. Such a map is refused,
// naming the presets, before anything is written; the object then filters as fresh presets do.
// Values just inside give a picture and are taken.
TEST(SlxMaps, RefuseSpecklePresetsThatTakeTheFilterBeyondFloatsRange) {
  using Entries = std::vector<std::pair<const char*, const char*>>;
  struct Case {
    Entries entries;
    const char* culprit;  // null where the map is taken
    double scale = 2;     // maps of 40 x 32
  };
  // Where this phantom's detail is weighted: on maps of 200 x 160, with a coarsest level of 50
  // x 40.
  const Entries fewerLevels{{"SLXLevels", "3"}};
  const Entries noise{{"defactor", "1,0"}};
  const auto with = [](Entries entries, const char* key, const char* value) {
    entries.emplace_back(key, value);
    return entries;
  };
  const Case cases[] = {
      {{{"step", "1e37,1e37"}}, "step 1e+37,1e+37"},
      {{{"step", "3.4e38,3.4e38"}}, "step 3.4e+38,3.4e+38"},
      {{{"step", "0.8,3.4e38"}}, "step 0.8,3.4e+38"},
      {{{"step", "-3.4e38,3.4e38"}}, "step -3.4e+38,3.4e+38"},
      {{{"step", "3.4e38,-3.4e38"}}, "step 3.4e+38,-3.4e+38"},
      {{{"alpha", "0.9,1e38"}}, "alpha 0.9,1e+38"},
      {{{"alpha", "1e38,1e38"}}, "alpha 1e+38,1e+38"},
      {with(fewerLevels, "k_cfd", "1e300"), "k_cfd 3.40282e+38", 10},
      {with(fewerLevels, "k_cfd", "-1e300"), "k_cfd -3.40282e+38", 10},
      {with(noise, "noiseReduction", "1e300"), "noiseReduction 3.40282e+38"},
      {with(noise, "noiseReduction", "-1e300"), "noiseReduction -3.40282e+38"},
      {{{"step", "1e36,1e36"}}, nullptr},
      {{{"step", "-3.4e38,-3.4e38"}}, nullptr},  // a step below 0 diffuses nothing
      {{{"alpha", "1e36,1e36"}}, nullptr},
      {with(fewerLevels, "k_cfd", "1e30"), nullptr, 10},
      {with(noise, "noiseReduction", "1e30"), nullptr}};
  std::map<int, cv::Mat1i> fresh;
  for (const int map : {0, 1, 2}) fresh[map] = Scanner(1, 1).Picture(map);
  LogCapture log;
  for (const auto& [entries, culprit, scale] : cases) {
    for (const int map : {0, 1, 2}) {
      const std::string section =
          map == QEF_SLX_MAP_VELOCITY ? "SLXKSpeckelParamvel" : "SLXKSpeckelParamden";
      SCOPED_TRACE(testing::Message()
                   << entries.back().first << " " << entries.back().second << ", map " << map);
      SlxScanner scanner = Scanner(1, 1);
      scanner.param.scale = scale;
      for (const auto& [key, value] : entries) scanner.presets.Set(section, key, value);
      scanner.planes[2](0, 0) = -3;
      scanner.Send();
      scanner.upper = scanner.lower = 7;
      const cv::Mat1i picture = scanner.Picture(map);
      if (culprit == nullptr) {
        EXPECT_THAT(log.TakeReports(), testing::IsEmpty());
        double lowest = 0;
        double highest = 0;
        cv::minMaxIdx(picture, &lowest, &highest);
        EXPECT_EQ(std::pair(lowest, highest), std::pair(0.0, 255.0));
        continue;
      }
      EXPECT_THAT(log.TakeReports(),
                  testing::ElementsAre(testing::AllOf(
                      testing::HasSubstr(culprit), testing::HasSubstr("of " + section),
                      testing::HasSubstr("float's range, which ends at 3.40282e+38"))));
      EXPECT_EQ(std::pair(scanner.lower, scanner.upper), std::pair(7.0, 7.0));
      EXPECT_EQ(scanner.planes[2](0, 0), -3);
      EXPECT_TRUE(Matches(picture, cv::Mat1i(kSize, SlxScanner::kTissue)));

      for (const auto& [key, value] : entries) {
        qef_host_presets_set(scanner.presets, section.c_str(), key, nullptr);
      }
      scanner.param.scale = 10;
      scanner.Send();
      EXPECT_TRUE(Matches(scanner.Picture(map), fresh[map]));
    }
  }
  // So is a density whose power leaves float's range: 1e200 ^ 0.3 is 1e60, a quarter of it once
  // blurred, while 1e100 ^ 0.3 fits.
  for (const double density : {1e200, 1e100}) {
    SlxScanner scanner = Scanner(1, 1);
    scanner.planes[0](Artery().Middle(kSize)) = density;
    scanner.upper = 7;
    EXPECT_EQ(scanner.Calculate(QEF_SLX_MAP_DENSITY), density < 1e150) << density;
    if (density > 1e150) {
      EXPECT_THAT(log.TakeReports(),
                  testing::ElementsAre(testing::AllOf(
                      testing::HasSubstr("SLXKSpeckelParamden takes reaches 2.48678e+59"),
                      testing::HasSubstr("ends at 3.40282e+38"))));
      EXPECT_EQ(scanner.upper, 7);
    } else {
      EXPECT_THAT(log.TakeReports(), testing::IsEmpty());
    }
  }
}

}  // namespace
}  // namespace qef::test
