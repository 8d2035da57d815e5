/*
 * Pins the number rules: ties round to even, integers wrap at 16 bits, number text keeps a sign
 * column, and colours are masked.
 */
#include "platform/numbers.h"

#include <gtest/gtest.h>

TEST(Numbers, RoundsHalfToEven) {
  const struct {
    double in;
    int out;
  } cases[] = {{2.5, 2},     {3.5, 4},   {-0.5, 0},  {-1.5, -2},   {-2.5, -2}, {0.49999, 0},
               {0.50001, 1}, {87.5, 88}, {57.5, 58}, {132.5, 132}, {-3.7, -4}, {7.0, 7}};
  for (const auto& c : cases) EXPECT_EQ(roundHalfEven(c.in), c.out) << c.in;
}

TEST(Numbers, SinglePrecisionRealsRoundAsStored) {
  // 0.1f * 22 is not exactly 2.2 in single precision; the tone rule rounds what is stored.
  EXPECT_EQ(roundHalfEven(9.1f * 22.0f), 200);
  EXPECT_EQ(Coord(2.5f).v, 2);
  EXPECT_EQ(Coord(3.5).v, 4);
}

TEST(Numbers, SixteenBitIntegersWrap) {
  EXPECT_EQ(toInt16(32767.0), 32767);
  // One past the top wraps by 65536; fractions round first, so -1.5 gives -2.
  EXPECT_EQ(toInt16(32768.0), -32768);
  EXPECT_EQ(toInt16(-1.5), -2);
}

TEST(Numbers, NumberTextHasSignPosition) {
  // A blank stands where the minus would be.
  EXPECT_EQ(numberText(0), " 0");
  EXPECT_EQ(numberText(856), " 856");
  EXPECT_EQ(numberText(-14), "-14");
}

TEST(Numbers, ColourArgumentsKeepLowFourBits) {
  // 63 is 3 * 16 + 15, so 15 remains.
  EXPECT_EQ(colourIndex(63), 15);
  EXPECT_EQ(colourIndex(16), 0);
  EXPECT_EQ(colourIndex(7), 7);
}
