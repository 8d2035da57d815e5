#include "platform/machine.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "platform/backend.h"
#include "platform/sjis.h"

Machine machine;

namespace {

Backend* currentBackend = nullptr;

// Index bits 0, 1 and 2 switch blue, green and red on; bit 3 selects the darker intensity.
void loadStandardPalette() {
  for (int i = 0; i < 16; ++i) {
    int level = i & 8 ? 10 : 15;
    machine.palette[i][0] = i & 4 ? level : 0;
    machine.palette[i][1] = i & 2 ? level : 0;
    machine.palette[i][2] = i & 1 ? level : 0;
  }
  machine.palette[8][0] = machine.palette[8][1] = machine.palette[8][2] = 7;
}

void changed(int page) {
  if (page == machine.displayPage) {
    machine.pictureChanged = true;
  }
}

uint8_t* activePixels() {
  return machine.pages[machine.activePage];
}

// Viewport mapping of a drawing point.
int mapX(int x) {
  return machine.viewport.relative ? machine.viewport.x1 + x : x;
}
int mapY(int y) {
  return machine.viewport.relative ? machine.viewport.y1 + y : y;
}

bool insideClip(int sx, int sy) {
  const Viewport& v = machine.viewport;
  return sx >= v.x1 && sx <= v.x2 && sy >= v.y1 && sy <= v.y2;
}

// Sets a pixel given in screen coordinates, clipped to the viewport.
[[gnu::always_inline]] inline void plot(int sx, int sy, int colour) {
  if (insideClip(sx, sy)) activePixels()[sy * kScreenWidth + sx] = static_cast<uint8_t>(colour);
}

void blankText() {
  for (auto& row : machine.text) {
    for (auto& cell : row) cell = TextCell{};
  }
  machine.textRow = 1;
  machine.textColumn = 1;
  machine.pictureChanged = true;
}

void checkPage(int page) {
  if (page < 0 || page > 1) stopWithError(5);
}

// Walks the line from (x1, y1) to (x2, y2), both ends included, calling f for each point.
template <typename F>
void walkLine(int x1, int y1, int x2, int y2, F f) {
  int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int err = dx - dy;
  int x = x1, y = y1;
  for (;;) {
    f(x, y);
    if (x == x2 && y == y2) break;
    int e2 = 2 * err;
    if (e2 > -dy) {
      err -= dy;
      x += sx;
    }
    if (e2 < dx) {
      err += dx;
      y += sy;
    }
  }
}

// Writes one cell; a character partly overwritten is removed whole. `rightHalf` marks the right
// cell of a double-byte character whose left cell has just been written.
void putCell(int row, int column, TextCell cell, bool rightHalf = false) {
  TextCell& target = machine.text[row - 1][column - 1];
  if (target == cell) return;
  if (target.kind == TextCell::kDoubleLeft && column < kTextColumns) {
    machine.text[row - 1][column] = TextCell{};
  }
  if (target.kind == TextCell::kDoubleRight && column > 1 && !rightHalf) {
    machine.text[row - 1][column - 2] = TextCell{};
  }
  target = cell;
  machine.pictureChanged = true;
}

void nextRow() {
  machine.textColumn = 1;
  if (machine.textRow < kTextRows) ++machine.textRow;
}

void startTone(int frequency, int64_t length) {
  Backend& b = backend();
  int64_t now = b.now();
  if (machine.toneBusyUntil > now) {
    if (frequency > 0) b.toneComing(machine.toneBusyUntil, length, frequency);
    b.sleepUntil(machine.toneBusyUntil, false);
  }
  // A tone queued behind another starts exactly when that one ends, so the pace never drifts.
  int64_t start = std::max(now, machine.toneBusyUntil);
  if (machine.keepToneLog) machine.toneLog.push_back({start, frequency, length});
  b.scheduleTone(start, length, frequency);
  machine.toneBusyUntil = start + length;
}

}  // namespace

Backend& backend() {
  return *currentBackend;
}
void setBackend(Backend* b) {
  currentBackend = b;
}

void resetMachine() {
  machine.~Machine();
  new (&machine) Machine();
  loadStandardPalette();
}

void setScreen(int colourMode, int activePage, int displayPage) {
  if (colourMode != 1 && colourMode != 3) stopWithError(5);
  checkPage(activePage);
  checkPage(displayPage);
  if (colourMode != machine.colourMode) {
    machine.colourMode = colourMode;
    loadStandardPalette();
    blankText();
  }
  machine.activePage = activePage;
  if (machine.displayPage != displayPage) machine.pictureChanged = true;
  machine.displayPage = displayPage;
  backend().drawn();
}

void copyPage(int source, int destination) {
  checkPage(source);
  checkPage(destination);
  if (source == destination) return;
  std::memcpy(machine.pages[destination], machine.pages[source], sizeof machine.pages[0]);
  changed(destination);
  backend().drawn();
}

void setPaletteEntry(int index, int32_t value) {
  if (index < 0 || index > 15) stopWithError(5);
  uint8_t* entry = machine.palette[index];
  if (machine.colourMode == 1) {
    if (value < 0 || value > 15) stopWithError(5);
    int level = value & 8 ? 10 : 15;
    entry[0] = value & 4 ? level : 0;
    entry[1] = value & 2 ? level : 0;
    entry[2] = value & 1 ? level : 0;
    if (value == 8) entry[0] = entry[1] = entry[2] = 7;
  } else {
    if (value < 0 || value > 0xFFF) stopWithError(5);
    entry[0] = (value / 256) % 16;
    entry[1] = (value / 16) % 16;
    entry[2] = value % 16;
  }
  machine.pictureChanged = true;
  backend().drawn();
}

void clearScreen() {
  if (!machine.viewportSet) {
    std::memset(activePixels(), 0, sizeof machine.pages[0]);
    blankText();
  } else {
    const Viewport& v = machine.viewport;
    for (int y = v.y1; y <= v.y2; ++y) {
      std::memset(activePixels() + y * kScreenWidth + v.x1, 0, v.x2 - v.x1 + 1);
    }
  }
  changed(machine.activePage);
  backend().drawn();
}

void clearText() {
  blankText();
  backend().drawn();
}

void sayPrompt(std::string_view text) {
  backend().prompt(text);
}

void setViewport(Coord x1, Coord y1, Coord x2, Coord y2, bool screenCoordinates) {
  int ax = std::min<int>(x1, x2), bx = std::max<int>(x1, x2);
  int ay = std::min<int>(y1, y2), by = std::max<int>(y1, y2);
  if (ax < 0 || ay < 0 || bx >= kScreenWidth || by >= kScreenHeight) stopWithError(5);
  machine.viewport = Viewport{ax, ay, bx, by, !screenCoordinates};
  machine.viewportSet = true;
}

void drawLine(Coord x1, Coord y1, Coord x2, Coord y2, int colour, int style) {
  int c = colourIndex(colour);
  uint16_t pattern = static_cast<uint16_t>(style);
  int ax = mapX(x1), ay = mapY(y1), bx = mapX(x2), by = mapY(y2);
  const Viewport& v = machine.viewport;
  if (ay == by) {
    // A row (the depth lines, the grids): only the part inside the viewport is walked, the
    // pattern counted from the first end as the walk would.
    if (ay >= v.y1 && ay <= v.y2) {
      int step = ax <= bx ? 1 : -1;
      int from = std::max(std::min(ax, bx), v.x1), to = std::min(std::max(ax, bx), v.x2);
      uint8_t* row = activePixels() + ay * kScreenWidth;
      for (int x = from; x <= to; ++x) {
        int n = (x - ax) * step;
        if (pattern & (0x8000 >> (n & 15))) row[x] = static_cast<uint8_t>(c);
      }
    }
  } else {
    int n = 0;
    walkLine(ax, ay, bx, by, [&](int x, int y) {
      if (pattern & (0x8000 >> (n++ & 15))) plot(x, y, c);
    });
  }
  changed(machine.activePage);
  backend().drawn();
}

void drawBox(Coord x1, Coord y1, Coord x2, Coord y2, int colour) {
  int c = colourIndex(colour);
  int ax = mapX(std::min<int>(x1, x2)), bx = mapX(std::max<int>(x1, x2));
  int ay = mapY(std::min<int>(y1, y2)), by = mapY(std::max<int>(y1, y2));
  for (int x = ax; x <= bx; ++x) {
    plot(x, ay, c);
    plot(x, by, c);
  }
  for (int y = ay; y <= by; ++y) {
    plot(ax, y, c);
    plot(bx, y, c);
  }
  changed(machine.activePage);
  backend().drawn();
}

void fillBox(Coord x1, Coord y1, Coord x2, Coord y2, int colour) {
  int c = colourIndex(colour);
  const Viewport& v = machine.viewport;
  int ax = std::max(mapX(std::min<int>(x1, x2)), v.x1);
  int bx = std::min(mapX(std::max<int>(x1, x2)), v.x2);
  int ay = std::max(mapY(std::min<int>(y1, y2)), v.y1);
  int by = std::min(mapY(std::max<int>(y1, y2)), v.y2);
  if (ax <= bx) {
    for (int y = ay; y <= by; ++y) {
      std::memset(activePixels() + y * kScreenWidth + ax, c, bx - ax + 1);
    }
  }
  changed(machine.activePage);
  backend().drawn();
}

void setPixel(Coord x, Coord y, int colour) {
  plot(mapX(x), mapY(y), colourIndex(colour));
  changed(machine.activePage);
  backend().drawn();
}

int getPixel(Coord x, Coord y) {
  int sx = mapX(x), sy = mapY(y);
  if (sx < 0 || sy < 0 || sx >= kScreenWidth || sy >= kScreenHeight) return 0;
  return activePixels()[sy * kScreenWidth + sx];
}

void drawCircle(Coord x, Coord y, float radius, int colour) {
  if (radius < 0) stopWithError(5);
  int r = roundHalfEven(radius);
  int cx = mapX(x), cy = mapY(y), c = colourIndex(colour);
  // Midpoint circle: the same radius horizontally and vertically.
  int px = r, py = 0, err = 1 - r;
  while (px >= py) {
    const int pts[8][2] = {{px, py},   {py, px},   {-py, px}, {-px, py},
                           {-px, -py}, {-py, -px}, {py, -px}, {px, -py}};
    for (auto& p : pts) plot(cx + p[0], cy + p[1], c);
    ++py;
    if (err < 0) {
      err += 2 * py + 1;
    } else {
      --px;
      err += 2 * (py - px) + 1;
    }
  }
  changed(machine.activePage);
  backend().drawn();
}

namespace {

// floodFill's record of the pixels it has painted: a bit a pixel, a row of 640 bits and a spare
// word, so that 64 bits can be read from any column. A painted pixel is closed to the scans, as
// the border colour is; the pixels themselves take their colour at once.
constexpr int kFillWords = kScreenWidth / 64 + 1;
uint64_t fillPainted[kScreenHeight][kFillWords];
bool fillRowPainted[kScreenHeight];

inline bool paintedAt(const uint64_t* row, int i) {
  return (row[i >> 6] >> (i & 63)) & 1;
}

// Marks columns [from, to) of `row` painted.
void markPainted(uint64_t* row, int from, int to) {
  int w = from >> 6, last = (to - 1) >> 6;
  uint64_t head = ~uint64_t{0} << (from & 63);
  uint64_t tail = ~uint64_t{0} >> (63 - ((to - 1) & 63));
  if (w == last) {
    row[w] |= head & tail;
    return;
  }
  row[w] |= head;
  for (++w; w < last; ++w) row[w] = ~uint64_t{0};
  row[last] |= tail;
}

// The scans: a pixel is closed when it has the border colour or is painted. Sixty-four pixels
// at a time where the processor has the instructions, 32 or 16 bytes to an instruction.
enum class Vectors { kNone, kSse2, kAvx2 };

#if defined(__x86_64__) || defined(__i386__)
// Bit k set where p[k] is the border colour, for 64 bytes.
__attribute__((target("avx2"))) inline uint64_t borderBits64Avx2(const uint8_t* p, uint8_t border) {
  const __m256i b = _mm256_set1_epi8(static_cast<char>(border));
  __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  auto lowBits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, b)));
  auto highBits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, b)));
  return uint64_t{highBits} << 32 | lowBits;
}

// 64 bytes of `fill` at p.
__attribute__((target("avx2"))) inline void fill64Avx2(uint8_t* p, uint8_t fill) {
  const __m256i f = _mm256_set1_epi8(static_cast<char>(fill));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), f);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32), f);
}
#endif

template <Vectors kVectors>
struct FillScan {
  uint8_t border;
  explicit FillScan(int borderColour) : border(static_cast<uint8_t>(borderColour)) {}
  static constexpr bool kWide = kVectors != Vectors::kNone;
  // The 64 bits of a row of marks from column i on (i + 63 within the row).
  static uint64_t paintedBits(const uint64_t* row, int i) {
    int w = i >> 6, s = i & 63;
    return s ? row[w] >> s | row[w + 1] << (64 - s) : row[w];
  }
  // Bit k set where pixel i + k of the 64 from column i is closed.
  uint64_t closed64(const uint8_t* row, const uint64_t* painted, int i) const {
    uint64_t closed = painted ? paintedBits(painted, i) : 0;
#if defined(__x86_64__) || defined(__i386__)
    if constexpr (kVectors == Vectors::kAvx2) return closed | borderBits64Avx2(row + i, border);
#endif
#if defined(__SSE2__)
    if constexpr (kVectors == Vectors::kSse2) {
      const __m128i b = _mm_set1_epi8(static_cast<char>(border));
      auto mask = [&](int k) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i + k));
        return static_cast<uint64_t>(
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, b))));
      };
      return closed | mask(0) | mask(16) << 16 | mask(32) << 32 | mask(48) << 48;
    }
#endif
    (void)row;
    return closed;  // kNone: never reached
  }

  // `painted` is null for a row with no pixel painted yet.
  bool open(const uint8_t* row, const uint64_t* painted, int i) const {
    return row[i] != border && !(painted && paintedAt(painted, i));
  }

  // The first closed pixel of row[from..last], or last + 1.
  int firstClosed(const uint8_t* row, const uint64_t* painted, int from, int last) const {
    int i = from;
    if constexpr (kWide) {
      for (; i + 63 <= last; i += 64) {
        if (uint64_t c = closed64(row, painted, i)) return i + std::countr_zero(c);
      }
    }
    while (i <= last && open(row, painted, i)) ++i;
    return i;
  }
  // The same, painting row[from..] in `fill` as it goes: one pass over the run, not two.
  int paintToClosed(uint8_t* row, const uint64_t* painted, int from, int last, uint8_t fill) const {
    int i = from;
    if constexpr (kWide) {
      for (; i + 63 <= last; i += 64) {
        if (uint64_t c = closed64(row, painted, i)) {
          int end = i + std::countr_zero(c);
          if (end > i) std::memset(row + i, fill, end - i);
          return end;
        }
#if defined(__x86_64__) || defined(__i386__)
        if constexpr (kVectors == Vectors::kAvx2) {
          fill64Avx2(row + i, fill);
          continue;
        }
#endif
        std::memset(row + i, fill, 64);
      }
    }
    int end = firstClosed(row, painted, i, last);
    if (end > i) std::memset(row + i, fill, end - i);
    return end;
  }
  // The last closed pixel of row[first..from], going left from `from`, or first - 1.
  int lastClosed(const uint8_t* row, const uint64_t* painted, int from, int first) const {
    int i = from;
    if constexpr (kWide) {
      for (; i - 63 >= first; i -= 64) {
        if (uint64_t c = closed64(row, painted, i - 63)) return i - 63 + std::bit_width(c) - 1;
      }
    }
    while (i >= first && open(row, painted, i)) --i;
    return i;
  }
  // The first open pixel of row[from..last], or last + 1.
  int firstOpen(const uint8_t* row, const uint64_t* painted, int from, int last) const {
    int i = from;
    if constexpr (kWide) {
      for (; i + 63 <= last; i += 64) {
        if (uint64_t o = ~closed64(row, painted, i)) return i + std::countr_zero(o);
      }
    }
    while (i <= last && !open(row, painted, i)) ++i;
    return i;
  }
};

}  // namespace

namespace {

// The fill from screen pixel (sx, sy), which is open, inside the viewport.
template <Vectors kVectors>
inline void fillFrom(int sx, int sy, int fill, int border) {
  uint8_t* px = activePixels();
  const Viewport& v = machine.viewport;
  // Every pixel reachable without crossing the border colour is painted, including pixels that
  // already have the fill colour. Each run is painted as it is found and marked in
  // fillPainted, so no row is scanned twice and nothing but the marks is cleared at the end.
  const FillScan<kVectors> scan(border);
  // Painted in the border colour, a pixel is closed anyway: no mark, and nothing to clear.
  const bool mark = fill != border;
  // Spans to scan: row y + dy, columns xl-xr, below or above the row y that is painted there
  // already (so that row is not scanned again).
  struct Span {
    int y, xl, xr, dy;
  };
  static std::vector<Span> spans;
  spans.clear();
  auto push = [&](int py, int xl, int xr, int dy) {
    if (py + dy >= v.y1 && py + dy <= v.y2) spans.push_back({py, xl, xr, dy});
  };
  push(sy, sx, sx, 1);
  push(sy + 1, sx, sx, -1);  // the seed's own row, scanned first
  int top = sy, bottom = sy;
  while (!spans.empty()) {
    Span s = spans.back();
    spans.pop_back();
    int qy = s.y + s.dy, x1 = s.xl, x2 = s.xr, dy = s.dy;
    uint8_t* row = px + qy * kScreenWidth;
    uint64_t* painted = fillRowPainted[qy] ? fillPainted[qy] : nullptr;
    // A run that reaches x1 may start left of the span: it leaks round the parent's left end.
    int l = scan.lastClosed(row, painted, x1, v.x1) + 1;
    int qx = x1;
    if (l <= x1) {
      if (l < x1) push(qy, l, x1 - 1, -dy);
    } else {
      qx = scan.firstOpen(row, painted, x1 + 1, x2);
      l = qx;
    }
    while (qx <= x2) {
      // A run from l: painted, its row beyond scanned later, and what it reaches past the
      // parent's right end scanned back towards the parent's row.
      int end = scan.paintToClosed(row, painted, qx, v.x2, static_cast<uint8_t>(fill));
      if (qx > l) std::memset(row + l, fill, qx - l);
      if (mark) {
        markPainted(fillPainted[qy], l, end);
        fillRowPainted[qy] = true;
        painted = fillPainted[qy];
      }
      push(qy, l, end - 1, dy);
      if (end > x2 + 1) push(qy, x2 + 1, end - 1, -dy);
      top = std::min(top, qy);
      bottom = std::max(bottom, qy);
      qx = scan.firstOpen(row, painted, end + 1, x2);
      l = qx;
    }
  }
  if (mark) {
    std::memset(fillPainted[top], 0, sizeof fillPainted[0] * (bottom - top + 1));
    std::memset(fillRowPainted + top, 0, bottom - top + 1);
  }
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"), flatten)) void fillAvx2(int sx, int sy, int fill, int border) {
  fillFrom<Vectors::kAvx2>(sx, sy, fill, border);
}
#endif

}  // namespace

int floodFillVectors = -1;

void floodFill(Coord x, Coord y, int fillColour, int borderColour) {
  int sx = mapX(x), sy = mapY(y);
  int fill = colourIndex(fillColour), border = colourIndex(borderColour);
  if (!insideClip(sx, sy)) return;
  if (activePixels()[sy * kScreenWidth + sx] == border) return;
#if defined(__x86_64__) || defined(__i386__)
  static const int best = __builtin_cpu_supports("avx2") ? 2 : 1;
  int vectors = floodFillVectors < 0 ? best : std::min(floodFillVectors, best);
#elif defined(__SSE2__)
  int vectors = floodFillVectors < 0 ? 1 : std::min(floodFillVectors, 1);
#else
  int vectors = 0;
#endif
  switch (vectors) {
#if defined(__x86_64__) || defined(__i386__)
    case 2:
      fillAvx2(sx, sy, fill, border);
      break;
#endif
#if defined(__SSE2__)
    case 1:
      fillFrom<Vectors::kSse2>(sx, sy, fill, border);
      break;
#endif
    default:
      fillFrom<Vectors::kNone>(sx, sy, fill, border);
      break;
  }
  changed(machine.activePage);
  backend().drawn();
}

void putImage(Coord x, Coord y, const uint8_t* image, size_t imageBytes) {
  if (imageBytes < 4) stopWithError(5);
  int w = image[0] | image[1] << 8;
  int h = image[2] | image[3] << 8;
  int sx = mapX(x), sy = mapY(y);
  if (sx < 0 || sy < 0 || sx + w - 1 >= kScreenWidth || sy + h - 1 >= kScreenHeight) {
    stopWithError(5);
  }
  size_t planeBytes = (w + 7) / 8;
  size_t rowBytes = 4 * planeBytes;
  if (rowBytes * h > imageBytes - 4) stopWithError(5);
  const uint8_t* rows = image + 4;
  for (int r = 0; r < h; ++r) {
    const uint8_t* row = rows + r * rowBytes;
    for (int c = 0; c < w; ++c) {
      int colour = 0;
      for (int plane = 0; plane < 4; ++plane) {
        if (row[plane * planeBytes + c / 8] & (0x80 >> (c % 8))) colour |= 1 << plane;
      }
      plot(sx + c, sy + r, colour);
    }
  }
  changed(machine.activePage);
  backend().drawn();
}

void drawCharacterCell(int x, int y, const uint8_t* rows, int width, int foreground,
                       int background) {
  int fg = colourIndex(foreground), bg = colourIndex(background);
  int bytesPerRow = width / 8;
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < width; ++c) {
      bool ink = rows && (rows[r * bytesPerRow + c / 8] & (0x80 >> (c % 8)));
      plot(x + c, y + r, ink ? fg : bg);
    }
  }
  changed(machine.activePage);
  backend().drawn();
}

void complementLine(int x1, int y1, int x2, int y2, int planeMask, int pattern) {
  uint16_t bits = static_cast<uint16_t>(pattern);
  uint8_t* px = activePixels();
  int n = 0;
  walkLine(x1, y1, x2, y2, [&](int x, int y) {
    bool on = bits & (0x8000 >> (n++ & 15));
    if (on && x >= 0 && y >= 0 && x < kScreenWidth && y < kScreenHeight) {
      px[y * kScreenWidth + x] ^= static_cast<uint8_t>(planeMask);
    }
  });
  changed(machine.activePage);
  backend().drawn();
}

void locate(int row, int column) {
  if (row < 1 || row > kTextRows || column < 1 || column > kTextColumns) stopWithError(5);
  machine.textRow = row;
  machine.textColumn = column;
}

void setTextColour(int code) {
  if (code < 0 || code > 31) stopWithError(5);
  machine.textAttribute = code;
}

void printText(std::string_view text, bool lineBreak) {
  for (size_t i = 0; i < text.size();) {
    size_t n = sjisCharLength(text, i);
    auto b = static_cast<uint8_t>(text[i]);
    uint8_t attribute = static_cast<uint8_t>(machine.textAttribute);
    if (n == 2) {
      if (machine.textColumn > kTextColumns - 1) nextRow();
      uint16_t code = b << 8 | static_cast<uint8_t>(text[i + 1]);
      int row = machine.textRow, column = machine.textColumn;
      putCell(row, column, TextCell{TextCell::kDoubleLeft, attribute, code});
      putCell(row, column + 1, TextCell{TextCell::kDoubleRight, attribute, code}, true);
      machine.textColumn += 2;
    } else {
      putCell(machine.textRow, machine.textColumn, TextCell{TextCell::kSingle, attribute, b});
      machine.textColumn += 1;
    }
    if (machine.textColumn > kTextColumns) nextRow();
    i += n;
  }
  if (lineBreak) nextRow();
  backend().drawn();
}

void printUsing(std::string_view format, double value) {
  int width = static_cast<int>(std::count(format.begin(), format.end(), '#'));
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%*d", width, roundHalfEven(value));
  printText(buffer, true);
}

std::string readKey() {
  backend().inputPoll();
  if (machine.keys.empty()) return "";
  std::string key = machine.keys.front();
  machine.keys.pop_front();
  return key;
}

void waitKeyOrTimeout(int32_t seconds) {
  Backend& b = backend();
  bool keyOnly = seconds <= 0 || seconds >= 131072;
  int64_t deadline = keyOnly ? INT64_MAX : b.now() + int64_t{seconds} * 1000000;
  // The notices wait 1000 s, in practice for a key: there the pointer keys answer too. A pause
  // of a second that a key cuts short is no question put to the pupil.
  struct Waiting {
    explicit Waiting(bool on) : was(machine.waitingForKey) { machine.waitingForKey = on; }
    ~Waiting() { machine.waitingForKey = was; }
    bool was;
  } waiting(keyOnly || seconds >= kKeyAnswerSeconds);
  while (machine.keys.empty() && b.now() < deadline) b.sleepUntil(deadline, true);
}

std::string timeOfDay() {
  Backend& b = backend();
  int64_t t = b.now();
  machine.timeOfDayReadAt = t;
  long seconds = static_cast<long>(std::floor(b.clockAtZero() + t / 1e6)) % 86400;
  char text[16];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return text;
}

int64_t clockMilliseconds() {
  // A loop timing itself by the clock: the back end's waits stay short while it runs.
  machine.clockReadAt = backend().now();
  return machine.clockReadAt / 1000;
}

int64_t toneLength(float duration) {
  return int64_t{roundHalfEven(duration * 22.0f)} * 2500;
}

void playTone(int frequency, float duration) {
  if (duration < 0) stopWithError(5);
  if (duration == 0) {
    Backend& b = backend();
    int64_t now = b.now();
    b.silenceFrom(now);
    if (machine.toneBusyUntil > now && machine.keepToneLog && !machine.toneLog.empty()) {
      ToneLogEntry& playing = machine.toneLog.back();
      playing.length = now - playing.start;
    }
    machine.toneBusyUntil = now;
    return;
  }
  if (frequency < 0) stopWithError(5);
  startTone(frequency, toneLength(duration));
}

void playMusic(std::string_view music) {
  static const int octave6[7] = {7040, 7902, 4186, 4699, 5274, 5588, 6272};  // A B C D E F G
  int tempo = 120, octave = 4, length = 4;
  size_t i = 0;
  auto number = [&](int fallback) {
    if (i >= music.size() || !std::isdigit(static_cast<unsigned char>(music[i]))) return fallback;
    int n = 0;
    while (i < music.size() && std::isdigit(static_cast<unsigned char>(music[i]))) {
      n = n * 10 + (music[i++] - '0');
    }
    return n;
  };
  while (i < music.size()) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(music[i++])));
    if (c == ' ') continue;
    if (c == 'T') {
      tempo = number(tempo);
      if (tempo < 1) stopWithError(5);
    } else if (c == 'O') {
      octave = number(octave);
      if (octave < 0 || octave > 6) stopWithError(5);
    } else if (c == 'L') {
      length = number(length);
      if (length < 1) stopWithError(5);
    } else if (c >= 'A' && c <= 'G') {
      // Halves round up: the octave-6 value divided by a power of two, plus half of it.
      int divisor = 1 << (6 - octave);
      int frequency = (octave6[c - 'A'] + divisor / 2) / divisor;
      startTone(frequency, int64_t{96000 / (tempo * length)} * 2500);
    } else {
      stopWithError(5);
    }
  }
  Backend& b = backend();
  if (machine.toneBusyUntil > b.now()) b.sleepUntil(machine.toneBusyUntil, false);
}

void pauseMs(int milliseconds) {
  Backend& b = backend();
  b.sleepUntil(b.now() + int64_t{milliseconds} * 1000, false);
}

std::string_view errorMessage(int code) {
  switch (code) {
    case 5:
      return "引数が許される範囲ではありません(ERR=5)";
    case 53:
      return "ファイルが見つかりません(ERR=53)";
    case 68:
      return "デバイスが準備されていません(ERR=68)";
  }
  return "";
}

void stopWithError(int code) {
  std::string_view message = errorMessage(code);
  // The message stands on the bottom row over a black band, so it reads on any screen.
  uint8_t* page = machine.pages[machine.displayPage];
  std::memset(page + (kScreenHeight - 16) * kScreenWidth, 0, 16 * kScreenWidth);
  for (int c = 1; c <= kTextColumns; ++c) {
    machine.text[kTextRows - 1][c - 1] = TextCell{};
  }
  machine.textAttribute = 7;
  machine.textRow = kTextRows;
  machine.textColumn = 1;
  machine.pictureChanged = true;
  printText(message, false);
  // The same line on standard error, in UTF-8 where the C library can convert it (a browser's
  // knows no Windows-31J): the stop must not fail on the way to showing its message.
  try {
    std::fprintf(stderr, "%s\n", sjisToUtf8(message).c_str());
  } catch (const std::runtime_error&) {
    std::fprintf(stderr, "ERR=%d\n", code);
  }
  backend().holdAfterFatal();
  throw ProgramEnd{code};
}

void keyboardPush(std::string code) {
  if (machine.keys.size() >= kKeyBufferSize) return;
  machine.keys.push_back(std::move(code));
}
