/*
 * Checks how packets of four planes (a weight, two values and a label) are reduced to one result
 * for each pixel. There are two ways in: packets collected one by one in an analysis object, and
 * packets packed one after another in memory. Both give the sum of the weights and the weighted
 * means, but they choose the label differently. The fixture fills random packets, shapes a few
 * pixels into edge cases and announces the size and count, which has to happen before packets are
 * collected.
 */
#include <array>
#include <cmath>
#include <map>

#include <gtest/gtest.h>

#include "phantoms/host.h"
#include "qef_filters.h"
#include "tests/support/images.h"
#include "tests/support/logcapture.h"

namespace qef::test {
namespace {

// Each row of an input is one packet.
class SlxPackets : public testing::Test {
 protected:
  static constexpr int kCols = 13;
  static constexpr int kRows = 7;
  static constexpr int kPackets = 5;

  SlxPackets() {
    cv::RNG random(1);
    for (cv::Mat1f& plane : in) {
      plane.create(kPackets, kCols * kRows);
      random.fill(plane, cv::RNG::UNIFORM, -3, 4);
    }
    // Pixel 0 has the weight 1 in all five packets, so its total is 5 and its label is certain to
    // be looked at. The labels of 0.5 set next truncate to 0, which leaves that pixel without a
    // vote.
    in[0].col(0) = 1;
    in[3].col(0) = 0.5;
    // In the last packet the first 13 pixels have the label 0, so the packed way has to fall back
    // on the packet before it.
    in[3].row(kPackets - 1).colRange(0, kCols) = 0;
    // 99 marks what has not been written; a refused call must leave it standing.
    for (cv::Mat1d& plane : out) plane = cv::Mat1d(1, kCols * kRows, 99.0);
    QEF_InitSLXVectors(analysis.get(), kCols, kRows, kPackets);
  }

  void Collect(int count) {
    for (int k = 0; k < count; ++k) {
      QEF_SetSLXSrc(analysis.get(), in[0][k], in[1][k], in[2][k], in[3][k]);
    }
  }

  bool Reduce() {
    return QEF_SLXGetLastResult(analysis.get(), out[0][0], out[1][0], out[2][0], out[3][0]);
  }

  // The first output is the sum of the weights, the next two are weighted means. Weights 1 and 3
  // with values 2 and 4 give (2 + 12) / 4 = 3.5. Weights can be negative here, and a total of 0 or
  // less gives the mean 0.
  void ExpectSumAndMeans(int i) {
    const double total = cv::sum(cv::Mat1d(in[0].col(i)))[0];
    EXPECT_NEAR(out[0](i), total, 1e-9);
    for (const int plane : {1, 2}) {
      const double sum = cv::sum(cv::Mat1d(cv::Mat(in[0].col(i).mul(in[plane].col(i)))))[0];
      EXPECT_NEAR(out[plane](i), total > 0 ? sum / total : 0, 1e-9);
    }
  }

  std::array<cv::Mat1f, 4> in;
  std::array<cv::Mat1d, 4> out;
  std::unique_ptr<QEF_SLXAnalysisDataProcess, void (*)(QEF_SLXAnalysisDataProcess*)> analysis{
      QEF_CreateSLXAnalysisDataProcess(), QEF_SLXAnalysisDataProcess_Release};
};

TEST_F(SlxPackets, CollectedOnesGiveTheMostFrequentLabel) {
  Collect(kPackets);
  ASSERT_TRUE(Reduce());
  for (int i = 0; i < kCols * kRows; ++i) {
    ExpectSumAndMeans(i);
    std::map<int, int> votes;
    // The cast cuts towards zero, so 0.9 and -0.7 both count as label 0, which is then erased and
    // cannot win.
    for (const float label : in[3].col(i)) ++votes[static_cast<int>(label)];
    votes.erase(0);
    // The map is ordered by label and max_element returns the first of equals, so a tie goes to
    // the smallest label: two votes each for 1 and 3 give 1.
    const auto best = std::max_element(votes.begin(), votes.end(),
                                       [](auto a, auto b) { return a.second < b.second; });
    // A pixel without positive weight gets 0; one with weight but no label other than 0 gets -1.
    EXPECT_EQ(out[3](i), out[0](i) <= 0 ? 0 : (votes.empty() ? -1 : best->first));
  }
}

TEST_F(SlxPackets, PackedOnesGiveTheLastLabel) {
  ASSERT_TRUE(QEF_SLXGetLastResultFromPackets(nullptr, in[0][0], in[1][0], in[2][0], in[3][0],
                                              kPackets, kCols, kRows, out[0][0], out[1][0],
                                              out[2][0], out[3][0]));
  for (int i = 0; i < kCols * kRows; ++i) {
    ExpectSumAndMeans(i);
    // The last label that is not 0 wins, untruncated: pixel 0 gives 0.5, from the fourth packet.
    EXPECT_EQ(out[3](i), in[3](i < kCols ? kPackets - 2 : kPackets - 1, i));
  }
}

// A value that is not a finite number, in any plane, leaves its packet out at that pixel alone: the
// result is the one of the same packets with weight, values and label 0 there.
TEST_F(SlxPackets, AValueThatIsNotFiniteLeavesItsPacketOutAtItsPixel) {
  constexpr int kPacket = 1;
  const std::array<int, 2> pixels{0, 20};
  // Keeps the total positive without the spoiled packet: 4 x 2 = 8 at pixel 20, and 4 x 1 = 4 at
  // pixel 0. Otherwise means and labels would be 0 there anyway and prove nothing.
  in[0].col(20) = 2;
  // Results 0 to 3 come from the collected packets, 4 to 7 from the packed ones, so one comparison
  // covers both ways.
  const auto reduceBoth = [&](const std::array<cv::Mat1f, 4>& planes) {
    std::array<cv::Mat1d, 8> results;
    for (cv::Mat1d& plane : results) plane = cv::Mat1d(1, kCols * kRows, 99.0);
    for (int k = 0; k < kPackets; ++k) {
      QEF_SetSLXSrc(analysis.get(), planes[0][k], planes[1][k], planes[2][k], planes[3][k]);
    }
    EXPECT_TRUE(QEF_SLXGetLastResult(analysis.get(), results[0][0], results[1][0], results[2][0],
                                     results[3][0]));
    EXPECT_TRUE(QEF_SLXGetLastResultFromPackets(nullptr, planes[0][0], planes[1][0], planes[2][0],
                                                planes[3][0], kPackets, kCols, kRows, results[4][0],
                                                results[5][0], results[6][0], results[7][0]));
    return results;
  };
  std::array<cv::Mat1f, 4> absent;
  for (int plane = 0; plane < 4; ++plane) absent[plane] = in[plane].clone();
  for (const int pixel : pixels) {
    // The reference: packet 1 has zeros in all four planes at the two pixels and is untouched
    // elsewhere.
    for (cv::Mat1f& plane : absent) plane(kPacket, pixel) = 0;
  }
  const auto expected = reduceBoth(absent);
  for (const int pixel : pixels) ASSERT_GT(expected[0](pixel), 0);
  for (int plane = 0; plane < 4; ++plane) {
    for (const float value : {NAN, INFINITY, -INFINITY}) {
      SCOPED_TRACE(testing::Message() << "plane " << plane << " " << value);
      std::array<cv::Mat1f, 4> planes;
      for (int p = 0; p < 4; ++p) planes[p] = in[p].clone();
      // Spoils a single plane at a time, so each plane is shown to be enough to drop the packet.
      for (const int pixel : pixels) planes[plane](kPacket, pixel) = value;
      const auto results = reduceBoth(planes);
      for (std::size_t k = 0; k < results.size(); ++k) {
        // Compares whole planes, so a value that spoiled a neighbouring pixel would be caught too.
        EXPECT_TRUE(Matches(results[k], expected[k])) << "output " << k;
      }
    }
  }
}

TEST_F(SlxPackets, AWrongCountDiscardsThemAndARefusalKeepsThem) {
  LogCapture log;
  Collect(2);
  // Two packets where five were announced: the call fails and drops them. Had they been kept, the
  // next five would make seven and the later Reduce() would fail.
  EXPECT_FALSE(Reduce());
  Collect(kPackets);
  // None of the three refused calls may disturb the five packets: a null plane adds nothing, a
  // negative width leaves the announced size, and a null output writes nothing to the others.
  QEF_SetSLXSrc(analysis.get(), in[0][0], in[1][0], nullptr, in[3][0]);
  EXPECT_TRUE(log.Refused("plane2"));
  QEF_InitSLXVectors(analysis.get(), -1, kRows, kPackets);
  EXPECT_TRUE(log.Refused("cols"));
  EXPECT_FALSE(QEF_SLXGetLastResult(analysis.get(), out[0][0], out[1][0], out[2][0], nullptr));
  EXPECT_TRUE(log.Refused("out3"));
  EXPECT_EQ(out[0](0), 99);
  EXPECT_TRUE(Reduce());
  // A successful reduction uses the packets up, so a second one finds none.
  EXPECT_FALSE(Reduce());

  // A count of 0 is accepted. The reduction then succeeds with nothing collected, prints its
  // message to stderr and fills the outputs with zeros.
  QEF_InitSLXVectors(analysis.get(), kCols, kRows, 0);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(Reduce());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: Input vector should contain exactly 10 non-empty Mats.\n");
  for (const cv::Mat1d& plane : out) EXPECT_EQ(cv::countNonZero(plane), 0);
}

}  // namespace
}  // namespace qef::test
