// The 16-dot bitmap fonts, converted into the program at build time.
#pragma once
#include <cstdint>

// Half-width 8x16 glyph of a single-byte code (JIS X 0201): 16 rows, bit 7 leftmost; or nullptr.
const uint8_t* halfWidthGlyph(uint8_t code);
// Full-width 16x16 glyph of a JIS X 0208 code: 16 rows of two bytes, bit 7 of the first byte
// leftmost; or nullptr when the font has no such glyph.
const uint8_t* fullWidthGlyph(uint16_t jis);
// Look-ups of either kind that found no glyph since the program started. Such a character shows
// as a blank cell, so the tests count them over whole lessons and expect none.
uint64_t missedGlyphLookups();
