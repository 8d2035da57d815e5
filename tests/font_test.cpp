// The generated bitmap font (platform/font.h), built from 8x16rk and jiskan16.
// Built into unit_tests: font_test.cpp is listed in tests/CMakeLists.txt.
#include "platform/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kHalfBytes = 16;
constexpr int kFullBytes = 32;

bool blank(const uint8_t* g, int bytes) {
  return std::all_of(g, g + bytes, [](uint8_t b) { return b == 0; });
}

bool same(const uint8_t* a, const uint8_t* b, int bytes) {
  return std::memcmp(a, b, static_cast<size_t>(bytes)) == 0;
}

TEST(FontTest, HalfWidthGlyphs) {
  const uint8_t* space = halfWidthGlyph(0x20);
  ASSERT_NE(space, nullptr);
  EXPECT_TRUE(blank(space, kHalfBytes));

  const uint8_t* a = halfWidthGlyph('A');
  const uint8_t* b = halfWidthGlyph('B');
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(blank(a, kHalfBytes));
  EXPECT_FALSE(same(a, b, kHalfBytes));

  const uint8_t* katakanaA = halfWidthGlyph(0xB1);  // ｱ
  ASSERT_NE(katakanaA, nullptr);
  EXPECT_FALSE(blank(katakanaA, kHalfBytes));
  EXPECT_FALSE(same(katakanaA, a, kHalfBytes));

  // JIS X 0201 leaves 0xE0-0xFF unassigned.
  EXPECT_EQ(halfWidthGlyph(0xF0), nullptr);
}

TEST(FontTest, FullWidthGlyphs) {
  const uint16_t codes[] = {0x2422, 0x434F, 0x215D};  // あ 地 －
  for (uint16_t jis : codes) {
    SCOPED_TRACE(jis);
    const uint8_t* g = fullWidthGlyph(jis);
    ASSERT_NE(g, nullptr);
    EXPECT_FALSE(blank(g, kFullBytes));
  }
  EXPECT_FALSE(same(fullWidthGlyph(0x2422), fullWidthGlyph(0x434F), kFullBytes));
  EXPECT_FALSE(same(fullWidthGlyph(0x2422), fullWidthGlyph(0x215D), kFullBytes));
  EXPECT_FALSE(same(fullWidthGlyph(0x434F), fullWidthGlyph(0x215D), kFullBytes));

  const uint8_t* ideographicSpace = fullWidthGlyph(0x2121);
  ASSERT_NE(ideographicSpace, nullptr);
  EXPECT_TRUE(blank(ideographicSpace, kFullBytes));

  EXPECT_EQ(fullWidthGlyph(0x2F21), nullptr);  // row 15: unassigned
  EXPECT_EQ(fullWidthGlyph(0x2420), nullptr);  // cell out of range
  EXPECT_EQ(fullWidthGlyph(0x7F21), nullptr);
  EXPECT_EQ(fullWidthGlyph(0), nullptr);
}

// Glyphs sit on the baseline: 16 rows, 14 above it and 2 below.
TEST(FontTest, GlyphPlacement) {
  const uint8_t* underscore = halfWidthGlyph('_');
  ASSERT_NE(underscore, nullptr);
  EXPECT_NE(underscore[15], 0);
  EXPECT_TRUE(blank(underscore, 13));

  const uint8_t* a = halfWidthGlyph('A');
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a[0], 0);
  EXPECT_TRUE(blank(a + 14, 2));  // no descender

  const uint8_t* g = halfWidthGlyph('g');
  ASSERT_NE(g, nullptr);
  EXPECT_NE(g[15], 0);  // descender reaches the bottom row

  // ￣ (0x2131) is a full-width overline: ink on the top row only, across both bytes.
  const uint8_t* overline = fullWidthGlyph(0x2131);
  ASSERT_NE(overline, nullptr);
  EXPECT_NE(overline[0], 0);
  EXPECT_NE(overline[1], 0);
  EXPECT_TRUE(blank(overline + 2, kFullBytes - 2));

  // The full-width minus is one bar spanning both bytes, near the vertical middle.
  const uint8_t* minus = fullWidthGlyph(0x215D);
  ASSERT_NE(minus, nullptr);
  int inkRow = -1, inkRows = 0;
  for (int r = 0; r < 16; ++r) {
    if (minus[2 * r] && minus[2 * r + 1]) inkRow = r;
    inkRows += (minus[2 * r] | minus[2 * r + 1]) != 0;
  }
  EXPECT_EQ(inkRows, 1);
  EXPECT_GE(inkRow, 5);
  EXPECT_LE(inkRow, 10);
}

// Every look-up that finds nothing is counted, and only those: the whole-lesson replays rely on
// the count to catch a text whose glyph the font lacks.
TEST(FontTest, MissedLookUpsAreCounted) {
  const struct {
    bool full;
    uint16_t code;
    bool found;
  } cases[] = {
      {false, 'A', true},    {false, 0x20, true},   {false, 0xF0, false},  {true, 0x2422, true},
      {true, 0x2121, true},  {true, 0x2F21, false}, {true, 0x2420, false}, {true, 0x7F21, false},
      {true, 0x217F, false}, {false, 0xB1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    uint64_t before = missedGlyphLookups();
    const uint8_t* g =
        c.full ? fullWidthGlyph(c.code) : halfWidthGlyph(static_cast<uint8_t>(c.code));
    EXPECT_EQ(g != nullptr, c.found);
    EXPECT_EQ(missedGlyphLookups() - before, c.found ? 0u : 1u);
  }
}

}  // namespace
