/*
 * Tests how calculated maps become pixels on the display, how masks and mirroring limit them, and
 * which calls are refused. Most tests fill a scanner's public records, pass them on with Send()
 * and compare the picture of one map with an expected one computed here pixel by pixel. A change
 * to the records therefore needs another Send() before it counts. The last test goes straight to
 * the polygon mask and uses OpenCV's point test as its reference.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <opencv2/imgproc.hpp>

#include "phantoms/slxscanner.h"
#include "qef_filters.h"
#include "slx/imaging/drawing.h"
#include "tests/support/images.h"
#include "tests/support/logcapture.h"

namespace qef::test {
namespace {

using host::SlxScanner;

// The value expected in a picture wherever the map paints nothing.
constexpr int kTissue = SlxScanner::kTissue;

// All four planes hold `values`.
SlxScanner Showing(const cv::Mat1d& values) {
  // The display is as large as the planes, so each value has a pixel of its own and expectations
  // can be written value by value.
  SlxScanner scanner({values, values, values, values}, values.size());
  scanner.Send();
  return scanner;
}

TEST(SlxDrawing, OpaqueBlackFollowsTheDrawModeAndEmptyPixelsStay) {
  // The value 0 picks table entry 0, which is opaque black, and 1 picks entry 1, whose top byte is
  // 0xFE and which is drawn unchanged in all modes.
  SlxScanner scanner = Showing(cv::Mat1d({1, 4}, {0, 1, 1, 1}));
  scanner.table = {0xFF000000, 0xFE000000};
  ASSERT_TRUE(scanner.Calculate(QEF_SLX_MAP_DIRECTION));
  for (const auto& [mode, black] : {std::pair(0, 0xFF000000), {1, 0xFF202830}, {2, 0xFF415161}}) {
    // Pixels 2 and 3 stay although their value is 1, because the display holds 0 and 0x80000000
    // there; read as floats, both are zero. 0x7FC00000, a NaN, does not count as empty. In mode 2
    // the first pixel ends with the value it began with.
    const std::uint32_t before[] = {0xFF415161, 0x7FC00000, 0, 0x80000000};
    // Drawing overwrites the display, so every mode starts from the same pixels again.
    std::copy_n(before, 4, scanner.draw.display);
    QEF_DrawSLXImg(scanner.Handle(), QEF_SLX_MAP_DIRECTION, scanner.table.data(), mode);
    EXPECT_THAT(std::vector(scanner.draw.display, scanner.draw.display + 4),
                testing::ElementsAre(black, 0xFE000000, 0, 0x80000000));
  }
}

TEST(SlxDrawing, DirectionsAreTruncatedAndCapped) {
  // 12.7 and 359.9 lose their fractions, 360 and 1e300 are capped at 359, and a negative or
  // non-finite value leaves the tissue.
  SlxScanner scanner =
      Showing(cv::Mat1d({1, 8}, {12.7, 359.9, 360, 1e300, -0.5, NAN, INFINITY, -INFINITY}));
  EXPECT_TRUE(Matches(scanner.Picture(3),
                      cv::Mat1i({1, 8}, {12, 359, 359, 359, kTissue, kTissue, kTissue, kTissue})));
}

TEST(SlxDrawing, MirrorsMapAndRegionMaskButNotTheTraceAndClipsAtTheDisplay) {
  const cv::Mat1d values = RandomFrame({12, 12}, 1);
  const double square[] = {0, 0, 10.5, 0, 10, 10, 0, 9.5, 0, 0};
  // The two bits choose the mirroring: 1 is left to right, 2 is up and down, 3 is both.
  for (const int flips : {0, 1, 2, 3}) {
    SlxScanner scanner = Showing(values);
    // A single hole off the centre, so that a region mask that was not mirrored along with the map
    // would show.
    scanner.mask(5, 4) = 0;
    scanner.draw.roiPixelX = 3;
    scanner.draw.roiPixelY = -2;
    scanner.draw.flipLR = flips & 1;
    scanner.draw.flipUD = flips & 2;
    scanner.Send();
    QEF_CalSLXTraceMaskImg(scanner.Handle(), 12, 12, square, 5);
    cv::Mat1i expected(values.size(), kTissue);
    // The trace has the pixels 1 to 9 strictly inside in both directions. The region begins at
    // column 3, so x starts there; the trace itself stays put whatever the flips.
    for (int y = 1; y < 10; ++y) {
      for (int x = 3; x < 10; ++x) {
        // Undoes the shift by (3, -2) and then the mirroring of 12 columns and rows: x = 3 comes
        // from column 0, or from 11 when flipped; y = 1 comes from row 3, or from 8.
        const cv::Point from(flips & 1 ? 14 - x : x - 3, flips & 2 ? 9 - y : y + 2);
        if (scanner.mask(from) != 0) expected(y, x) = static_cast<int>(values(from));
      }
    }
    EXPECT_TRUE(Matches(scanner.Picture(3), expected)) << flips;

    // Pushes the region off the display altogether. Adding a column to this offset would overflow
    // an int, so the clipping must manage without that sum.
    scanner.draw.roiPixelX = INT_MAX;
    scanner.Send();
    EXPECT_TRUE(Matches(scanner.Picture(3), cv::Mat1i(values.size(), kTissue)));
  }
}

TEST(SlxDrawing, TheMeasurementImageIsTheMapWhereItCouldBePainted) {
  SlxScanner scanner(host::FlowTreePlanes({200, 160}), {90, 70});
  scanner.base.variant = scanner.base.mode = scanner.draw.flipLR = 1;
  scanner.draw.roiPixelX = 5;
  scanner.mask.rowRange(0, 40) = 0;
  scanner.Send();
  // Filled with 9, so that pixels which ought to be 0 have to be written.
  cv::Mat1b measured(scanner.display.size(), 9);
  double upper = 0;
  double lower = 0;
  const auto measure = [&](int map) {
    return QEF_CalSLXMeasurImg(scanner.Handle(), measured.data, map, &upper, &lower);
  };
  // There is no map yet, so there is nothing to measure.
  EXPECT_FALSE(measure(0));
  scanner.Picture(QEF_SLX_MAP_DENSITY);
  for (const int map : {QEF_SLX_MAP_DENSITY, QEF_SLX_MAP_VELOCITY}) {
    // The velocity is measured before its picture is made, so the measurement cannot rest on that
    // picture; having made the density map is enough.
    ASSERT_TRUE(measure(map));
    EXPECT_GT(cv::countNonZero(measured), 100);
    EXPECT_TRUE(Matches(measured, cv::Mat1b(scanner.Picture(map))));  // tissue saturates to 0
    EXPECT_EQ(upper, scanner.upper);
  }
  // For this map the call succeeds but gives an empty image, clearing what the last measurement
  // left.
  EXPECT_TRUE(measure(QEF_SLX_MAP_SIGNED));
  EXPECT_EQ(cv::countNonZero(measured), 0);
}

TEST(SlxDrawing, EarlyCallsDoNothingAndBadOnesAreRefused) {
  LogCapture log;
  const cv::Mat1d values(4, 4, 7.0);
  const cv::Mat1i untouched(4, 4, kTissue);
  SlxScanner scanner({values, values, values, values}, values.size());
  // Nothing has been sent yet: calculating fails, the video paints nothing, and no report is
  // logged.
  EXPECT_FALSE(scanner.Calculate(3));
  scanner.PrepareVideo({}, {});
  EXPECT_TRUE(Matches(scanner.VideoFrame(0), untouched));
  scanner.Send();
  // Setting the draw parameters again after Send() leaves nothing to paint, again without a
  // report.
  QEF_SetSLXImgDrawParams(scanner.Handle(), &scanner.draw);
  EXPECT_TRUE(Matches(scanner.Picture(3), untouched));
  EXPECT_THAT(log.TakeReports(), testing::IsEmpty());

  QEF_CalSLXTraceMaskImg(scanner.Handle(), 4, 3, nullptr, 2);
  EXPECT_TRUE(Matches(scanner.Picture(3), untouched));
  EXPECT_TRUE(log.Refused("trace mask"));
  // One coordinate that is not a number is enough to refuse the whole polygon.
  const double lost[] = {0, 0, 3, NAN, 3, 3};
  QEF_CalSLXTraceMaskImg(scanner.Handle(), 4, 4, lost, 3);
  EXPECT_TRUE(log.Refused("points"));
  QEF_DrawSLXImg(scanner.Handle(), 3, nullptr, 0);
  EXPECT_TRUE(log.Refused("table"));
  EXPECT_FALSE(QEF_CalSLXImg(scanner.Handle(), nullptr, &scanner.lower, 3));
  EXPECT_TRUE(log.Refused("upper"));
}

// The maps, masks and video frames are made at the display rectangle's whole size, and each of its
// rows and columns costs buffers too. One that would cost more than the bound is refused by the
// calls that make them, naming the rectangle and the limit, with nothing written; what needs a map
// or a video then does nothing. The bound admits the hosts' displays, and thin rectangles up to the
// same cost.
TEST(SlxDrawing, RefuseADisplayRectangleThatCostsMoreThanTheBound) {
  cv::Mat1d values(24, 32);
  for (int y = 0; y < values.rows; ++y) {
    // Gives values from 1 to 11, so no pixel has the value 0.
    for (int x = 0; x < values.cols; ++x) values(y, x) = 1 + (x * 7 + y * 3) % 11;
  }
  SlxScanner scanner = Showing(values);
  const SLXImgDrawParams draw = scanner.draw;
  // Taken while the rectangle is still acceptable, to compare with after each refusal.
  const cv::Mat1i fresh = scanner.Picture(QEF_SLX_MAP_DENSITY);
  const SLXTrackPoint point{5, 5, -1};
  const int32_t count = 1;
  const SLXVideoParams video{1, 1, 3};
  LogCapture log;
  // The cases fit a cost of width x height + 8 x (width + height) against 16777216. 4089 x 4089
  // comes to 16785345 and is refused, 4088 x 4088 to 16777152 and passes. For a single row,
  // 1864135 columns come to 16777223 and 1864134 to 16777214.
  for (const auto& [cols, rows] : {std::pair(67108864, 1),
                                   {1, 67108864},
                                   {8192, 8192},
                                   {4089, 4089},  // just over: 4088 x 4088 is the largest square
                                   {1864135, 1},
                                   {1, 1864135}}) {
    const std::string rectangle =
        "roiPixelWidth x roiPixelHeight is " + std::to_string(cols) + " x " + std::to_string(rows);
    SCOPED_TRACE(rectangle);
    const auto refused = [&] {
      // Matches a list of exactly one report, so a call that logged its refusal twice would fail
      // as well.
      return testing::ElementsAre(
          testing::AllOf(testing::HasSubstr(rectangle), testing::HasSubstr("at most 16777216")));
    };
    scanner.draw.roiPixelWidth = cols;
    scanner.draw.roiPixelHeight = rows;
    scanner.Send();
    for (const int map : {0, 1, 2, 3, 4}) {
      // A refused calculation must leave the caller's limits alone; 7 marks them as unwritten.
      scanner.upper = scanner.lower = 7;
      EXPECT_FALSE(scanner.Calculate(map)) << map;
      EXPECT_THAT(log.TakeReports(), refused()) << map;
      EXPECT_EQ(std::pair(scanner.lower, scanner.upper), std::pair(7.0, 7.0)) << map;
    }
    scanner.PrepareVideo(video, {{point}, {count}});
    EXPECT_THAT(log.TakeReports(), refused());
    EXPECT_EQ(std::pair(scanner.lower, scanner.upper), std::pair(7.0, 7.0));
    // Prefilled with 7, so that any pixel written before the refusal would show in the count.
    std::vector<std::uint32_t> out(values.total(), 7);
    QEF_CalSLXVideo(scanner.Handle(), out.data(), &video, &point, 1, &count, scanner.table.data(),
                    0);
    EXPECT_THAT(log.TakeReports(), refused());
    EXPECT_EQ(std::count(out.begin(), out.end(), 7), std::ssize(out));

    // No map or video exists now, so the calls that use one must return quietly, without a report
    // and without touching their output.
    const cv::Mat1i shown = scanner.display.clone();
    std::vector<std::uint8_t> measured(values.total(), 7);
    EXPECT_FALSE(
        QEF_CalSLXMeasurImg(scanner.Handle(), measured.data(), 0, &scanner.upper, &scanner.lower));
    QEF_DrawSLXImg(scanner.Handle(), 0, scanner.table.data(), 0);
    QEF_DrawSLXVideo(scanner.Handle(), 0, scanner.table.data(), 0);
    EXPECT_THAT(log.TakeReports(), testing::IsEmpty());
    EXPECT_EQ(std::count(measured.begin(), measured.end(), 7), std::ssize(measured));
    EXPECT_TRUE(Matches(scanner.display, shown));

    // With the old rectangle back, the same scanner must paint its first picture again: a refusal
    // leaves no lasting damage.
    scanner.draw = draw;
    scanner.Send();
    EXPECT_TRUE(Matches(scanner.Picture(QEF_SLX_MAP_DENSITY), fresh));
  }
  for (const auto& [cols, rows] :
       {std::pair(4088, 4088), {1864134, 1}, {1, 1864134}, {3840, 2160}, {640, 480}}) {
    scanner.draw.roiPixelWidth = cols;
    scanner.draw.roiPixelHeight = rows;
    scanner.Send();
    EXPECT_TRUE(scanner.Calculate(4)) << cols << " x " << rows;  // the region mask alone
    EXPECT_THAT(log.TakeReports(), testing::IsEmpty());
  }
}

// The trace mask is filled row by row from the sides of the polygon; a pixel is in it when it lies
// strictly inside, as OpenCV's test of each pixel says, for polygons that cross themselves, have
// level and collinear sides, repeat vertices, or reach beyond the display.
TEST(SlxDrawing, TheTraceMaskHoldsThePixelsStrictlyInsideThePolygon) {
  const cv::Size size(13, 11);
  cv::RNG random(3);
  for (int trial = 0; trial < 400; ++trial) {
    // Cycles through 3 to 11 vertices; the few whole coordinates available make level sides,
    // crossings and repeats common.
    const int count = 3 + trial % 9;
    const int reach = trial % 4 == 0 ? 40 : 16;
    const int farthest = trial % 10 == 0 ? 1'000'000'000 : 3;  // as far as points may lie
    std::vector<double> coordinates;
    std::vector<cv::Point> polygon;
    for (int i = 0; i < count; ++i) {
      // Every other vertex takes the `farthest` range. In nine trials of ten that is just -3 to 2,
      // near the corner; in the tenth the sides run up to a thousand million pixels away, where
      // products of coordinates no longer fit an int.
      const bool far = i % 2 == 0;
      const cv::Point vertex(far ? random.uniform(-farthest, farthest) : random.uniform(-3, reach),
                             far ? random.uniform(-farthest, farthest) : random.uniform(-3, reach));
      coordinates.insert(coordinates.end(), {double(vertex.x), double(vertex.y)});
      // OpenCV gets each distinct vertex once, in order of first appearance, while the mask under
      // test gets the repeats too. The points A, B, A, C must thus give the mask of A, B, C.
      if (std::find(polygon.begin(), polygon.end(), vertex) == polygon.end()) {
        polygon.push_back(vertex);
      }
    }
    cv::Mat1b expected(size);
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        // The test gives a positive number inside, 0 on a side and a negative one outside, so
        // pixels on the outline are left out.
        expected(y, x) = cv::pointPolygonTest(polygon, cv::Point(x, y), false) > 0 ? 1 : 0;
      }
    }
    ASSERT_TRUE(Matches(slx::PolygonMask(size, coordinates), expected)) << trial;
  }
}

}  // namespace
}  // namespace qef::test
