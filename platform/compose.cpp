#include "platform/compose.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/font.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/sjis.h"

namespace {

ColourScheme scheme = ColourScheme::kStandard;

// The colour-vision-safe set, as 12-bit colours from and to. The lesson tells P (black) from S
// (red) by colour alone, over a bright green ground, a cyan sky and white paper: S becomes a
// vermilion that keeps its lightness where red is not seen, the ground and the sky pale enough
// to stand 3:1 against it, and the blue behind red text a navy. Black, white, yellow, the greys
// and the dark shades stay: they are apart already, or the program does not show them.
constexpr struct {
  uint16_t from, to;
} kCudColours[] = {{0x00F, 0x015}, {0x0F0, 0xCFD}, {0x0FF, 0xDFF}, {0xF00, 0xE50}};

uint32_t pixelOf(int r, int g, int b, PixelOrder order) {
  if (scheme == ColourScheme::kCud) {
    const int rgb = r << 8 | g << 4 | b;
    for (const auto& c : kCudColours) {
      if (c.from != rgb) continue;
      r = c.to >> 8;
      g = c.to >> 4 & 15;
      b = c.to & 15;
      break;
    }
  }
  // Red, green, blue and alpha bytes are 0xAABBGGRR on a little-endian machine.
  if (order == PixelOrder::kRgba) std::swap(r, b);
  return 0xFF000000u | uint32_t(r * 17) << 16 | uint32_t(g * 17) << 8 | uint32_t(b * 17);
}

// The eight fixed text colours: bit 0 blue, bit 1 green, bit 2 red, full intensity (each the
// palette's standard colour of its number, and shown as that is).
uint32_t textColour(int c, PixelOrder order) {
  return pixelOf(c & 4 ? 15 : 0, c & 2 ? 15 : 0, c & 1 ? 15 : 0, order);
}

// The glyph shown in one cell: row r (0-15) is rows[r * stride], 8 bits, bit 7 leftmost; with
// no rows, every row is `solid`.
struct CellGlyph {
  const uint8_t* rows = nullptr;
  int stride = 1;
  uint8_t solid = 0;
};

CellGlyph glyphOf(const TextCell& cell, const TextCell* left) {
  CellGlyph glyph;
  if (cell.kind == TextCell::kSingle) {
    // A lone lead byte 0x87 is the semigraphic block that fills its cell.
    if (cell.code == 0x87) {
      glyph.solid = 0xFF;
    } else {
      glyph.rows = halfWidthGlyph(static_cast<uint8_t>(cell.code));
    }
    return glyph;
  }
  const TextCell& owner = cell.kind == TextCell::kDoubleRight && left ? *left : cell;
  if (const uint8_t* g = fullWidthGlyph(sjisToJis(owner.code))) {
    glyph.rows = g + (cell.kind == TextCell::kDoubleRight ? 1 : 0);
    glyph.stride = 2;
  }
  return glyph;
}

// Sets the pixels of one cell row (8 pixels at `line`) whose bits are set in `ink`, bit 7
// leftmost. Without a branch for each pixel, which glyph strokes would mispredict.
inline void inkRow(uint32_t* line, uint8_t ink, uint32_t colour) {
#if defined(__SSE2__)
  const __m128i bits = _mm_set1_epi32(ink);
  const __m128i c = _mm_set1_epi32(static_cast<int>(colour));
  const __m128i left = _mm_setr_epi32(0x80, 0x40, 0x20, 0x10);
  const __m128i right = _mm_setr_epi32(0x08, 0x04, 0x02, 0x01);
  __m128i* p = reinterpret_cast<__m128i*>(line);
  for (int half = 0; half < 2; ++half) {
    const __m128i which = half ? right : left;
    __m128i set = _mm_cmpeq_epi32(_mm_and_si128(bits, which), which);
    __m128i old = _mm_loadu_si128(p + half);
    _mm_storeu_si128(p + half, _mm_or_si128(_mm_andnot_si128(set, old), _mm_and_si128(set, c)));
  }
#else
  for (int b = 0; b < 8; ++b) {
    if (ink & (0x80 >> b)) line[b] = colour;
  }
#endif
}

// The displayed page through the palette.
void convertPlain(const uint8_t* page, uint32_t* out, int from, int n, const uint32_t* colours) {
  for (int i = from; i < n; ++i) out[i] = colours[page[i]];
}

#if defined(__x86_64__) || defined(__i386__)
// Sixteen pixels at a time: a 16-entry table for each byte of the colour looked up with one
// byte shuffle, the three bytes and the alpha then interleaved into four pixels each.
__attribute__((target("ssse3"))) void convertShuffled(const uint8_t* page, uint32_t* out, int n,
                                                      const uint32_t* colours) {
  alignas(16) uint8_t bytes[3][16];
  for (int i = 0; i < 16; ++i) {
    for (int k = 0; k < 3; ++k) bytes[k][i] = static_cast<uint8_t>(colours[i] >> (8 * k));
  }
  const __m128i blue = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes[0]));
  const __m128i green = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes[1]));
  const __m128i red = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes[2]));
  const __m128i alpha = _mm_set1_epi8(static_cast<char>(0xFF));
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i index = _mm_loadu_si128(reinterpret_cast<const __m128i*>(page + i));
    __m128i b = _mm_shuffle_epi8(blue, index), g = _mm_shuffle_epi8(green, index);
    __m128i r = _mm_shuffle_epi8(red, index);
    __m128i bgLow = _mm_unpacklo_epi8(b, g), bgHigh = _mm_unpackhi_epi8(b, g);
    __m128i raLow = _mm_unpacklo_epi8(r, alpha), raHigh = _mm_unpackhi_epi8(r, alpha);
    __m128i* o = reinterpret_cast<__m128i*>(out + i);
    _mm_storeu_si128(o, _mm_unpacklo_epi16(bgLow, raLow));
    _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(bgLow, raLow));
    _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(bgHigh, raHigh));
    _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(bgHigh, raHigh));
  }
  convertPlain(page, out, i, n, colours);
}

bool canShuffle() {
  static const bool can = __builtin_cpu_supports("ssse3");
  return can;
}
#endif

}  // namespace

void setColourScheme(ColourScheme s) {
  if (s == scheme) return;
  scheme = s;
  machine.pictureChanged = true;
}

ColourScheme colourScheme() {
  return scheme;
}

bool textHasBlinking() {
  for (const auto& row : machine.text) {
    for (const auto& cell : row) {
      if (cell.kind != TextCell::kBlank && (cell.attribute & 16)) return true;
    }
  }
  return false;
}

void composeFrame(uint32_t* out, bool blinkShown, PixelOrder order) {
  composeBands(out, blinkShown, 0, kTextRows, order);
}

void composeBands(uint32_t* out, bool blinkShown, int first, int end, PixelOrder order) {
  uint32_t colours[16], textColours[8];
  for (int i = 0; i < 16; ++i) {
    colours[i] =
        pixelOf(machine.palette[i][0], machine.palette[i][1], machine.palette[i][2], order);
  }
  for (int i = 0; i < 8; ++i) textColours[i] = textColour(i, order);
  const int from = first * 16 * kScreenWidth, pixels = (end - first) * 16 * kScreenWidth;
  const uint8_t* page = machine.pages[machine.displayPage] + from;
#if defined(__x86_64__) || defined(__i386__)
  if (canShuffle()) {
    convertShuffled(page, out + from, pixels, colours);
  } else {
    convertPlain(page, out + from, 0, pixels, colours);
  }
#else
  convertPlain(page, out + from, 0, pixels, colours);
#endif

  for (int row = first; row < end; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const TextCell& cell = machine.text[row][column];
      if (cell.kind == TextCell::kBlank) continue;
      if ((cell.attribute & 16) && !blinkShown) continue;
      const TextCell* left = column > 0 ? &machine.text[row][column - 1] : nullptr;
      const CellGlyph glyph = glyphOf(cell, left);
      const uint32_t colour = textColours[cell.attribute & 7];
      // Normal text colours its strokes, reverse text the rest of its cell.
      const uint8_t flip = cell.attribute & 8 ? 0xFF : 0;
      uint32_t* line = out + row * 16 * kScreenWidth + column * 8;
      for (int r = 0; r < 16; ++r, line += kScreenWidth) {
        inkRow(line, (glyph.rows ? glyph.rows[r * glyph.stride] : glyph.solid) ^ flip, colour);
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

bool BandComposer::compose(uint32_t* frame, bool blink, bool cursor, bool all, PixelOrder order) {
  const uint8_t* page = machine.pages[machine.displayPage];
  constexpr size_t kBandPixels = size_t{16} * kScreenWidth;
  all = all || !once_ || colourScheme() != scheme_ || order != order_ ||
        std::memcmp(machine.palette, palette_, sizeof machine.palette) != 0;
  const bool blinkFlipped = blink != blink_;
  bool any = false;
  for (int band = 0; band < kTextRows; ++band) {
    bool dirty =
        all ||
        std::memcmp(page + band * kBandPixels, &page_[band * kBandPixels], kBandPixels) != 0 ||
        std::memcmp(machine.text[band], text_[band], sizeof machine.text[0]) != 0;
    if (!dirty && blinkFlipped) {
      for (const TextCell& cell : machine.text[band]) {
        dirty = dirty || (cell.kind != TextCell::kBlank && (cell.attribute & 16));
      }
    }
    dirty_[band] = dirty;
  }
  // The arrow covers 16 rows from its tip: the bands it leaves and those it enters.
  const int x = mouseDriver.x, y = mouseDriver.y;
  if (cursor != cursor_ || (cursor && (x != x_ || y != y_))) {
    auto markArrow = [&](int tipY) {
      for (int r = std::max(tipY, 0); r < std::min(tipY + 16, kScreenHeight); r += 15) {
        dirty_[r / 16] = true;
      }
    };
    if (cursor_) markArrow(y_);
    if (cursor) markArrow(y);
  }
  for (int band = 0; band < kTextRows;) {
    if (!dirty_[band]) {
      ++band;
      continue;
    }
    any = true;
    int end = band + 1;
    while (end < kTextRows && dirty_[end]) ++end;
    composeBands(frame, blink, band, end, order);
    std::memcpy(&page_[band * kBandPixels], page + band * kBandPixels, kBandPixels * (end - band));
    std::memcpy(text_[band], machine.text[band], sizeof machine.text[0] * (end - band));
    band = end;
  }
  if (cursor) drawPointerArrow(frame, x, y);
  std::memcpy(palette_, machine.palette, sizeof machine.palette);
  scheme_ = colourScheme();
  order_ = order;
  blink_ = blink;
  cursor_ = cursor;
  x_ = x;
  y_ = y;
  once_ = true;
  return any;
}

void BandComposer::composedRows(int& first, int& end) const {
  first = end = 0;
  for (int band = 0; band < kTextRows; ++band) {
    if (!dirty_[band]) continue;
    if (first == end) first = band * 16;
    end = (band + 1) * 16;
  }
}

bool ShownFrame::pictureDiffers(bool blinkNow) const {
  return machine.pictureChanged || redraw || !once || (blinkNow != blink && textHasBlinking());
}

bool ShownFrame::differs(int64_t t) const {
  if (pictureDiffers(blinkShown(t))) return true;
  bool visible = mouseCursorVisible();
  return visible != cursor || (visible && (mouseDriver.x != x || mouseDriver.y != y));
}

void ShownFrame::record(bool blinkNow, bool cursorShown) {
  machine.pictureChanged = false;
  redraw = false;
  once = true;
  blink = blinkNow;
  cursor = cursorShown;
  x = mouseDriver.x;
  y = mouseDriver.y;
}

int64_t ShownFrame::untilBlinkFlip(int64_t t) {
  if (!textHasBlinking()) return INT64_MAX;
  return 500000 - t % 500000;
}
