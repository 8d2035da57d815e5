#include "platform/compose.h"

#include "platform/font.h"
#include "platform/machine.h"
#include "platform/sjis.h"

namespace {

uint32_t argb(int r, int g, int b) {
  return 0xFF000000u | uint32_t(r * 17) << 16 | uint32_t(g * 17) << 8 | uint32_t(b * 17);
}

// The eight fixed text colours: bit 0 blue, bit 1 green, bit 2 red, full intensity.
uint32_t textColour(int attribute) {
  int c = attribute & 7;
  return argb(c & 4 ? 15 : 0, c & 2 ? 15 : 0, c & 1 ? 15 : 0);
}

// Row `r` (0-15) of the glyph shown in one cell, 8 bits, bit 7 leftmost.
uint8_t cellRow(const TextCell& cell, const TextCell* left, int r) {
  if (cell.kind == TextCell::kSingle) {
    // A lone lead byte 0x87 is the semigraphic block that fills its cell.
    if (cell.code == 0x87) return 0xFF;
    const uint8_t* g = halfWidthGlyph(static_cast<uint8_t>(cell.code));
    return g ? g[r] : 0;
  }
  const TextCell& owner = cell.kind == TextCell::kDoubleRight && left ? *left : cell;
  const uint8_t* g = fullWidthGlyph(sjisToJis(owner.code));
  if (!g) return 0;
  return g[r * 2 + (cell.kind == TextCell::kDoubleRight ? 1 : 0)];
}

}  // namespace

bool textHasBlinking() {
  for (const auto& row : machine.text) {
    for (const auto& cell : row) {
      if (cell.kind != TextCell::kBlank && (cell.attribute & 16)) return true;
    }
  }
  return false;
}

void composeFrame(uint32_t* out, bool blinkShown) {
  uint32_t colours[16];
  for (int i = 0; i < 16; ++i) {
    colours[i] = argb(machine.palette[i][0], machine.palette[i][1], machine.palette[i][2]);
  }
  const uint8_t* page = machine.pages[machine.displayPage];
  for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) out[i] = colours[page[i]];

  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const TextCell& cell = machine.text[row][column];
      if (cell.kind == TextCell::kBlank) continue;
      if ((cell.attribute & 16) && !blinkShown) continue;
      const TextCell* left = column > 0 ? &machine.text[row][column - 1] : nullptr;
      uint32_t colour = textColour(cell.attribute);
      bool reverse = cell.attribute & 8;
      for (int r = 0; r < 16; ++r) {
        uint8_t bits = cellRow(cell, left, r);
        uint32_t* line = out + (row * 16 + r) * kScreenWidth + column * 8;
        for (int b = 0; b < 8; ++b) {
          bool ink = bits & (0x80 >> b);
          if (ink != reverse) line[b] = colour;
        }
      }
    }
  }
}

void drawPointerArrow(uint32_t* out, int x, int y) {
  // The classic arrow, 11 x 16: '#' outline in black, '.' body in white; the tip is (0, 0).
  static const char* const arrow[16] = {"#          ", "##         ", "#.#        ", "#..#       ",
                                        "#...#      ", "#....#     ", "#.....#    ", "#......#   ",
                                        "#.......#  ", "#........# ", "#.....#####", "#..#..#    ",
                                        "#.# #..#   ", "##  #..#   ", "     #..#  ", "      ##   "};
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; arrow[r][c]; ++c) {
      int px = x + c, py = y + r;
      if (px < 0 || py < 0 || px >= kScreenWidth || py >= kScreenHeight) continue;
      if (arrow[r][c] == '#') out[py * kScreenWidth + px] = 0xFF000000u;
      if (arrow[r][c] == '.') out[py * kScreenWidth + px] = 0xFFFFFFFFu;
    }
  }
}
