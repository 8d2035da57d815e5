/*
 * Draws text that mixes one-byte and two-byte characters cell by cell, and complements a line in a
 * single plane; both stop with error 5 on unusable input.
 */
#include "ui/graphic_text.h"

#include <cstdint>

#include "platform/font.h"
#include "platform/machine.h"
#include "platform/sjis.h"

void GraphicText(int x, int y, std::string_view text, int foreground, int background) {
  for (size_t i = 0; i < text.size();) {
    size_t n = sjisCharLength(text, i);
    auto a = static_cast<uint8_t>(text[i]);
    // Checked per character, so whatever precedes a bad byte is already drawn.
    if (a < 0x20 || a == 0x80 || a == 0xFE || a == 0xFF) stopWithError(5);
    if ((a <= 0x7F) || (a >= 0xA0 && a <= 0xDF)) {
      drawCharacterCell(x, y, halfWidthGlyph(a), 8, foreground, background);
      x += 8;
    } else {
      if (n != 2) stopWithError(5);  // a lead byte without its trail byte
      uint16_t code = a << 8 | static_cast<uint8_t>(text[i + 1]);
      drawCharacterCell(x, y, fullWidthGlyph(sjisToJis(code)), 16, foreground, background);
      x += 16;
    }
    i += n;
  }
}

void invertPlaneLine(int x1, int y1, int x2, int y2, int plane, int pattern) {
  if (plane < 0 || plane > 2) stopWithError(5);
  // The plane number becomes a bit mask: plane 2 gives 4.
  complementLine(x1, y1, x2, y2, 1 << plane, pattern);
}
