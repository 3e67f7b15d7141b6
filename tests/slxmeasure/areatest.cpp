/*
 * Tests the measurements on an area drawn over an image: densities and velocities, histogram,
 * shell outline, perfusion map, fractal dimension, curvature and, apart from them, the
 * transposition. MeasuredArea owns one measuring object per test and passes it to the exported
 * functions, and that object carries state between calls. A trace can be measured after Shell has
 * succeeded, and the colour map drawn is that of the last accepted Perfusion call. Expected values
 * are counted by hand or come from slow versions such as SlowShell and SlowDimension. Outputs
 * filled with -7 beforehand show whether a call wrote to them.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <set>

#include <gmock/gmock.h>
#include <opencv2/imgproc.hpp>

#include "phantoms/host.h"
#include "phantoms/vesselshapes.h"
#include "qef_filters.h"
#include "slxmeasure/otsu.h"
#include "tests/support/images.h"
#include "tests/support/logcapture.h"

namespace qef::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// The record points into the points, so these have to be declared first, and a copy would still
// refer to the original's coordinates: pass areas by reference. The coordinates are x, y pairs,
// hence the half.
struct Area {
  int shape;
  std::vector<double> points;
  SLXMeasureArea record{points.data(), static_cast<int>(points.size() / 2), shape};
};

class MeasuredArea : public testing::Test {
 protected:
  // Appends the arguments that differ between the exports after the common ones. No row step is
  // passed, so the image has to be continuous.
  template <typename Export, typename... Rest>
  auto Measure(Export measure, const cv::Mat1b& image, const Area& area, Rest... rest) {
    return measure(m_object.get(), image.data, image.cols, image.rows, &area.record, rest...);
  }

  // On an area that is exactly the image.
  template <typename Export, typename... Rest>
  auto MeasureAll(Export measure, const cv::Mat1b& image, Rest... rest) {
    cv::Mat1b padded;
    // A rectangle leaves out its last row and column. The extra black ones take that loss, and the
    // corner at 1e9 is cut back to them.
    cv::copyMakeBorder(image, padded, 0, 1, 0, 1, cv::BORDER_CONSTANT);
    return Measure(measure, padded, {QEF_SLX_RECTANGLE, {0, 0, 1e9, 1e9}}, rest...);
  }

  // In an image of 400 x 300 pixels, `thickness` pixels wide; nothing for a null result.
  std::vector<cv::Point> Shell(const Area& outline, double thickness, double pixelSize = 0.5) {
    // Outline points come back as shares of the width and height, 0.5 of 400 being column 200. The
    // thickness is passed in the unit of the pixel size, so that their quotient is the thickness
    // in pixels.
    int count = 0;
    const double* shares =
        QEF_GetShellOuterPoints(m_object.get(), 400, 300, outline.points.data(),
                                outline.record.count, &count, thickness * pixelSize, pixelSize);
    std::vector<cv::Point> shell;
    for (int i = 0; shares != nullptr && i < count; ++i) {
      shell.emplace_back(cv::Point2d(shares[2 * i] * 400, shares[2 * i + 1] * 300));
    }
    return shell;
  }

  QEF_SLXMeasure* Object() { return m_object.get(); }

  // Returns the value; the map comes back through a table that adds 1000.
  double Perfusion(const cv::Mat1b& selector, const cv::Mat1b& values, const Area& area,
                   cv::Rect& box, cv::Mat1i& colours) {
    // This call sets the box, so it must come first: the buffer for the colours takes its size,
    // and the second call draws the map which the object has kept.
    const double value =
        QEF_CalPerfusion(m_object.get(), selector.data, values.data, values.cols, values.rows,
                         &area.record, &box.x, &box.y, &box.width, &box.height);
    std::array<uint32_t, 256> table{};
    // Entry i is 1000 + i, which tells values that went through the table from the zeros that did
    // not.
    for (int i = 0; i < 256; ++i) table[i] = 1000 + i;
    colours.create(box.size());
    QEF_GetPerfusionColorImg(m_object.get(), colours.ptr<uint32_t>(), table.data());
    return value;
  }

 private:
  // The release function is the deleter, so shell and map live as long as one test.
  std::unique_ptr<QEF_SLXMeasure, void (*)(QEF_SLXMeasure*)> m_object{QEF_CreateSLXMeasure(),
                                                                      QEF_SLXMeasure_Release};
};

// Grey 200 in the columns before 200, and 10 from there on.
cv::Mat1b HalfBright() {
  cv::Mat1b image(300, 400, 10);
  image.colRange(0, 200) = 200;
  return image;
}

TEST(MeasureOtsu, TakesTheFirstBestLevelAndIgnoresWhite) {
  // Levels 10 to 199 all separate the two greys equally well; the first is due. In the mask below
  // just black remains once 255 is left out.
  EXPECT_EQ(OtsuThreshold(HalfBright()), 10);
  EXPECT_EQ(OtsuThreshold(HalfBright() > 100), 0);
  // Stops at 254, since OpenCV counts 255 and could otherwise choose differently.
  const cv::Mat1b noise = RandomFrame({50, 40}, 1, 0, 254);
  cv::Mat1b binary;
  EXPECT_EQ(OtsuThreshold(noise), cv::threshold(noise, binary, 0, 255, cv::THRESH_OTSU));
  EXPECT_TRUE(Matches(binarizeOtsu(noise), binary));
}

TEST_F(MeasuredArea, EachShapeCoversItsKnownArea) {
  // The rectangle's corners come in either order and are cut to whole pixels: columns 196 to 202
  // and rows 5 to 19, four of the seven columns being bright. The square polygon drops its point
  // at 401. The triangle has a quarter of its area on the dark side. The ellipse is given by the
  // ends of two axes, 200 and 100 long, around the centre 200, 150.
  const struct {
    Area area;
    double pixels, density, tolerance;
  } cases[] = {
      {{QEF_SLX_RECTANGLE, {203.7, 5.2, 196.1, 20.9}}, 7 * 15, 4.0 / 7, 0},
      {{QEF_SLX_POLYGON, {100, 0, 400, 0, 400, 300, 401, 9, 100, 300, 100, 0}},
       300 * 300,
       1.0 / 3,
       0},
      {{QEF_SLX_POLYGON, {100, 50, 300, 50, 100, 250}}, 200 * 100, 0.75, 0.02},
      {{QEF_SLX_ELLIPSE, {120, 90, 280, 210, 230, 110, 170, 190}},
       std::numbers::pi * 100 * 50,
       0.5,
       0.02},
  };
  for (const auto& c : cases) {
    DenMeasureResults results{};
    // A shape other than a trace fills the first group and must leave the second alone.
    results.groups[1].area = -7;
    ASSERT_TRUE(Measure(QEF_CalDenMeasureResults, HalfBright(), c.area, 0.5, &results));
    EXPECT_NEAR(results.groups[0].area * 4, c.pixels, c.pixels * c.tolerance);
    EXPECT_NEAR(results.groups[0].density, c.density, c.tolerance);
    EXPECT_EQ(results.groups[0].density, Measure(QEF_CalSLXDen, HalfBright(), c.area));
    EXPECT_EQ(results.groups[1].area, -7);
  }
}

TEST_F(MeasuredArea, AnAreaThatCannotBeBuiltFailsQuietly) {
  LogCapture log;
  // In turn: a rectangle one column wide, a single corner, polygons with two points or two finite
  // ones, ellipses with three points, with a point outside and with an axis of length 0, a trace
  // without a shell, and a shape of 5.
  const Area areas[] = {{QEF_SLX_RECTANGLE, {5, 5, 6, 50}},
                        {QEF_SLX_RECTANGLE, {5, 5}},
                        {QEF_SLX_POLYGON, {5, 5, 50, 50}},
                        {QEF_SLX_POLYGON, {5, 5, 5, 50, NAN, 9}},
                        {QEF_SLX_ELLIPSE, {10, 50, 90, 50, 50, 30}},
                        {QEF_SLX_ELLIPSE, {10, 50, 401, 50, 50, 30, 50, 70}},
                        {QEF_SLX_ELLIPSE, {10, 50, 90, 50, 50, 30, 50, 30}},
                        {QEF_SLX_TRACE, {5, 5, 50, 5, 50, 50}},
                        {5, {5, 5, 50, 5, 50, 50}}};
  for (const Area& area : areas) {
    EXPECT_FALSE(Measure(QEF_CalVelMeasureResults, HalfBright(), area, 1, nullptr))
        << &area - areas;
  }
  EXPECT_EQ(Measure(QEF_CalSLXVel, {}, {QEF_SLX_RECTANGLE, {0, 0, 9, 9}}), 0);
  EXPECT_THAT(log.TakeReports(), IsEmpty());
  EXPECT_EQ(QEF_CalSLXVel(nullptr, HalfBright().data, 400, 300, &areas[7].record), 0);
  EXPECT_TRUE(log.Refused("handle"));
}

// An infinite corner is the image's edge, and a point that is not finite is dropped as one outside
// the image is; a NaN corner names no place and is refused.
TEST_F(MeasuredArea, CoordinatesThatAreNotFinite) {
  const double edge = Measure(QEF_CalSLXDen, HalfBright(), {QEF_SLX_RECTANGLE, {5, 5, 399, 299}});
  EXPECT_EQ(Measure(QEF_CalSLXDen, HalfBright(), {QEF_SLX_RECTANGLE, {5, 5, INFINITY, INFINITY}}),
            edge);
  const double triangle =
      Measure(QEF_CalSLXDen, HalfBright(), {QEF_SLX_POLYGON, {5, 5, 300, 5, 5, 200}});
  // Two zeros or two equal values would let the comparisons below pass by accident.
  ASSERT_GT(std::min(edge, triangle), 0);
  ASSERT_NE(edge, triangle);
  for (const double value : {NAN, INFINITY, -INFINITY}) {
    EXPECT_EQ(
        Measure(QEF_CalSLXDen, HalfBright(), {QEF_SLX_POLYGON, {5, 5, 300, 5, value, 100, 5, 200}}),
        triangle)
        << value;
  }
  LogCapture log;
  EXPECT_EQ(Measure(QEF_CalSLXDen, HalfBright(), {QEF_SLX_RECTANGLE, {5, 5, NAN, 200}}), 0);
  EXPECT_TRUE(log.Refused("no corner"));
}

TEST_F(MeasuredArea, StatisticsLeaveOutBlackAndTheHistogramAccumulates) {
  // The grey values 10, 20, 60 and 10 have a mean of 25 and squared deviations of 1700, divided by
  // 3. The area still counts all six pixels: 6 * 2 * 2 = 24.
  const cv::Mat1b image = (cv::Mat1b(2, 3) << 0, 10, 20, 0, 60, 10);
  VelMeasureResults results{};
  ASSERT_TRUE(MeasureAll(QEF_CalVelMeasureResults, image, 2, &results));
  const VelMeasureGroup& group = results.groups[0];
  EXPECT_THAT((std::array{group.valueMax, group.valueMin, group.valueMean, group.valueVariance,
                          group.area}),
              ElementsAre(60, 10, 25, 1700 / 3.0, 24));
  EXPECT_EQ(MeasureAll(QEF_CalSLXVel, image), 25);

  std::array<HistogramBin, 256> bins{};
  EXPECT_FALSE(MeasureAll(QEF_CalHistogarm, image, bins.data(), 255));
  for (int call = 0; call < 2; ++call)
    EXPECT_TRUE(MeasureAll(QEF_CalHistogarm, image, bins.data(), 256));
  // Two calls add up, and here black counts: two black pixels twice make 4.
  EXPECT_THAT(
      (std::array{bins[0].count, bins[10].count, bins[11].count, bins[60].count, bins[60].grey}),
      ElementsAre(4, 4, 0, 2, 60));
}

// A count that the histogram would add to must be a finite number; otherwise the call is refused
// and no bin changes.
TEST_F(MeasuredArea, AHistogramRefusesACountThatIsNotFinite) {
  LogCapture log;
  for (const double count : {double{NAN}, double{INFINITY}, -double{INFINITY}}) {
    std::array<HistogramBin, 256> bins{};
    for (HistogramBin& bin : bins) bin = {-1, 7};
    // No pixel is 150, so the image has nothing to add to this bin, but its count is checked as
    // well.
    bins[150].count = count;
    const std::array<HistogramBin, 256> before = bins;
    EXPECT_FALSE(MeasureAll(QEF_CalHistogarm, HalfBright(), bins.data(), 256)) << count;
    EXPECT_TRUE(log.Refused("bins[150].count")) << count;
    // Compared as bytes, because a NaN is not equal to itself.
    EXPECT_EQ(std::memcmp(bins.data(), before.data(), sizeof(bins)), 0) << count;
    bins[150].count = 7;
    ASSERT_TRUE(MeasureAll(QEF_CalHistogarm, HalfBright(), bins.data(), 256));
    EXPECT_THAT((std::array{bins[10].count, bins[150].count, bins[200].count}),
                ElementsAre(7 + 200 * 300, 7, 7 + 200 * 300));
  }
}

TEST_F(MeasuredArea, ATraceMeasuresTheBandTheShellAndTheInside) {
  const Area trace{QEF_SLX_TRACE, {150, 100, 250, 100, 250, 200, 150, 200}};
  cv::Mat1b image(300, 400, 30);
  image(cv::Rect(150, 100, 101, 101)) = 200;
  // Has to come before measuring: the trace takes its outer border from the shell kept in the
  // object.
  ASSERT_FALSE(Shell(trace, 20).empty());
  DenMeasureResults results{};
  ASSERT_TRUE(Measure(QEF_CalDenMeasureResults, image, trace, 1, &results));
  // References into results, so the second measurement below shows up in them too.
  const auto& [band, shell, inside] = results.groups;
  // A disk 40 pixels across reaches 19.5 from its centre, and the box drops a row and a column.
  EXPECT_NEAR(band.area, 4 * 101 * 19.5 + std::numbers::pi * 19.5 * 19.5 - 2 * 101, 90);
  // The shell group is the band plus all it encloses, here 101 x 101 pixels with the outline; the
  // inside loses a row and a column.
  EXPECT_EQ(shell.area, band.area + 101 * 101);
  EXPECT_EQ(inside.area, 100 * 100);
  EXPECT_THAT((std::array{band.density, shell.density, inside.density}),
              ElementsAre(0, 101 * 101 / shell.area, 1));
  EXPECT_THAT((std::array{band.greyMax, shell.greyMin, inside.greyMin}), ElementsAre(30, 30, 200));

  // A trace within one row has no inside.
  ASSERT_TRUE(Measure(QEF_CalDenMeasureResults, image,
                      {QEF_SLX_TRACE, {160, 150, 170, 150, 180, 150}}, 1, &results));
  // The group held an area of 10000 before, so the zeros must have been written.
  EXPECT_EQ(inside.area + inside.density + inside.fractalDim, 0);
}

TEST_F(MeasuredArea, TheShellLiesItsThicknessAway) {
  const Area point{0, {200, 150}};
  for (const double thickness : {10.3, 40.0, 100.0}) {
    const std::vector<cv::Point> shell = Shell(point, thickness);
    ASSERT_GT(shell.size(), 8u);
    for (const cv::Point pixel : shell) {
      EXPECT_NEAR(cv::norm(pixel - cv::Point(200, 150)), thickness, 2 + thickness / 20);
    }
  }
  const Area triangle{QEF_SLX_TRACE, {10, 10, 10, 50, 50, 10}};
  EXPECT_EQ(cv::boundingRect(Shell(triangle, 1e300)), cv::Rect(0, 0, 400, 300));
  // Twice 0.4 is less than one pixel, so nothing grows and the triangle's own outline comes back,
  // 10 to 50 in both directions.
  EXPECT_EQ(cv::boundingRect(Shell(triangle, 0.4)), cv::Rect(10, 10, 41, 41));

  // Neither of these disturbs the shell.
  LogCapture log;
  EXPECT_THAT(Shell({0, {-5, -5}}, 3), IsEmpty());
  EXPECT_THAT(Shell(point, -1), IsEmpty());
  EXPECT_TRUE(log.Refused("shellThickness / pixelSize is -1"));
  // 5793 squared is 33558849, just over the limit, and the other two exceed it by one. No image is
  // passed, so nothing this large is allocated here.
  for (const cv::Size size : {cv::Size(5793, 5793), cv::Size(1, 33554433), cv::Size(33554433, 1)}) {
    int count = -7;
    EXPECT_EQ(QEF_GetShellOuterPoints(Object(), size.width, size.height, point.points.data(), 1,
                                      &count, 10, 1),
              nullptr);
    EXPECT_TRUE(log.Refused("may have at most 33554432")) << size;
    EXPECT_EQ(count, -7);
  }
  VelMeasureResults results{};
  EXPECT_TRUE(Measure(QEF_CalVelMeasureResults, HalfBright(), triangle, 1, &results));
}

// The outline of the drawn points dilated disk by disk, each of at most 50 pixels across, until
// their diameters add up to twice the thickness: the slow, obvious growth.
std::vector<cv::Point2d> SlowShell(cv::Size size, const std::vector<cv::Point>& drawn,
                                   double thickness) {
  cv::Mat1b region = cv::Mat1b::zeros(size);
  cv::drawContours(region, std::vector<std::vector<cv::Point>>{drawn}, 0, 255, cv::FILLED);
  // A thickness of 61.5 gives 123, taken as 50, 50 and 23; 10.3 gives 20, as the fraction is cut
  // off.
  for (int left = static_cast<int>(2 * thickness); left >= 1; left -= 50) {
    const int diameter = std::min(left, 50);
    cv::dilate(region, region, cv::getStructuringElement(cv::MORPH_ELLIPSE, {diameter, diameter}));
  }
  std::vector<std::vector<cv::Point>> outlines;
  cv::findContours(region, outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
  std::vector<cv::Point2d> shares;
  for (const cv::Point point : outlines.at(0)) {
    shares.emplace_back(double(point.x) / size.width, double(point.y) / size.height);
  }
  return shares;
}

// Thin images, outlines on the border, remainders of odd and even size, and growths that nearly
// cover the image (the image is taken as covered from 2 (w + h) + 50 on): where a growth in one
// pass could part from the chain of disks.
TEST(Shell, GrowsAsTheChainOfDisksDoes) {
  const struct {
    cv::Size size;
    std::vector<cv::Point> drawn;
    std::vector<double> thicknesses;
  } cases[] = {
      {{400, 300}, {{200, 150}}, {1, 1.5, 10.3, 24.5, 25, 40, 61.5, 100, 187}},
      {{300, 400}, {{10, 10}, {10, 50}, {50, 10}}, {3, 37.2, 80, 333, 749.5}},
      {{5, 600}, {{2, 300}}, {25, 60, 150.5, 299, 1000, 1259.5}},
      {{600, 5}, {{599, 0}, {599, 4}}, {12.5, 75, 301, 1259.5}},
      {{1, 300}, {{0, 100}, {0, 140}}, {7, 60, 149.5}},
      {{64, 48}, {{0, 0}}, {25, 50, 74.5, 100, 150, 200, 273.5}},
      {{64, 48}, {{63, 47}, {40, 47}, {63, 20}}, {30.5, 111, 273.5}},
      {{101, 77}, {{0, 0}, {100, 0}, {100, 76}, {0, 76}}, {24.75, 300}},
  };
  // Several thicknesses stop just short of the limit: for 64 x 48 it is 274, and 273.5 is tried.
  for (const auto& c : cases) {
    std::vector<double> points;
    for (const cv::Point point : c.drawn)
      points.insert(points.end(), {1.0 * point.x, 1.0 * point.y});
    for (const double thickness : c.thicknesses) {
      SCOPED_TRACE(testing::Message() << c.size << " " << thickness);
      // A new object each time, so that no earlier shell can stand in for a missing one.
      const auto object =
          host::Owned<QEF_SLXMeasure>(QEF_CreateSLXMeasure(), QEF_SLXMeasure_Release);
      int count = 0;
      const double* shares =
          QEF_GetShellOuterPoints(object.get(), c.size.width, c.size.height, points.data(),
                                  static_cast<int>(c.drawn.size()), &count, thickness, 1);
      ASSERT_NE(shares, nullptr);
      std::vector<cv::Point2d> shell;
      for (int i = 0; i < count; ++i) shell.emplace_back(shares[2 * i], shares[2 * i + 1]);
      EXPECT_EQ(shell, SlowShell(c.size, c.drawn, thickness));
    }
  }
}

// Within its limits a pixel size gives every area a finite size above 0. Beyond them, it is
// refused and nothing changes: neither the records nor the shell.
TEST_F(MeasuredArea, RefusesAPixelSizeThatGivesNoFiniteArea) {
  const Area rectangle{QEF_SLX_RECTANGLE, {10, 10, 60, 40}};
  const Area trace{QEF_SLX_TRACE, {150, 100, 250, 100, 250, 200, 150, 200}};
  // With a shell in place the trace can be measured, so what is refused below is the pixel size
  // alone. The thickness of 20 differs from the 30 tried later.
  ASSERT_FALSE(Shell(trace, 20).empty());
  DenMeasureResults measured{};
  ASSERT_TRUE(Measure(QEF_CalDenMeasureResults, HalfBright(), trace, 1, &measured));

  LogCapture log;
  DenMeasureResults density;
  VelMeasureResults velocity;
  for (DenMeasureGroup& group : density.groups) group = {-7, -7, -7, -7, -7, -7, -7};
  for (VelMeasureGroup& group : velocity.groups) group = {-7, -7, -7, -7, -7};
  const DenMeasureResults untouchedDensity = density;
  const VelMeasureResults untouchedVelocity = velocity;
  for (const double pixelSize : {double{NAN}, double{INFINITY}, -double{INFINITY}, 0.0, -0.0, -1.0,
                                 1e300, 1.01e100, 0.99e-100, 1e-300}) {
    SCOPED_TRACE(pixelSize);
    for (const Area* area : {&rectangle, &trace}) {
      EXPECT_FALSE(Measure(QEF_CalDenMeasureResults, HalfBright(), *area, pixelSize, &density));
      EXPECT_TRUE(log.Refused("pixelSize"));
      EXPECT_FALSE(Measure(QEF_CalVelMeasureResults, HalfBright(), *area, pixelSize, &velocity));
      EXPECT_TRUE(log.Refused("pixelSize"));
    }
    EXPECT_EQ(std::memcmp(&density, &untouchedDensity, sizeof density), 0);
    EXPECT_EQ(std::memcmp(&velocity, &untouchedVelocity, sizeof velocity), 0);
    EXPECT_THAT(Shell(trace, 30, pixelSize), IsEmpty());
    EXPECT_TRUE(log.Refused("pixelSize"));
  }

  for (const double pixelSize : {1e-100, 1e100}) {
    SCOPED_TRACE(pixelSize);
    ASSERT_TRUE(Measure(QEF_CalDenMeasureResults, HalfBright(), trace, pixelSize, &density));
    for (int group = 0; group < 3; ++group) {
      // Matching areas show that the refused shells of 30 did not replace the one of 20.
      EXPECT_DOUBLE_EQ(density.groups[group].area,
                       measured.groups[group].area * pixelSize * pixelSize);
    }
  }
  EXPECT_THAT(log.TakeReports(), IsEmpty());
}

TEST_F(MeasuredArea, PerfusionSumsTheSelectedValuesOverAnEllipse) {
  const cv::Mat1b values = RandomFrame({400, 300}, 1);
  cv::Rect box;
  cv::Mat1i colours;
  const double value =
      Perfusion(HalfBright(), values, {QEF_SLX_RECTANGLE, {160, 20, 245, 90}}, box, colours);
  ASSERT_EQ(box, cv::Rect(160, 20, 85, 70));
  // The mask is 255 or 0, so the AND keeps a value or clears it. 10 is the selector's Otsu level,
  // hence columns 160 to 199 count.
  const cv::Mat1d selected = cv::Mat1b(values & (HalfBright() > 10))(box);
  EXPECT_NEAR(value, cv::mean(selected)[0] / 255, 1e-12);

  cv::Mat1d expected;
  // The ellipse is a tenth of the box each way, cut to whole pixels: 85 x 70 gives 8 x 7.
  cv::filter2D(selected, expected, -1, cv::getStructuringElement(cv::MORPH_ELLIPSE, {8, 7}));
  cv::normalize(expected, expected, 0, 255, cv::NORM_MINMAX);
  // Values that round to 0 are not looked up in the table and stay 0.
  cv::add(expected, 1000, expected, expected > 0.5);
  EXPECT_TRUE(Matches(colours, expected, 0.501));

  const cv::Mat1b even(300, 400, 51);
  // 51 / 255 is 0.2. The sums are the same everywhere, so stretching between lowest and highest
  // has no range and the map is 0.
  EXPECT_NEAR(Perfusion(HalfBright(), even, {QEF_SLX_RECTANGLE, {0, 0, 190, 290}}, box, colours),
              0.2, 1e-12);
  EXPECT_EQ(cv::countNonZero(colours), 0);
}

// A lone selected pixel spreads over the map exactly as far as the ellipse reaches, whatever the
// ellipse's size; kernels two or three wide are where a short run would hide.
TEST_F(MeasuredArea, PerfusionOfOnePixelCoversTheWholeEllipse) {
  const cv::Size kernels[] = {{1, 1}, {2, 3}, {3, 2}, {2, 2},   {3, 3},  {2, 7},
                              {5, 4}, {6, 6}, {9, 8}, {17, 63}, {64, 64}};
  for (const cv::Size kernel : kernels) {
    SCOPED_TRACE(testing::Message() << kernel);
    // A tenth of 10 * n + 2 is n again, and the area is wide enough for the ellipse around its
    // middle to stay off the borders.
    const cv::Rect area(3, 4, 10 * kernel.width + 2, 10 * kernel.height + 2);
    cv::Mat1b selector = cv::Mat1b::zeros(area.br().y + 5, area.br().x + 6);
    const cv::Point lit = area.tl() + cv::Point(area.width / 2, area.height / 2);
    selector(lit) = 200;
    const cv::Mat1b values(selector.size(), 255);
    cv::Rect box;
    cv::Mat1i colours;
    const Area rectangle{
        QEF_SLX_RECTANGLE,
        {double(area.x), double(area.y), double(area.br().x), double(area.br().y)}};
    EXPECT_NEAR(Perfusion(selector, values, rectangle, box, colours), 1.0 / area.area(), 1e-15);
    ASSERT_EQ(box.size() / 10, kernel);

    // The map is the ellipse mirrored about the lit pixel, at full strength.
    const cv::Mat1b ellipse = cv::getStructuringElement(cv::MORPH_ELLIPSE, kernel);
    const cv::Point anchor(kernel.width / 2, kernel.height / 2);
    cv::Mat1i expected = cv::Mat1i::zeros(box.size());
    for (int y = 0; y < kernel.height; ++y) {
      for (int x = 0; x < kernel.width; ++x) {
        // Summing around a pixel finds the lit one on the opposite side, hence the minus. At a
        // width of 2 the anchor is 1, so the lit column and the one to its right can be covered.
        // 1255 is the table's entry for 255.
        if (ellipse(y, x) != 0) expected(lit - box.tl() + anchor - cv::Point(x, y)) = 1255;
      }
    }
    EXPECT_TRUE(Matches(colours, expected));
  }
}

// The map against OpenCV's own filter, whose sums are whole numbers once rounded, on areas far
// taller or wider than the ellipse is across: where summing along the wrong axis costs most.
TEST_F(MeasuredArea, PerfusionOnThinAreasEqualsOpenCvsFilter) {
  const cv::Size sizes[] = {{2, 100000}, {3, 20011}, {37, 2500}, {2500, 37}, {29, 29}};
  for (const cv::Size size : sizes) {
    SCOPED_TRACE(testing::Message() << size);
    cv::Mat1b selector = RandomFrame(size, 5, 0, 1) * 190 + 10;
    const cv::Mat1b values = RandomFrame(size, 6);
    const auto [w, h] = std::pair<double, double>(size.width, size.height);
    // A polygon reaches the last row and column, which a rectangle would leave out.
    const Area polygon{QEF_SLX_POLYGON, {0, 0, w, 0, w, h, 0, h}};
    cv::Rect box;
    cv::Mat1i colours;
    Perfusion(selector, values, polygon, box, colours);
    ASSERT_EQ(box, cv::Rect({}, size));

    cv::Mat1d sums;
    // A width below 10 would give an ellipse of width 0, so it is held at 1; the heights are all
    // at least 29.
    cv::filter2D(cv::Mat1d(values & (selector > 10)), sums, -1,
                 cv::getStructuringElement(cv::MORPH_ELLIPSE,
                                           {std::max(size.width / 10, 1), size.height / 10}));
    cv::Mat1i rounded;
    sums.convertTo(rounded, CV_32S);
    cv::Mat1b expected;
    cv::normalize(rounded, expected, 0, 255, cv::NORM_MINMAX, CV_8U);
    cv::Mat1i expectedColours;
    expected.convertTo(expectedColours, CV_32S);
    cv::add(expectedColours, 1000, expectedColours, expected > 0);
    EXPECT_TRUE(Matches(colours, expectedColours));
  }
}

// The map's work is the area's pixels times a tenth of its shorter side. An area beyond the limits
// is refused before anything changes: neither the outputs nor the last map.
TEST_F(MeasuredArea, PerfusionRefusesAnAreaWhoseMapCostsTooMuch) {
  cv::Rect box;
  cv::Mat1i kept;
  ASSERT_GT(Perfusion(HalfBright(), RandomFrame({400, 300}, 2),
                      {QEF_SLX_RECTANGLE, {160, 20, 245, 90}}, box, kept),
            0);
  LogCapture log;
  // 4701 * 4701 * 470 is about 1.039e10 units of work. The second area is thin and cheap by that
  // measure, but has over 33.5 million pixels.
  const std::pair<cv::Size, const char*> cases[] = {{{4702, 4702}, "4701 x 4701 pixels takes 1.03"},
                                                    {{3, 16777300}, "2 x 16777299 pixels"}};
  for (const auto& [size, culprit] : cases) {
    SCOPED_TRACE(culprit);
    const cv::Mat1b image(size, 200);
    const Area whole{QEF_SLX_RECTANGLE, {0, 0, 1e9, 1e9}};
    cv::Rect place(-7, -7, -7, -7);
    EXPECT_EQ(QEF_CalPerfusion(Object(), image.data, image.data, size.width, size.height,
                               &whole.record, &place.x, &place.y, &place.width, &place.height),
              0);
    EXPECT_TRUE(log.Refused(culprit));
    EXPECT_EQ(place, cv::Rect(-7, -7, -7, -7));
    cv::Mat1i colours(box.size());
    std::array<uint32_t, 256> table{};
    for (int i = 0; i < 256; ++i) table[i] = 1000 + i;
    QEF_GetPerfusionColorImg(Object(), colours.ptr<uint32_t>(), table.data());
    EXPECT_TRUE(Matches(colours, kept));
  }
}

// Box counting: the boxes that hold a pixel are counted for sizes 2, 4, 8 and on, and the slope of
// log count over log 1 / size is the dimension. A full 4 x 4 square gives 4, 1 and 1 boxes, whose
// best line has slope 1, not 2.
double SlowDimension(const cv::Mat1b& binary) {
  std::vector<cv::Point> pixels;
  cv::findNonZero(binary, pixels);
  cv::Mat1d design(0, 2);
  cv::Mat1d logCounts(0, 1);
  for (int size = 2; size <= 2 * std::max(binary.rows, binary.cols); size *= 2) {
    std::set<std::pair<int, int>> boxes;
    for (const cv::Point pixel : pixels) boxes.emplace(pixel.x / size, pixel.y / size);
    design.push_back(cv::Mat1d(cv::Matx12d(std::log(1.0 / size), 1)));
    logCounts.push_back(std::log(boxes.size()));
  }
  cv::Mat1d line;
  cv::solve(design, logCounts, line, cv::DECOMP_SVD);
  return line(0);
}

TEST_F(MeasuredArea, TheFractalDimensionEqualsAnIndependentCount) {
  cv::Mat1b line = cv::Mat1b::zeros(77, 255);
  line.row(33) = 200;
  cv::Mat1b sierpinski(255, 255);
  // Pixels whose row and column numbers share no binary digit of 1. Doubling the box size divides
  // the count by 3, hence log2(3).
  for (int i = 0; i < 255 * 255; ++i) sierpinski(i) = ((i / 255) & (i % 255)) == 0 ? 200 : 0;
  const std::pair<cv::Mat1b, double> cases[] = {{line, 1},
                                                {cv::Mat1b(127, 127, 200), 2},
                                                {sierpinski, std::log2(3)},
                                                {cv::Mat1b(4, 4, 200), 1}};
  for (const auto& [image, truth] : cases) {
    EXPECT_NEAR(MeasureAll(QEF_CalSLXFractalDim, image), SlowDimension(image), 1e-9);
    EXPECT_NEAR(MeasureAll(QEF_CalSLXFractalDim, image), truth, 1e-9);
  }
}

TEST_F(MeasuredArea, TheMeanCurvatureOfABarIsWorkedOutByHand) {
  cv::Mat1b image = cv::Mat1b::zeros(9, 26);
  EXPECT_TRUE(std::isnan(MeasureAll(QEF_CalSLXMeanCurvature, image, 1)));
  image(cv::Rect(3, 3, 20, 3)) = 200;
  // The centre line takes 16 straight steps and a diagonal one, 17 columns and 1 row in all. The
  // ratio is its length over the distance of its ends, the root of 17 * 17 + 1 = 290. Mode 0 gives
  // the inverse.
  const double ratio = (16 + std::sqrt(2)) / std::sqrt(290);
  EXPECT_NEAR(MeasureAll(QEF_CalSLXMeanCurvature, image, 1), ratio, 1e-12);
  EXPECT_NEAR(MeasureAll(QEF_CalSLXMeanCurvature, image, 0), 1 / ratio, 1e-12);
}

TEST_F(MeasuredArea, TheMeanCurvatureRunsAlongEachBranch) {
  for (const double degrees : {0, 20, 45, 70, 83, 90}) {
    const double angle = degrees * std::numbers::pi / 180;
    cv::Mat1b image = cv::Mat1b::zeros(200, 200);
    phantom::DrawVessel(image, phantom::CentreLine([&](double t) {
                          return cv::Point2d(100, 100) +
                                 (160 * t - 80) * cv::Point2d(std::cos(angle), std::sin(angle));
                        }),
                        6);
    cv::Mat1b mirrored;
    cv::flip(image, mirrored, 1);
    const double curvature = MeasureAll(QEF_CalSLXMeanCurvature, image, 1);
    // Allows 1 to 1.25. A path cannot be shorter than the straight line between its ends.
    EXPECT_NEAR(curvature, 1.125, 0.125 + 1e-12) << degrees;
    EXPECT_NEAR(MeasureAll(QEF_CalSLXMeanCurvature, mirrored, 1) / curvature, 1, 0.02) << degrees;
  }

  // A V of two diagonals counts; a diamond has no ends, and four pixels are too few.
  cv::Mat1b image = cv::Mat1b::zeros(60, 60);
  // Two arms of 10 diagonal steps make 20 * sqrt(2) over a distance of 20 rows, so the mean is
  // sqrt(2) if the other two shapes are left out.
  cv::polylines(image, std::vector<cv::Point>{{5, 5}, {15, 15}, {5, 25}}, false, 200);
  cv::polylines(image, std::vector<cv::Point>{{40, 10}, {50, 20}, {40, 30}, {30, 20}}, true, 200);
  image(cv::Rect(5, 50, 4, 1)) = 200;
  EXPECT_NEAR(MeasureAll(QEF_CalSLXMeanCurvature, image, 1), std::sqrt(2), 1e-12);
}

TEST(Transposition, HappensInTheHostsBuffer) {
  std::array<double, 6> matrix{1, 2, 3, 4, 5, 6};
  // Two rows of three become three rows of two. The call needs no object, and with sides that
  // differ swapping pairs across the diagonal would not do.
  QEF_TransposeImg(nullptr, matrix.data(), 2, 3);
  EXPECT_THAT(matrix, ElementsAre(1, 4, 2, 5, 3, 6));
}

}  // namespace
}  // namespace qef::test
