/*
 * Checks the helpers beneath the frame code: matrix headers over host pixels, row copies, raw dump
 * files and saturating conversions. Strides, gap bytes and limit values are chosen so that a wrong
 * offset or rounding changes the result.
 */
#include <array>
#include <limits>

#include <gmock/gmock.h>

#include "common/checks.h"
#include "common/dumpfile.h"
#include "common/frames.h"
#include "common/saturate.h"
#include "tests/support/images.h"
#include "tests/support/scratchdrive.h"

namespace qef::test {
namespace {

using testing::ElementsAre;

TEST(Frames, AHeaderSharesTheHostsPixelsOrIsRefused) {
  std::array<float, 8> pixels{};
  // A stride of 16 bytes is 4 floats, so row 1, column 2 is element 4 + 2 = 6.
  Strided("dst", pixels.data(), 3, 2, 16)(1, 2) = 5;
  EXPECT_EQ(pixels[6], 5);
  EXPECT_TRUE(Packed<float>("dst", nullptr, 0, 4).empty());

  // Three floats need 12 bytes, so 8 is too short; 13 is long enough but no multiple of a float.
  // The packed size below is 2^31 pixels, beyond int.
  EXPECT_THROW(Strided("dst", pixels.data(), 3, 2, 8), Refusal);
  EXPECT_THROW(Strided("dst", pixels.data(), 3, 2, 13), Refusal);
  EXPECT_THROW(Packed("dst", pixels.data(), 65536, 32768), Refusal);
}

TEST(CopyFrameRows, CopiesTheGapsOnlyBetweenEqualStrides) {
  const Bytes src{1, 2, 3, 4, 5, 6};
  const auto copy = [&](int dstStride, int bytesPerPixel, cv::Size size) {
    Bytes dst(7, 0);
    CopyFrameRows(dst.data(), dstStride, src.data(), 3, bytesPerPixel, size);
    return dst;
  };
  // With equal strides the gap byte 3 is copied too, but the copy ends with the last row's pixels,
  // so 6 is not.
  EXPECT_THAT(copy(3, 1, {2, 2}), ElementsAre(1, 2, 3, 4, 5, 0, 0));
  // With different strides each row is copied alone, and the gaps in the destination keep their
  // zeros.
  EXPECT_THAT(copy(4, 2, {1, 2}), ElementsAre(1, 2, 0, 0, 4, 5, 0));
  // Without rows, a length of (0 - 1) * 3 + 2 would be negative, so this case must copy nothing.
  EXPECT_EQ(copy(3, 1, {2, 0}), Bytes(7, 0));
  EXPECT_EQ(copy(4, 1, {2, 0}), Bytes(7, 0));
}

TEST(DumpFile, TruncatesOrAppendsRawBytesAndNeverFails) {
  const ScratchDrive drive;
  const cv::Mat1b image = (cv::Mat1b(2, 2) << 1, 2, 3, 4);
  DumpFile("d:/a.bin", DumpFile::Mode::kTruncate).Write(1.0);
  // Truncating again discards the 8 bytes of the double. The 16-bit value is stored low byte
  // first, as 1, 2.
  DumpFile("d:/a.bin", DumpFile::Mode::kTruncate).Write(std::int16_t{0x0201}, std::uint8_t{9});
  DumpFile("d:/a.bin", DumpFile::Mode::kAppend).WriteImage(WithRowGaps(image, 3));
  // The directory does not exist, so the write is dropped without an exception or a new file.
  DumpFile("d:/missing/b.bin", DumpFile::Mode::kTruncate).Write(1);
  EXPECT_THAT(drive.FileNames(), ElementsAre("a.bin"));
  EXPECT_THAT(drive.Read("a.bin"), ElementsAre(1, 2, 9, 1, 2, 3, 4));
}

TEST(Saturate, EveryFloatHasADefinedInteger) {
  using Int = std::numeric_limits<int>;
  using Float = std::numeric_limits<float>;
  // The two roundings differ at halves: to int they go away from zero, 2.5 to 3, and to grey they
  // go to the even neighbour, 2.5 to 2 but 3.5 to 4. 2147483648 is one above the largest int.
  const struct {
    float value;
    int truncated, rounded, truncatedGrey, roundedGrey;
  } cases[] = {{2.5f, 2, 3, 2, 2},
               {3.5f, 3, 4, 3, 4},
               {-2.5f, -2, -3, 0, 0},
               {254.9f, 254, 255, 254, 255},
               {2147483648.0f, Int::max(), Int::max(), 255, 255},
               {-Float::infinity(), Int::min(), Int::min(), 0, 0},
               {Float::quiet_NaN(), 0, 0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(TruncateTo<int>(c.value), c.truncated);
    EXPECT_EQ(RoundTo<int>(c.value), c.rounded);
    EXPECT_EQ(TruncateToGrey(c.value), c.truncatedGrey);
    EXPECT_EQ(RoundToGrey(c.value), c.roundedGrey);
    EXPECT_EQ(RoundToGrey(double{c.value}), c.roundedGrey);
  }
}

}  // namespace
}  // namespace qef::test
