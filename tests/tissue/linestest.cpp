/*
 * Checks the line filters, the sample interpolation and the flow tables against slow reference
 * code or results worked out by hand. The Slow functions apply the formulas one output at a time
 * and comparison is exact, so a deliberate change of rounding in the library needs the same change
 * here. Output buffers mostly start out filled with 77, which shows up any entry written by
 * mistake. Refusal tests keep a LogCapture alive across the call, then look at both the report and
 * the output.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <gmock/gmock.h>

#include "phantoms/host.h"
#include "qef_filters.h"
#include "tests/support/images.h"
#include "tests/support/logcapture.h"

namespace qef::test {
namespace {

using Line = std::vector<uint8_t>;
using Lut = std::array<int32_t, 256>;
using testing::Each;
using testing::ElementsAre;
using testing::HasSubstr;

// A sign of 1 gives the maximum and -1 the minimum, as negating both sides turns the comparison
// round. Samples are read from line and not from the clone being updated, or an extreme would
// spread further than reach.
cv::Mat1b SlowExtreme(const cv::Mat1b& line, int reach, int sign) {
  cv::Mat1b extreme = line.clone();
  for (int i = 0; i < line.cols; ++i) {
    for (int j = i - reach; j <= i + reach; ++j) {
      if (sign * Replicated(line, j, 0) > sign * extreme(i)) extreme(i) = Replicated(line, j, 0);
    }
  }
  return extreme;
}

TEST(LineOperations, TheClosingIsExactOnLinesOfAnyLength) {
  for (const int n : {1, 5, 1500}) {
    for (const int window : {0, 1, 3, 8, 31}) {
      const cv::Mat1b src = RandomFrame({n, 1}, n + window);
      const cv::Mat1b closed = SlowExtreme(SlowExtreme(src, window / 2, 1), window / 2, -1);
      cv::Mat1b line = src.clone();
      // The filter works in place here. The closing has 200 parts of 256: a sample of 100 whose
      // closing is 150 becomes (5600 + 30000) / 256 = 139. Windows 0 and 1 have reach 0, so there
      // the line must come back unchanged.
      QEF_TissueOperWrapAPI_ImageClosingOperation(line.data, line.data, window, 200, n);
      for (int i = 0; i < n; ++i) ASSERT_EQ(line(i), (src(i) * 56 + closed(i) * 200) / 256);
    }
  }
}

TEST(LineOperations, TheTransitionTableIsATriangle) {
  Lut lut{};
  QEF_TissueOperWrapAPI_GetTransitionCoeffLut(lut.data(), 10, 20, 40, 256);
  // The table climbs from 0 at 10 to 256 at 20 and falls to 0 at 40, rounded to nearest: entry 13
  // is 256 * 3 / 10 = 76.8, so 77, and entry 39 is 256 / 20 = 12.8, so 13.
  EXPECT_THAT((std::array{lut[9], lut[10], lut[13], lut[15], lut[20], lut[30], lut[39], lut[41]}),
              ElementsAre(0, 0, 77, 128, 256, 128, 13, 0));
  // With all three knots at 7 the slopes have no width, and just the peak is left.
  QEF_TissueOperWrapAPI_GetTransitionCoeffLut(lut.data(), 7, 7, 7, 99);
  EXPECT_THAT((std::array{lut[6], lut[7], lut[8]}), ElementsAre(0, 99, 0));
}

TEST(LineOperations, EdgeEnhancementRaisesRisingEdgesFromTheOldSamples) {
  const auto enhanced = [](Line line, int weight) {
    Lut lut;
    lut.fill(weight);
    QEF_TissueOperWrapAPI_EdgeEnhanceOperation(line.data(), static_cast<int>(line.size()),
                                               lut.data());
    return line;
  };
  EXPECT_THAT(enhanced({50, 50, 50, 200, 200}, 256), ElementsAre(50, 50, 98, 248, 200));
  EXPECT_THAT(enhanced({50, 50, 50, 200, 200}, 10), ElementsAre(50, 50, 67, 205, 200));
  EXPECT_THAT(enhanced({200, 250, 255, 9, 0}, 256), ElementsAre(200, 255, 255, 9, 0));
  EXPECT_THAT(enhanced({7}, 256), ElementsAre(7));
}

TEST(LineOperations, GainIsLimitedAndFadesTowardsBlack) {
  const auto gained = [](double gain) {
    Line line{0, 75, 150, 200};
    QEF_TissueOperWrapAPI_OneDGainOperation(line.data(), 4, gain);
    return line;
  };
  EXPECT_THAT(gained(1), ElementsAre(0, 75, 150, 200));
  // Doubling adds 42 at 150 and at 200 but half of that, 21, at 75.
  EXPECT_THAT(gained(2), ElementsAre(0, 96, 192, 242));
  // An increase stops at 126, even for an infinite gain: 75 gets half, 63, and 150 + 126 = 276
  // saturates at 255.
  for (const double high : {100.0, double{INFINITY}}) {
    EXPECT_THAT(gained(high), ElementsAre(0, 138, 255, 255));
  }
  // A decrease also stops at 126 but does not fade: 150 becomes 24, and 75 ends at 0 where half
  // the shift would leave 12.
  for (const double low : {0.01, -double{INFINITY}})
    EXPECT_THAT(gained(low), ElementsAre(0, 0, 24, 74));
  LogCapture log;
  EXPECT_THAT(gained(NAN), ElementsAre(0, 75, 150, 200));
  EXPECT_TRUE(log.Refused("gain"));
}

TEST(LineOperations, TheSecondDifferenceGrowsWithTheLevel) {
  const auto enhanced = [](int level) {
    // A difference is four times the sample less two neighbours on either side, with the end
    // samples repeated: for the 120 it is 480 - 100 - 100 - 90 - 90 = 100.
    const Line src{100, 100, 100, 100, 120, 90};  // differences 0, 0, -20, -10, 100, -40
    Line dst(6);
    QEF_TissueOperWrapAPI_OneDEdgeEnhanceOperation(src.data(), dst.data(), level, 6);
    return dst;
  };
  // The results fit sample + difference / (9 - level), cut to a whole number: 120 + 100 / 9 gives
  // 131 at level 0. At level 9 the divisor is 0, so a nonzero difference runs to 0 or 255 and a
  // zero one leaves the sample alone. Beyond 9 the sign turns: 120 - 100 / 4 = 95 at level 13.
  EXPECT_THAT(enhanced(0), ElementsAre(100, 100, 97, 98, 131, 85));
  EXPECT_THAT(enhanced(8), ElementsAre(100, 100, 80, 90, 220, 50));
  EXPECT_THAT(enhanced(9), ElementsAre(100, 100, 0, 0, 255, 0));
  EXPECT_THAT(enhanced(13), ElementsAre(100, 100, 105, 102, 95, 100));
}

// Output j, counted from 0, uses entry j + 1, and the indices count source samples from 1. Entries
// 0 and 1 are empty because a lead of 1 copies the first sample instead. Entry 3 averages samples
// 2 and 3; entry 4 multiplies sample 4 by 3e9 to force saturation.
const IQInterpolationEntry kTable[] = {{},
                                       {},
                                       {{1, 2, 3, 4}, {0, 1, 0, 0}},
                                       {{2, 3, 1, 1}, {0.5f, 0.5f, 0, 0}},
                                       {{1, 1, 1, 4}, {0, 0, 0, 3e9f}}};

TEST(Interpolation, TissueSumsAreRoundedAndSaturate) {
  const Line src{9, 254, 255, 0, 0xEE, 7, 1, 2, 3};
  Line dst(12, 77);
  // Lines start 5 samples apart in src and 6 in dst, so 0xEE is padding that must not appear and
  // the last two columns keep their 77. The mean of 254 and 255 rounds up to 255.
  QEF_IQSampleInterpolationTissue(src.data(), 5, dst.data(), 6, 2, 4, 1, kTable);
  EXPECT_THAT(dst, ElementsAre(9, 254, 255, 0, 77, 77, 7, 1, 2, 255, 77, 77));
  // The negative stride steps back from the 7 to the 9. A lead of 3 fills five samples of each
  // line with its first one, beyond the count of 2, so no entry is needed and the table may be
  // null.
  QEF_IQSampleInterpolationTissue(src.data() + 5, -5, dst.data(), 6, 2, 2, 3, nullptr);
  EXPECT_THAT(dst, ElementsAre(7, 7, 7, 7, 7, 77, 9, 9, 9, 9, 9, 77));
}

TEST(Interpolation, DopplerSumsRoundAwayFromZeroOnWholeSampleStrides) {
  const IQSample src[] = {{1, 2}, {2, -2}, {3, -3}, {1, -1}, {5, 6}, {7, 8}, {7, 8}, {0, 0}};
  cv::Mat1i dst(2, 8);
  // Strides are given in bytes and cut to whole samples of 8 bytes, so 39 and 33 both mean 4
  // samples. Entry 3 turns 2.5 into 3 and -2.5 into -3.
  QEF_IQSampleInterpolationPWD(src, 39, dst.ptr<IQSample>(), 33, 2, 4, 1, kTable);
  const cv::Mat1i expected =
      (cv::Mat1i(2, 8) << 1, 2, 2, -2, 3, -3, INT32_MAX, INT32_MIN, 5, 6, 7, 8, 7, 8, 0, 0);
  EXPECT_TRUE(Matches(dst, expected));
}

TEST(Interpolation, RefusesWhatWouldLeaveTheLine) {
  LogCapture log;
  const Line src(8, 1);
  Line dst(8, 77);
  QEF_IQSampleInterpolationTissue(src.data(), 4, dst.data(), 4, 2, 4, 0, kTable);
  EXPECT_TRUE(log.Refused("lead is 0"));
  // Indices must lie in 1 .. source width: 4 is outside a line of 3, and the all-zero entries
  // below name sample 0. The checks come before the lead's copy, since dst has to stay at 77
  // throughout.
  QEF_IQSampleInterpolationTissue(src.data(), 3, dst.data(), 4, 2, 4, 1, kTable);
  EXPECT_TRUE(log.Refused("index of table is 4"));
  const IQInterpolationEntry zeros[3] = {};
  QEF_IQSampleInterpolationTissue(src.data(), 4, dst.data(), 4, 1, 2, 1, zeros);
  EXPECT_TRUE(log.Refused("index of table is 0"));
  EXPECT_THAT(dst, Each(77));
}

TEST(Interpolation, RefusesAWeightThatIsNotFiniteWhereItIsRead) {
  constexpr int kLines = 4;
  constexpr int kSource = 512;
  constexpr int kCount = 1024;
  cv::Mat1b tissue(kLines, kSource);
  cv::randu(tissue, 0, 256);
  cv::Mat1i doppler;
  cv::Mat(tissue.reshape(1, kLines * kSource)).convertTo(doppler, CV_32S, 100, -12000);
  doppler = cv::Mat1i(cv::repeat(doppler, 1, 2)).reshape(1, kLines);
  std::vector<IQInterpolationEntry> table(kCount + 1);
  for (int j = 0; j < std::ssize(table); ++j) {
    // The clamp keeps first and first + 1 within 1 .. 512, the valid indices of a source line.
    const int first = std::clamp(j / 2, 1, kSource - 1);
    table[j] = {{first, first + 1, first, first + 1}, {0.25f, 0.25f, 0.25f, 0.25f}};
  }
  LogCapture log;
  for (const float value : {NAN, INFINITY, -INFINITY}) {
    SCOPED_TRACE(value);
    // Entry 2 is the first one read after the lead and kCount the last. A bad weight in either
    // must leave every line unwritten, so the whole table has to be checked before output starts.
    for (const int entry : {1, 2, 700, kCount}) {
      std::vector<IQInterpolationEntry> edited = table;
      edited[entry].weight[entry % 4] = value;
      cv::Mat1b tissueOut(kLines, kCount, 77);
      cv::Mat1i dopplerOut(kLines, 2 * kCount, 77);
      QEF_IQSampleInterpolationTissue(tissue.data, kSource, tissueOut.data, kCount, kLines, kCount,
                                      1, edited.data());
      QEF_IQSampleInterpolationPWD(doppler.ptr<IQSample>(), 8 * kSource, dopplerOut.ptr<IQSample>(),
                                   8 * kCount, kLines, kCount, 1, edited.data());
      if (entry < 2) {  // the lead's copies, which read no entry
        EXPECT_THAT(log.TakeReports(), testing::IsEmpty());
        EXPECT_NE(cv::countNonZero(tissueOut != 77), 0);
        continue;
      }
      const auto culprit = testing::Message() << "a weight of table is " << value;
      EXPECT_THAT(log.TakeReports(),
                  ElementsAre(HasSubstr(culprit.GetString()), HasSubstr(culprit.GetString())))
          << entry;
      EXPECT_EQ(cv::countNonZero(tissueOut != 77), 0) << entry;
      EXPECT_EQ(cv::countNonZero(dopplerOut != 77), 0) << entry;
    }
  }
}

// Inputs of the reference tables. The defaults switch two parts off: a threshold of 255 leaves no
// span above it, and a rampPersistence of 99 is not below the persistence of 12.
struct Flow {
  double persistence = 12;
  double baseline = 0.5;
  int threshold = 255;
  bool improved = false;
  double holdKnotB = 1;
  double rampEnd = 200;
  double rampPersistence = 99;
  double decayProduct = 4 * 0.5 * 2;  // decayCount * decayTime * decayScale
};

int SlowVelocity(const Flow& f, double a, int newByte, int heldByte) {
  // A baseline of 0.5 gives -0.25, cut to 0, and nothing is unwrapped. At 0.2 the shift is -76, so
  // values below -52 move up by 255; at 1 it is 127, and positive values move down by 255.
  const int s = static_cast<int>(f.baseline * 255.5 - 128);
  const auto unwrap = [&](int d) {
    return s < 0 && d < -128 - s ? d + 255 : s > 0 && d > 127 - s ? d - 255 : d;
  };
  const int fresh = unwrap(static_cast<int8_t>(newByte));
  const int held = unwrap(static_cast<int8_t>(heldByte));
  const double span = 255 - f.threshold;
  double w = a;
  // w is the share of the new value. A speed at least as high as the held one replaces it at once;
  // a lower one is blended in.
  if (f.persistence == 0 || std::abs(fresh) >= std::abs(held)) {
    w = 1;
  } else if (f.improved && span > 0 && std::abs(held) < f.threshold) {
    // The share grows from a towards 1 with the new speed's distance from the threshold: for a
    // threshold of 90 and a new speed of 10 it goes 80 / 165 of the way.
    w = std::min(1.0, std::abs(std::abs(fresh) - f.threshold) / span * (1 - a) + a);
  } else if (!f.improved && span > 0 && std::abs(held) > f.threshold) {
    // The further the held speed is above the threshold, the longer it lasts: 120 over a threshold
    // of 90 scales a by (1 - 30 / 165)^1.5 = 0.74.
    w = std::pow(1 - (std::abs(held) - f.threshold) / span, 1.5) * a;
  }
  // Magnitudes are blended and take the new sign: held 40 and new -20 at equal shares give -30,
  // not 10. A new 0 has no direction, so the held sign stays.
  double u = fresh == 0 ? held * (1 - w)
                        : std::copysign(std::abs(held) * (1 - w) + std::abs(fresh) * w, fresh);
  // Brings unwrapped results back into a signed byte: 155 becomes -101 and -155 becomes 100. The
  // two offsets differ, and the exact comparison depends on both.
  u += u > 127 ? -256 : u < -128 ? 255 : 0;
  return std::clamp(static_cast<int>(u), -128, 127);
}

// Six velocity levels start at 0 and six power levels at 524288, eight levels in. The two levels
// between keep their 77, so the comparison also proves that the library leaves them alone.
std::vector<int32_t> SlowFlowTables(const Flow& f) {
  std::vector<int32_t> table(QEF_FLOW_TABLE_ENTRIES, 77);
  double a = f.persistence == 0 ? 1 : 1 - std::exp(-f.decayProduct / (f.persistence + 1));
  double h = std::pow(0.2, f.persistence / 10);
  double r = std::pow(0.7, f.persistence / 10);
  for (int level = 0; level < 6; ++level) {
    // Each level starts from the weights of the one before, so the exponents compound: a is raised
    // to 1, 0.8, 0.48 and so on. At level 5 the exponent is 0 and all three weights become 1.
    for (double* weight : {&a, &h, &r}) *weight = std::pow(*weight, (5 - level) / 5.0);
    // Both minima must be taken before h and r are raised to at least a; afterwards they would
    // always equal a.
    const double lo = std::min(a, h);
    const double m = std::min(a, r);
    h = std::max(a, h);
    r = std::max(a, r);
    for (int i = 0; i < 65536; ++i) {
      const int p = i / 256;
      const int q = i % 256;
      double w = p >= q ? 1 : a;
      if (f.rampPersistence < f.persistence) {
        if (p >= q && f.holdKnotB == 1) w = lo;
        // The share falls linearly from r at a new power of 50 to m at rampEnd; with rampEnd 200,
        // power 125 gets their mean. A rampEnd of 50 would divide by zero, so it takes m directly.
        if (p < q)
          w = f.rampEnd == 50 ? m
                              : std::clamp(m + (m - r) * (p - f.rampEnd) / (f.rampEnd - 50), m, r);
      }
      table[level * 65536 + i] = SlowVelocity(f, a, p, q);
      table[524288 + level * 65536 + i] = static_cast<int>((1 - w) * q + w * p);
    }
  }
  return table;
}

TEST(FlowTables, AreExactInBothEntrySizes) {
  const Flow cases[] = {{},
                        {.persistence = 0},
                        {.baseline = 1, .threshold = 90, .rampPersistence = 3},
                        {.baseline = 0.2,
                         .threshold = 90,
                         .improved = true,
                         .holdKnotB = 2,
                         .rampEnd = 50,
                         .rampPersistence = 3}};
  for (const Flow& f : cases) {
    const host::ScopedSetting setting("Product-GeneralSpecification", "FlowImprove_1.12",
                                      f.improved ? "true" : "false");
    const auto generate = [&](void* table, bool bytes) {
      QEF_GenVelPow(table, bytes, 4, 0.5, f.persistence, f.baseline, 2, f.threshold, 1.5, 0.2, 0.7,
                    1, f.holdKnotB, 50, f.rampEnd, f.rampPersistence);
    };
    const std::vector<int32_t> expected = SlowFlowTables(f);
    std::vector<int32_t> wide(QEF_FLOW_TABLE_ENTRIES, 77);
    Line narrow(QEF_FLOW_TABLE_ENTRIES, 77);
    generate(wide.data(), false);
    generate(narrow.data(), true);
    EXPECT_TRUE(Matches(cv::Mat(wide), cv::Mat(expected))) << &f - cases;
    // Bytes keep the low eight bits, so an expected velocity of -1 is compared as 255.
    EXPECT_TRUE(narrow == Line(expected.begin(), expected.end())) << &f - cases;
  }
}

// The decay exponent, decayCount * decayTime * decayScale / (persistence + 1), gives a weaker new
// value the weight 1 - exp(-exponent), which must lie in 0 .. 1: a negative exponent, or one that
// overflows to NaN, is refused. One so large that the weight is 1, even beyond double's range,
// still gives the tables of that weight.
TEST(FlowTables, RefuseADecayExponentBelowZero) {
  struct Decay {
    int count;
    double time;
    double scale;
    double persistence;
  };
  const auto generate = [](const Decay& d) {
    std::vector<int32_t> table(QEF_FLOW_TABLE_ENTRIES, 77);
    QEF_GenVelPow(table.data(), false, d.count, d.time, d.persistence, 0.5, d.scale, 255, 1.5, 0.2,
                  0.7, 1, 1, 50, 200, 99);
    return table;
  };
  constexpr int kLargestCount = std::numeric_limits<int32_t>::max();
  // A persistence below -1 also makes the exponent negative: 4 / (-3 + 1) = -2. The last two are
  // NaN, from 0 / 0 and from an infinite count * time multiplied by 0.
  const Decay refused[] = {
      {4, -0.5, 2, 12}, {-4, 0.5, 2, 12}, {4, 0.5, -1e-3, 12},          {4, -1e300, 2, 12},
      {4, 0.5, 2, -3},  {0, 0.5, 2, -1},  {kLargestCount, 1e300, 0, 12}};
  // Infinite exponents, from persistence + 1 = 0 or an overflowing product, give the weight 1 -
  // exp(-inf) = 1. A time of 0 gives the weight 0, the other end of the range.
  const Decay admitted[] = {{4, 0.5, 2, -0.5},
                            {4, 0, 2, 12},
                            {4, 1e300, 2, 12},
                            {4, 0.5, 2, -1},
                            {kLargestCount, 1e300, 2, 12}};
  LogCapture log;
  for (const Decay& d : refused) {
    SCOPED_TRACE(testing::Message()
                 << d.count << ", " << d.time << ", " << d.scale << ", " << d.persistence);
    EXPECT_THAT(generate(d), Each(77));
    EXPECT_TRUE(log.Refused("decayCount * decayTime * decayScale / (persistence + 1) is "));
  }
  for (const Decay& d : admitted) {
    SCOPED_TRACE(testing::Message()
                 << d.count << ", " << d.time << ", " << d.scale << ", " << d.persistence);
    const double product = d.count * d.time * d.scale;
    EXPECT_TRUE(Matches(cv::Mat(generate(d)), cv::Mat(SlowFlowTables({.persistence = d.persistence,
                                                                      .rampPersistence = 99,
                                                                      .decayProduct = product}))));
    EXPECT_THAT(log.TakeReports(), testing::IsEmpty());
  }
}

// A ramp or hold bound, base^(persistence / 10), that overflows or is negative (a negative base to
// a fractional power is NaN) would make the levels' weights NaN, whose power entries came out 0.
TEST(FlowTables, RefuseABoundThatIsNotAFiniteWeight) {
  struct Case {
    double persistence, holdBase, rampBase;
    const char* culprit;  // null where the tables are made
  };
  // A negative base passes when its power is not negative: persistence 20 squares -0.2 to 0.04. A
  // bound above 1 passes too, as 2^10 = 1024 is finite.
  const Case cases[] = {
      {1e5, 0.2, 2, "rampBase^(persistence / 10) is inf for 2 and 100000"},
      {1e5, 2, 0.7, "holdBase^(persistence / 10) is inf for 2 and 100000"},
      {12, 0.2, -0.7, "rampBase^(persistence / 10) is -nan for -0.7 and 12"},
      {10, -0.2, 0.7, "holdBase^(persistence / 10) is -0.2 for -0.2 and 10"},
      {-0.5, 0, 0.7, "holdBase^(persistence / 10) is inf for 0 and -0.5"},
      {100, 0.2, 2, nullptr},
      {20, -0.2, -0.7, nullptr},
      {1e5, 0.2, 0.7, nullptr},
  };
  LogCapture log;
  for (const auto& [persistence, holdBase, rampBase, culprit] : cases) {
    SCOPED_TRACE(testing::Message() << persistence << ", " << holdBase << ", " << rampBase);
    std::vector<int32_t> table(QEF_FLOW_TABLE_ENTRIES, 77);
    // The rampPersistence of -99 is below each persistence listed, so the ramp is on and the
    // bounds are used.
    QEF_GenVelPow(table.data(), false, 4, 0.5, persistence, 0.5, 2, 255, 1.5, holdBase, rampBase, 1,
                  1, 50, 200, -99);
    if (culprit != nullptr) {
      EXPECT_THAT(table, Each(77));
      EXPECT_TRUE(log.Refused(culprit));
      continue;
    }
    EXPECT_THAT(log.TakeReports(), testing::IsEmpty());
    const auto powers = table.begin() + QEF_FLOW_POWER_TABLES;
    EXPECT_TRUE(
        std::all_of(powers, powers + 6 * 65536, [](int32_t p) { return p >= 0 && p <= 255; }));
    // At every level a weaker new power of 255 - 1 over a held 255 keeps a picture: not 0.
    for (int level = 0; level < 6; ++level) EXPECT_GT(powers[level * 65536 + 254 * 256 + 255], 0);
  }
}

TEST(FlowTables, RefuseARealThatIsNotFiniteWhereItIsRead) {
  struct Args {
    double decayTime = 0.5, persistence = 12, baseline = 0.5, decayScale = 2;
    int velocityThreshold = 90;
    double velocityExponent = 1.5, holdBase = 0.2, rampBase = 0.7, holdKnotA = 1, holdKnotB = 1,
           rampStart = 50, rampEnd = 200, rampPersistence = 3;
  };
  struct Case {
    const char* name;
    double Args::*field;
    Args args;
    bool improved = false;
  };
  // These three decide what is read: persistence 0 fixes the decay weight at 1, a rampPersistence
  // above the persistence turns the ramp off, and a threshold of 255 leaves the exponent no range.
  const Args still{.persistence = 0};
  const Args noRamp{.rampPersistence = 99};
  const Args noThreshold{.velocityThreshold = 255};
  const Case read[] = {
      {"persistence", &Args::persistence, {}},
      {"baseline", &Args::baseline, still},
      {"rampPersistence", &Args::rampPersistence, still},
      {"decayTime", &Args::decayTime, noRamp},
      {"decayScale", &Args::decayScale, noRamp},
      {"velocityExponent", &Args::velocityExponent, noRamp},
      {"holdBase", &Args::holdBase, {}},
      {"rampBase", &Args::rampBase, {.rampStart = 200}},
      {"holdKnotA", &Args::holdKnotA, {}},
      {"holdKnotB", &Args::holdKnotB, {}},
      {"rampStart", &Args::rampStart, {.persistence = 0, .rampPersistence = -1}},
      {"rampEnd", &Args::rampEnd, {}},
  };
  // A value that is not finite must change nothing here, so the table has to equal that of the
  // unedited arguments. The improved formula has no power and therefore no exponent, and unequal
  // hold knots leave holdBase unused.
  const Case ignored[] = {
      {"decayTime", &Args::decayTime, still},
      {"decayScale", &Args::decayScale, still},
      {"velocityExponent", &Args::velocityExponent, still},
      {"velocityExponent", &Args::velocityExponent, noThreshold},
      {"velocityExponent", &Args::velocityExponent, {}, true},
      {"holdBase", &Args::holdBase, noRamp},
      {"holdBase", &Args::holdBase, {.holdKnotB = 2}},
      {"rampBase", &Args::rampBase, {.persistence = 0, .rampPersistence = -1}},
      {"holdKnotA", &Args::holdKnotA, noRamp},
      {"rampEnd", &Args::rampEnd, noRamp},
  };
  const auto generate = [](const Args& a, bool improved) {
    const host::ScopedSetting setting("Product-GeneralSpecification", "FlowImprove_1.12",
                                      improved ? "true" : "false");
    std::vector<int32_t> table(QEF_FLOW_TABLE_ENTRIES, 77);
    QEF_GenVelPow(table.data(), false, 4, a.decayTime, a.persistence, a.baseline, a.decayScale,
                  a.velocityThreshold, a.velocityExponent, a.holdBase, a.rampBase, a.holdKnotA,
                  a.holdKnotB, a.rampStart, a.rampEnd, a.rampPersistence);
    return table;
  };
  LogCapture log;
  for (const double value : {NAN, INFINITY, -INFINITY}) {
    SCOPED_TRACE(value);
    for (const auto& [name, field, args, improved] : read) {
      Args edited = args;
      edited.*field = value;
      EXPECT_THAT(generate(edited, improved), Each(77)) << name;
      const auto culprit = testing::Message() << name << " is " << value << "; it must be finite";
      EXPECT_TRUE(log.Refused(culprit.GetString()));
    }
    for (const auto& [name, field, args, improved] : ignored) {
      Args edited = args;
      edited.*field = value;
      EXPECT_TRUE(generate(edited, improved) == generate(args, improved)) << name;
      EXPECT_THAT(log.TakeReports(), testing::IsEmpty()) << name;
    }
  }
}

}  // namespace
}  // namespace qef::test
