/*
 * Fits the 640x400 frame into a window and copies its pixels there. A Placement from inWindow
 * carries the scale and corner that toWindow, toScreen and scaleRows share, so pointer positions
 * and drawn pixels agree. scaleRows widens each row through repeatPixels, or picks single pixels
 * when the picture is shrunk.
 */
#include "platform/scaled_frame.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/machine.h"

namespace {

// Rounds towards minus infinity: a pointer left of the picture is left of column 0.
int floorDiv(int a, int b) {
  // Plain division would turn -1 / 640 into 0, a column inside the picture; this gives -1.
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

void repeatPixels(const uint32_t* in, uint32_t* out, int scale) {
  if (scale == 1) {
    std::memcpy(out, in, kScreenWidth * 4);
    return;
  }
#if defined(__SSE2__)
  if (scale == 2) {
    // Four pixels become eight per pass, which needs a screen width divisible by 4; the loads and
    // stores accept unaligned rows.
    for (int i = 0; i < kScreenWidth; i += 4) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi32(v, v));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 4), _mm_unpackhi_epi32(v, v));
    }
    return;
  }
#endif
  for (int i = 0; i < kScreenWidth; ++i) {
    std::fill_n(out + i * scale, scale, in[i]);
  }
}

}  // namespace

Placement Placement::inWindow(int windowWidth, int windowHeight) {
  Placement p;
  // Integer division gives 0 when either side is too small. A 320x400 window then gets a 320x200
  // picture with y = 100.
  p.scale = std::min(windowWidth / kScreenWidth, windowHeight / kScreenHeight);
  if (p.scale >= 1) {
    p.w = kScreenWidth * p.scale;
    p.h = kScreenHeight * p.scale;
  } else {
    // The screen's proportions, as large as fits.
    p.w = std::min(windowWidth, windowHeight * kScreenWidth / kScreenHeight);
    p.h = std::min(windowHeight, windowWidth * kScreenHeight / kScreenWidth);
    // toScreen divides by w and h, so neither may be 0.
    p.w = std::max(p.w, 1);
    p.h = std::max(p.h, 1);
  }
  p.x = (windowWidth - p.w) / 2;
  p.y = (windowHeight - p.h) / 2;
  return p;
}

void Placement::toWindow(int sx, int sy, int& wx, int& wy) const {
  wx = x + sx * w / kScreenWidth;
  wy = y + sy * h / kScreenHeight;
}

void Placement::toScreen(int wx, int wy, int& sx, int& sy) const {
  sx = floorDiv((wx - x) * kScreenWidth, w);
  sy = floorDiv((wy - y) * kScreenHeight, h);
}

void scaleRows(const uint32_t* frame, int y0, int y1, const Placement& p, uint8_t* out, int pitch) {
  out += ptrdiff_t{p.y} * pitch + ptrdiff_t{p.x} * 4;
  if (p.scale >= 1) {
    const size_t rowBytes = size_t{4} * p.w;
    for (int y = y0; y < y1; ++y) {
      uint8_t* first = out + ptrdiff_t{y} * p.scale * pitch;
      repeatPixels(frame + y * kScreenWidth, reinterpret_cast<uint32_t*>(first), p.scale);
      // The first row is already widened, so its copies fill the rest of the scale's rows.
      for (int r = 1; r < p.scale; ++r) std::memcpy(first + ptrdiff_t{r} * pitch, first, rowBytes);
    }
    return;
  }
  // Shrunk: the window rows whose nearest screen row lies in [y0, y1).
  for (int wy = 0; wy < p.h; ++wy) {
    int sy = wy * kScreenHeight / p.h;
    // A screen row may own no window row here, so a narrow range can draw nothing.
    if (sy < y0 || sy >= y1) continue;
    auto* row = reinterpret_cast<uint32_t*>(out + ptrdiff_t{wy} * pitch);
    const uint32_t* in = frame + sy * kScreenWidth;
    for (int wx = 0; wx < p.w; ++wx) row[wx] = in[wx * kScreenWidth / p.w];
  }
}
