/*
 * Checks vessel tracing and measuring on drawn phantoms of known geometry, and fast marching and
 * profile fitting on arrays small enough to solve by hand. Trace and Crossing wrap the two library
 * calls: they preset the outputs with marker values, make the call in their constructor and pass
 * the returned array through TakePairs, which copies and releases it. A test can then tell outputs
 * that were written from outputs left alone. Reports are read through LogCapture, which has to
 * exist before the calls it is to observe.
 */
#include <array>
#include <cmath>
#include <numbers>

#include <gmock/gmock.h>

#include "phantoms/host.h"
#include "phantoms/vesselshapes.h"
#include "qef_filters.h"
#include "slxmeasure/fastmarching.h"
#include "slxmeasure/profilefit.h"
#include "tests/support/logcapture.h"

namespace qef::test {
namespace {

using Points = std::vector<cv::Point2d>;
using phantom::CentreLine;
using phantom::DrawVessel;
using std::numbers::pi;
using testing::DoubleNear;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pointwise;

// Takes over an array of x, y pairs returned by the library, so the caller must not use it
// afterwards. Null gives no points whatever the count says.
Points TakePairs(double* pairs, int count) {
  Points points;
  for (int i = 0; pairs != nullptr && i < count; ++i)
    points.emplace_back(pairs[2 * i], pairs[2 * i + 1]);
  // Runs for null as well, so the callers need no branch of their own.
  QEF_ReleaseSLXCurvaturePoints(pairs);
  return points;
}

// Holds the outcome of one tracing. The marks must not be empty, because the address of the first
// is taken, and they are read as consecutive doubles x, y, x, y.
struct Trace {
  Trace(const cv::Mat1b& image, const Points& marks) {
    double* pairs = QEF_CalSLXCurvature(nullptr, image.data, image.cols, image.rows, &marks[0].x,
                                        static_cast<int>(marks.size()), &tortuosity, &count);
    // An empty path alone would not tell null from an array with a count of 0.
    isNull = pairs == nullptr;
    path = TakePairs(pairs, count);
  }

  // Stays at -1 if the call writes nothing, as on a refusal; a trace that finds nothing sets it to
  // 0.
  double tortuosity = -1;
  int count = -1;
  bool isNull;
  Points path;
};

// The vessel is 200 pixels long about the image centre and the path has about two points a pixel,
// hence a count above 390.
TEST(Tortuosity, IsOneForStraightVesselsAtAnyAngle) {
  for (const double degrees : {0, 10, 22, 45, 67, 90, 112, 160}) {
    const cv::Point2d along(std::cos(degrees * pi / 180), std::sin(degrees * pi / 180));
    const Points line =
        CentreLine([&](double t) { return cv::Point2d(120, 120) + (200 * t - 100) * along; });
    cv::Mat1b image = cv::Mat1b::zeros(240, 240);
    DrawVessel(image, line, 7);
    const Trace trace(image, {line.front(), line.back()});
    EXPECT_NEAR(trace.tortuosity, 1, 0.03) << degrees;
    ASSERT_GT(trace.count, 390);
    // The path runs from the last mark back to the first, so its end is compared with the front of
    // the line.
    EXPECT_LT(cv::norm(trace.path.back() - line.front()), std::sqrt(2));  // within its pixel
    double offset = 0;
    // The cross product with the unit vector along the vessel is the signed distance from its
    // axis. Steps to either side cancel out in the mean, while a constant sideways shift does not.
    for (const cv::Point2d& point : trace.path) offset += along.cross(point - line.front());
    EXPECT_NEAR(offset / trace.count, 0, 0.5) << degrees;
  }
}

// The arc is 100 * pi long over a chord of 200, so its tortuosity is pi / 2, about 1.57. The mark
// (150, 60) is the top of the arc and must not change that.
TEST(Tortuosity, FollowsAHalfCircleWhereverTheMarksConfineIt) {
  const cv::Point2d centre(150, 160);
  const Points arc = CentreLine(
      [&](double t) { return centre + 100 * cv::Point2d(std::cos(pi * t), -std::sin(pi * t)); });
  cv::Mat1b image = cv::Mat1b::zeros(200, 300);
  DrawVessel(image, arc, 9);
  for (const Points& marks :
       {Points{arc.front(), arc.back()}, {arc.front(), {150, 60}, arc.back()}}) {
    const Trace trace(image, marks);
    EXPECT_NEAR(trace.tortuosity / (pi / 2), 1, 0.03);
    for (const cv::Point2d& point : trace.path) ASSERT_NEAR(cv::norm(point - centre), 100, 1.5);
  }
  // The centre lies on row 160 with both ends. These three marks hold the path near the chord,
  // where the ratio is close to 1, instead of letting it go round by the arc.
  EXPECT_LT(Trace(image, {arc.front(), centre, arc.back()}).tortuosity, 1.2);
}

// From x = 5 to x = 5990 there are 5985 pixels, which at two points a pixel make 11970 points.
TEST(Tortuosity, APathMayBeOfAnyLength) {
  cv::Mat1b image = cv::Mat1b::zeros(9, 6000);
  image.rowRange(3, 6) = 200;
  const Trace trace(image, {{5, 4}, {5990, 4}});
  EXPECT_NEAR(trace.count, 2 * 5985, 2);
}

// Finding nothing differs from a refusal: both outputs become 0 and nothing is logged. The inputs
// are a black image, an evenly bright one, a single mark, and two marks beyond the right edge.
TEST(Tortuosity, NothingToTraceGivesNullAndZeros) {
  LogCapture log;
  cv::Mat1b image = cv::Mat1b::zeros(40, 40);
  const auto expectNothing = [&](const Points& marks) {
    const Trace trace(image, marks);
    EXPECT_TRUE(trace.isNull);
    EXPECT_EQ(std::pair(trace.tortuosity, trace.count), std::pair(0.0, 0));
  };
  expectNothing({{5, 5}, {30, 30}});
  image = 200;
  expectNothing({{5, 5}, {30, 30}});
  image.rowRange(0, 20) = 0;
  expectNothing({{5, 25}});
  expectNothing({{50, 25}, {60, 25}});
  EXPECT_THAT(log.TakeReports(), IsEmpty());
}

// A refusal reports once and writes neither output, as every refusal of the library does.
TEST(Tortuosity, ARefusalLeavesBothOutputsUntouched) {
  cv::Mat1b image = cv::Mat1b::zeros(64, 64);
  DrawVessel(image, CentreLine([](double t) { return cv::Point2d(32, 2 + 60 * t); }), 5);
  // The case with NAN in the third mark shows that the end is the last mark, not the second. In
  // the last case the marks all have x = -9, left of the image.
  const struct {
    Points marks;
    const char* culprit;
  } cases[] = {{{{NAN, 6}, {32, 58}}, "x of points"},
               {{{32, 6}, {32, INFINITY}}, "y of points"},
               {{{-INFINITY, 6}, {32, 58}}, "x of points"},
               {{{32, 6}, {20, 30}, {NAN, 58}}, "x of points"},
               {{{-9, 5}, {-9, 6}, {-9, 7}}, "points span nothing"}};
  LogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.culprit);
    // Neither a result nor the zeros of an empty trace can be mistaken for -7.
    double tortuosity = -7;
    int count = -7;
    EXPECT_EQ(QEF_CalSLXCurvature(nullptr, image.data, image.cols, image.rows, &c.marks[0].x,
                                  static_cast<int>(c.marks.size()), &tortuosity, &count),
              nullptr);
    EXPECT_TRUE(log.Refused(c.culprit));
    EXPECT_EQ(std::pair(tortuosity, count), std::pair(-7.0, -7));
  }
  double tortuosity = -7;
  int count = -7;
  EXPECT_EQ(
      QEF_CalSLXCurvature(nullptr, nullptr, 64, 64, &cases[0].marks[0].x, 2, &tortuosity, &count),
      nullptr);
  EXPECT_TRUE(log.Refused("img"));
  EXPECT_EQ(std::pair(tortuosity, count), std::pair(-7.0, -7));
  // The same image still traces after the refusals: 52 rows at two points each give about 104.
  const Trace traced(image, {{32, 6}, {33, 58}});
  EXPECT_FALSE(traced.isNull);
  EXPECT_GT(traced.count, 90);
}

// A further point that is not finite lies nowhere, as one outside the image does; an end that is
// not finite is refused.
TEST(Tortuosity, PointsThatAreNotFinite) {
  const Points arc = CentreLine([](double t) {
    return cv::Point2d(150, 160) + 100 * cv::Point2d(std::cos(pi * t), -std::sin(pi * t));
  });
  cv::Mat1b image = cv::Mat1b::zeros(200, 300);
  DrawVessel(image, arc, 9);
  const Trace outside(image, {arc.front(), {-50, -50}, arc.back()});
  ASSERT_FALSE(outside.isNull);
  // Makes sure the middle mark matters here. If a mark on the arc gave the same path as one
  // outside, the comparisons below would prove nothing.
  ASSERT_NE(Trace(image, {arc.front(), {150, 60}, arc.back()}).path, outside.path);
  LogCapture log;
  for (const double value : {double{NAN}, double{INFINITY}, -double{INFINITY}}) {
    for (const int coordinate : {0, 1}) {
      SCOPED_TRACE(testing::Message() << value << " as coordinate " << coordinate);
      Points marks{arc.front(), {150, 60}, arc.back()};
      (coordinate == 0 ? marks[1].x : marks[1].y) = value;
      const Trace further(image, marks);
      EXPECT_EQ(std::pair(further.tortuosity, further.count),
                std::pair(outside.tortuosity, outside.count));
      EXPECT_EQ(further.path, outside.path);
      for (const std::size_t end : {std::size_t{0}, std::size_t{2}}) {
        // Starts from good marks again, so that the end is the only bad one.
        Points ends{arc.front(), {150, 60}, arc.back()};
        (coordinate == 0 ? ends[end].x : ends[end].y) = value;
        const Trace refused(image, ends);
        EXPECT_TRUE(refused.isNull);
        // These are the values Trace presets, so neither output was written.
        EXPECT_EQ(std::pair(refused.tortuosity, refused.count), std::pair(-1.0, -1));
        EXPECT_TRUE(log.Refused("of points"));
      }
    }
  }
}

TEST(FastMarching, SolvesTheUpwindEquationAndKeepsTheBandsOrder) {
  // A direct neighbour of the seed gets exactly 3, not 1 / 0.3 = 3.33, and the next pixel out adds
  // 1 / 0.3. The diagonal one has two neighbours at 3 and solves 2 * (t - 3)^2 = (1 / 0.3)^2, so t
  // is about 5.357.
  FastMarching fromPoint = FastMarching::fastMarchFromPoint(cv::Mat1d(5, 5, 0.3), {2, 2});
  EXPECT_EQ(fromPoint.TimeAt({1, 2}), 3);
  EXPECT_NEAR(fromPoint.TimeAt({0, 2}), 3 + 1 / 0.3, 1e-12);
  EXPECT_NEAR(fromPoint.TimeAt({1, 1}), 3 + std::sqrt(0.5) / 0.3, 1e-12);

  // Of two equal pixels in a ring the first keeps its seed; the second then sees the ring's corner.
  cv::Mat1b ring(3, 4, 255);
  ring(cv::Rect(1, 1, 2, 1)) = 0;
  FastMarching fromSet = FastMarching::fastMarchFromSet(ring);
  // With a zero neighbour on both axes 2 * t^2 = 1, so t = sqrt(0.5). The value 1 below is what a
  // single zero neighbour gives.
  EXPECT_NEAR(fromSet.TimeAt({2, 1}), std::sqrt(0.5), 1e-12);
  EXPECT_EQ(fromSet.TimeAt({1, 1}), 1);
}

TEST(ProfileFit, OnePeakIsWorkedOutByHand) {
  // Half height is crossed at samples 1 and 3, so the width is 2. A Gaussian of that width is
  // 1/16, 1/2 and 1 at samples 0, 1 and 2; less 1/16 and divided by 15/16 that is 0, 7/15 and 1.
  const ProfileFit fit = fitVesselProfile({0, 0.5, 1, 0.5, 0}, 0.005);
  ASSERT_EQ(fit.peaks.size(), 1u);
  EXPECT_EQ(std::pair(fit.peaks[0].sample, fit.peaks[0].width), std::pair(2, 2.0));
  EXPECT_THAT(fit.curve,
              Pointwise(DoubleNear(1e-12), std::array{0.0, 7 / 15.0, 1.0, 7 / 15.0, 0.0}));
}

TEST(ProfileFit, PeaksNeedProminenceAndEndAtTheirSaddles) {
  using Peaks = std::vector<std::pair<int, double>>;
  // A plateau counts from its first sample, and rises at the border are no peaks. In the fifth
  // case the first peak reaches from the half height at 0.5 to the saddle at 2, so it is 1.5 wide.
  // In the last, 0.75 stands only 0.125 above its saddle, less than 0.25, so it is dropped and the
  // first peak runs on to 3.5.
  const std::pair<std::vector<double>, Peaks> cases[] = {
      {{0, 0, 1, 1, 0, 0}, {{2, 2}}},
      {{1, 0.5, 0, 0.5, 1}, {}},
      {{-1, 0, -1}, {}},
      {{1}, {}},
      {{0, 1, 0.75, 1, 0}, {{1, 1.5}, {3, 1.5}}},
      {{0, 1, 0.5, 0.75, 0}, {{1, 1.5}, {3, 1.5}}},
      {{0, 1, 0.625, 0.75, 0.25, 0}, {{1, 3}}},
  };
  for (const auto& [values, expected] : cases) {
    Peaks found;
    for (const ProfilePeak& peak : fitVesselProfile(values, 0.25).peaks)
      found.emplace_back(peak.sample, peak.width);
    EXPECT_EQ(found, expected);
  }
}

// Holds one measurement along a line. Profile points start at -1, as do the two maxima, so that a
// test sees which of them the call wrote.
struct Crossing {
  Crossing(const cv::Mat1b& image, const Points& ends, int samples, double pixelSize = 0.01)
      : profile(samples, {-1, -1}) {
    result.spacingMax = result.widthMax = -1;
    double* pairs = QEF_CalVessMeasureResults(nullptr, image.data, image.cols, image.rows,
                                              &ends[0].x, static_cast<int>(ends.size()), pixelSize,
                                              &result, profile.data(), samples);
    // The peak count starts at 0 through the braces of result, so it is defined even if the call
    // writes nothing.
    peaks = TakePairs(pairs, result.peakCount);
  }

  VessMeasureResult result{};
  std::vector<VessProfilePoint> profile;
  Points peaks;
};

TEST(VesselLine, MeasuresKnownWidthsAndSpacings) {
  const struct { double x, width, grey; } vessels[] = {{40, 8, 120}, {90, 14, 240}, {160, 6, 180}};
  cv::Mat1b image = cv::Mat1b::zeros(40, 202);
  for (const auto& vessel : vessels) {
    DrawVessel(image, CentreLine([&](double t) { return cv::Point2d(vessel.x, 39 * t); }),
               vessel.width, vessel.grey);
  }
  const Crossing line(image, {{0, 20}, {200, 20}}, 401);  // 0.05 a sample, 0.1 a pixel
  ASSERT_EQ(line.peaks.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // 401 samples over 200 pixels are two a pixel, so a vessel at x = 40 peaks at sample 80.
    EXPECT_NEAR(line.peaks[i].x, 2 * vessels[i].x, 1);
    EXPECT_NEAR(line.peaks[i].y / (0.1 * vessels[i].width), 1, 0.05);
    EXPECT_NEAR(line.profile[cvRound(line.peaks[i].x)].y, vessels[i].grey / 240, 0.01);
  }
  const VessMeasureResult& r = line.result;
  // Spacings are 50 and 70 pixels, or 5 and 7; widths are 0.8, 1.4 and 0.6. The variances divide
  // by n - 1: for the spacings (1 + 1) / 1 = 2.
  EXPECT_THAT((std::array{r.spacingMax, r.spacingMin, r.spacingMean, r.spacingVariance, r.widthMax,
                          r.widthMin, r.widthMean, r.widthVariance}),
              Pointwise(DoubleNear(0.02), std::array{7.0, 5.0, 6.0, 2.0, 1.4, 0.6, 0.933, 0.173}));
  EXPECT_THAT((std::array{r.widestIndex, r.narrowestIndex}), ElementsAre(180, 320));
  EXPECT_NEAR(line.profile.back().x, 20, 1e-9);

  // Relative to the brightest vessel the greys are 0.5, 1 and 0.75, so only one passes 0.9. A
  // single peak has no spacing, and that field keeps its -1.
  const host::ScopedSetting setting("DebugHelper", "SLXVessFitThresh", "0.9");
  const Crossing strongest(image, {{0, 20}, {200, 20}}, 401);
  EXPECT_EQ(strongest.peaks.size(), 1u);
  EXPECT_EQ(+strongest.result.spacingMax, -1);
}

TEST(VesselLine, WithoutAPeakTheRecordStaysUntouched) {
  const cv::Mat1b image(10, 10, 200);
  // The profile is still written: its last point lies 8 pixels along, at 0.8, and reads 0 although
  // the image is 200 throughout.
  const Crossing onTheLastColumn(image, {{9, 0}, {9, 8}}, 5);
  EXPECT_THAT(onTheLastColumn.peaks, IsEmpty());
  EXPECT_EQ(+onTheLastColumn.result.widthMax, -1);
  EXPECT_NEAR(onTheLastColumn.profile[4].x, 0.8, 1e-12);
  EXPECT_EQ(onTheLastColumn.profile[4].y, 0);
  // One sample is enough for a profile, which then holds just the start of the line. Three ends,
  // in contrast, write nothing.
  EXPECT_EQ(Crossing(image, {{1, 1}, {5, 5}}, 1).profile[0].x, 0);
  EXPECT_EQ(Crossing(image, {{1, 1}, {5, 5}, {7, 7}}, 5).profile[0].x, -1);
}

TEST(VesselLine, RefusesAPixelSizeThatGivesNoLength) {
  cv::Mat1b image = cv::Mat1b::zeros(20, 60);
  DrawVessel(image, CentreLine([](double t) { return cv::Point2d(30, 19 * t); }), 8);
  LogCapture log;
  // The last two values are finite and positive, yet they are refused too.
  for (const double pixelSize :
       {double{NAN}, double{INFINITY}, -double{INFINITY}, 0.0, -0.0, -0.01, 1e300, 1e-300}) {
    SCOPED_TRACE(pixelSize);
    const Crossing refused(image, {{0, 10}, {59, 10}}, 60, pixelSize);
    EXPECT_THAT(refused.peaks, IsEmpty());
    EXPECT_EQ(+refused.result.widthMax, -1);
    EXPECT_EQ(refused.result.peakCount, 0);
    EXPECT_EQ(refused.profile[1].x, -1);
    EXPECT_TRUE(log.Refused("pixelSize"));
  }
  const Crossing measured(image, {{0, 10}, {59, 10}}, 60, 0.5);
  ASSERT_EQ(measured.peaks.size(), 1u);
  // Lengths come out at ten times the pixel size, so 8 pixels of 0.5 are 40.
  EXPECT_NEAR(measured.result.widthMax, 10 * 0.5 * 8, 2);
  EXPECT_TRUE(log.TakeReports().empty());
}

}  // namespace
}  // namespace qef::test
