/*
 * Checks how DynArray handles storage and shape: growth, wrapped buffers, element order,
 * assignment and refused sizes. Capacities and data pointers are compared because they show
 * whether a block was replaced.
 */
#include <numeric>

#include <gmock/gmock.h>

#include "common/dynarray.h"

namespace qef::test {
namespace {

using testing::ElementsAre;

TEST(DynArray, GrowsByDoublingKeepsItsElementsAndNeverShrinks) {
  DynArray<int, 2> array({1, 5});
  EXPECT_EQ(array.capacity(), 16);
  std::iota(array.begin(), array.end(), 1);

  array.setSize({8, 5});
  // 40 elements do not fit in 16 or 32, so doubling ends at 64.
  EXPECT_EQ(array.capacity(), 64);
  const int* grown = array.data();
  array.setSize({2, 2});
  // The same pointer shows that the smaller size reuses the block.
  EXPECT_EQ(array.data(), grown);
  EXPECT_THAT(std::vector(array.begin(), array.end()), ElementsAre(1, 2, 3, 4));

  DynArray<double> exact;
  // resize allocates exactly 20, so one element more doubles that to 40.
  exact.resize(20);
  exact.setSize({21});
  EXPECT_EQ(exact.capacity(), 40);
}

TEST(DynArray, LeavesAWrappedBufferIntactWhenItOutgrowsIt) {
  std::array<float, 10> buffer{1, 2, 3};
  auto array = DynArray<float>::wrap(buffer.data(), {10});
  array[3] = 4;
  EXPECT_FALSE(array.owner());

  array.setSize({12});
  // This write must reach only the array's own copy; the buffer still starts with 1 below.
  array[0] = -1;
  EXPECT_TRUE(array.owner());
  EXPECT_EQ(array.capacity(), 16);
  EXPECT_EQ(array[3], 4);
  EXPECT_THAT(buffer, ElementsAre(1, 2, 3, 4, 0, 0, 0, 0, 0, 0));
}

TEST(DynArray, TheFirstDimensionRunsFastest) {
  std::array<int, 24> buffer{};
  std::iota(buffer.begin(), buffer.end(), 0);
  // The offset is 1 + 2 * 4 = 9, and with three dimensions 1 + 2 * 4 + 1 * 4 * 3 = 21.
  EXPECT_EQ((DynArray<const int, 2>::wrap(buffer.data(), {4, 6})(1, 2)), 9);
  EXPECT_EQ((DynArray<int, 3>::wrap(buffer.data(), {4, 3, 2})(1, 2, 1)), 21);
}

TEST(DynArray, AssignCopiesUnlessTheSourceIsItsOwn) {
  const std::array source{7, 8, 9};
  DynArray<int> array;
  array.assign(source.data(), 3);
  const int* own = array.data();
  // The source is the array's own block, so just the size changes.
  array.assign(own, 2);
  EXPECT_EQ(array.data(), own);
  EXPECT_EQ(array.capacity(), 3);
  EXPECT_THAT(std::vector(array.begin(), array.end()), ElementsAre(7, 8));
}

TEST(DynArray, ASizeThatCannotBeChangesNothing) {
  DynArray<char, 2> array({2, 3});
  // The product is 2^31, one more than an int holds. In the next case it is 1, so looking at the
  // product alone would miss the negative sizes.
  EXPECT_THROW(array.setSize({65536, 32768}), std::length_error);
  EXPECT_THROW(array.setSize({-1, -1}), std::length_error);
  EXPECT_EQ(array.numel(), 6);
  EXPECT_EQ(array.size(1), 3);
}

}  // namespace
}  // namespace qef::test
