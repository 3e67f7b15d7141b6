#include <climits>
#include <cmath>

#include <gmock/gmock.h>

#include "phantoms/slxscanner.h"
#include "qef_filters.h"
#include "tests/support/images.h"
#include "tests/support/logcapture.h"

namespace qef::test {
namespace {

using host::SlxScanner;

constexpr int kTissue = SlxScanner::kTissue;

// All four planes hold `values`.
SlxScanner Showing(const cv::Mat1d& values) {
  SlxScanner scanner({values, values, values, values}, values.size());
  scanner.Send();
  return scanner;
}

TEST(SlxDrawing, OpaqueBlackFollowsTheDrawModeAndEmptyPixelsStay) {
  SlxScanner scanner = Showing(cv::Mat1d({1, 4}, {0, 1, 1, 1}));
  scanner.table = {0xFF000000, 0xFE000000};
  ASSERT_TRUE(scanner.Calculate(QEF_SLX_MAP_DIRECTION));
  for (const auto& [mode, black] : {std::pair(0, 0xFF000000), {1, 0xFF202830}, {2, 0xFF415161}}) {
    const std::uint32_t before[] = {0xFF415161, 0x7FC00000, 0, 0x80000000};
    std::copy_n(before, 4, scanner.draw.display);
    QEF_DrawSLXImg(scanner.Handle(), QEF_SLX_MAP_DIRECTION, scanner.table.data(), mode);
    EXPECT_THAT(std::vector(scanner.draw.display, scanner.draw.display + 4),
                testing::ElementsAre(black, 0xFE000000, 0, 0x80000000));
  }
}

TEST(SlxDrawing, DirectionsAreTruncatedAndCapped) {
  SlxScanner scanner =
      Showing(cv::Mat1d({1, 8}, {12.7, 359.9, 360, 1e300, -0.5, NAN, INFINITY, -INFINITY}));
  EXPECT_TRUE(Matches(scanner.Picture(3),
                      cv::Mat1i({1, 8}, {12, 359, 359, 359, kTissue, kTissue, kTissue, kTissue})));
}

TEST(SlxDrawing, MirrorsMapAndRegionMaskButNotTheTraceAndClipsAtTheDisplay) {
  const cv::Mat1d values = RandomFrame({12, 12}, 1);
  const double square[] = {0, 0, 10.5, 0, 10, 10, 0, 9.5, 0, 0};
  for (const int flips : {0, 1, 2, 3}) {
    SlxScanner scanner = Showing(values);
    scanner.mask(5, 4) = 0;
    scanner.draw.roiPixelX = 3;
    scanner.draw.roiPixelY = -2;
    scanner.draw.flipLR = flips & 1;
    scanner.draw.flipUD = flips & 2;
    scanner.Send();
    QEF_CalSLXTraceMaskImg(scanner.Handle(), 12, 12, square, 5);
    cv::Mat1i expected(values.size(), kTissue);
    for (int y = 1; y < 10; ++y) {
      for (int x = 3; x < 10; ++x) {
        const cv::Point from(flips & 1 ? 14 - x : x - 3, flips & 2 ? 9 - y : y + 2);
        if (scanner.mask(from) != 0) expected(y, x) = static_cast<int>(values(from));
      }
    }
    EXPECT_TRUE(Matches(scanner.Picture(3), expected)) << flips;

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
  cv::Mat1b measured(scanner.display.size(), 9);
  double upper = 0;
  double lower = 0;
  const auto measure = [&](int map) {
    return QEF_CalSLXMeasurImg(scanner.Handle(), measured.data, map, &upper, &lower);
  };
  EXPECT_FALSE(measure(0));
  scanner.Picture(QEF_SLX_MAP_DENSITY);
  for (const int map : {QEF_SLX_MAP_DENSITY, QEF_SLX_MAP_VELOCITY}) {
    ASSERT_TRUE(measure(map));
    EXPECT_GT(cv::countNonZero(measured), 100);
    EXPECT_TRUE(Matches(measured, cv::Mat1b(scanner.Picture(map))));  // tissue saturates to 0
    EXPECT_EQ(upper, scanner.upper);
  }
  EXPECT_TRUE(measure(QEF_SLX_MAP_SIGNED));
  EXPECT_EQ(cv::countNonZero(measured), 0);
}

TEST(SlxDrawing, EarlyCallsDoNothingAndBadOnesAreRefused) {
  LogCapture log;
  const cv::Mat1d values(4, 4, 7.0);
  const cv::Mat1i untouched(4, 4, kTissue);
  SlxScanner scanner({values, values, values, values}, values.size());
  EXPECT_FALSE(scanner.Calculate(3));
  scanner.PrepareVideo({}, {});
  EXPECT_TRUE(Matches(scanner.VideoFrame(0), untouched));
  scanner.Send();
  QEF_SetSLXImgDrawParams(scanner.Handle(), &scanner.draw);
  EXPECT_TRUE(Matches(scanner.Picture(3), untouched));
  EXPECT_THAT(log.TakeReports(), testing::IsEmpty());

  QEF_CalSLXTraceMaskImg(scanner.Handle(), 4, 3, nullptr, 2);
  EXPECT_TRUE(Matches(scanner.Picture(3), untouched));
  EXPECT_TRUE(log.Refused("trace mask"));
  const double lost[] = {0, 0, 3, NAN, 3, 3};
  QEF_CalSLXTraceMaskImg(scanner.Handle(), 4, 4, lost, 3);
  EXPECT_TRUE(log.Refused("points"));
  QEF_DrawSLXImg(scanner.Handle(), 3, nullptr, 0);
  EXPECT_TRUE(log.Refused("table"));
  EXPECT_FALSE(QEF_CalSLXImg(scanner.Handle(), nullptr, &scanner.lower, 3));
  EXPECT_TRUE(log.Refused("upper"));
}

}  // namespace
}  // namespace qef::test
