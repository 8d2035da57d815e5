// Rasterising the rings into the strip, and the image and palette files.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "tools/maptool/map.h"

namespace maptool {

namespace {

constexpr double kHalfUnitsPerPx = 4096.0;  // grid of 1/8192 px

// The result is odd whatever the input: 96.0 px gives 2 * 393216 + 1 = 786433. The vertex moves by
// at most one unit, 1/8192 px.
int64_t vertexUnits(double px) {
  return 2 * int64_t(std::floor(px * kHalfUnitsPerPx)) + 1;
}

// The result is even: 96.0 px gives 786432. Samples at multiples of 1/8 px, as renderStrip uses,
// are represented exactly.
int64_t sampleUnits(double px) {
  return 2 * int64_t(std::llround(px * kHalfUnitsPerPx));
}

// C++ division truncates towards zero, so a negative inexact quotient needs one less: -7 / 2 gives
// -3, the floor is -4.
int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// The divisor 8.0 in renderStrip's sample offsets is 2 * kSub, so the two must change together.
constexpr int kSub = 4;  // samples a pixel each way

}  // namespace

ShoreGrid::ShoreGrid(const std::vector<Ring>& rings, const Projection& proj) {
  for (const Ring& r : rings) {
    // The bounds start reversed so that the first vertex sets both. A ring without points keeps
    // them reversed, and levelsOnRow skips it before computing n - 1.
    GridRing g{r.level, INT64_MAX, INT64_MIN, {}, {}};
    for (const LonLat& p : r.points) {
      ScreenPoint s = proj.toScreen(p);
      g.x.push_back(vertexUnits(s.x));
      g.y.push_back(vertexUnits(s.y));
      g.yMin = std::min(g.yMin, g.y.back());
      g.yMax = std::max(g.yMax, g.y.back());
    }
    rings_.push_back(std::move(g));
  }
}

// Each ring's edges crossing the row toggle its inside state from left to right; a sample's
// level is the deepest level among the rings it is inside (the rings nest by level).
std::vector<int> ShoreGrid::levelsOnRow(double y, const std::vector<double>& xs) const {
  int64_t ys = sampleUnits(y);
  struct Crossing {
    int64_t x;
    size_t ring;
  };
  std::vector<Crossing> crossings;
  for (size_t r = 0; r < rings_.size(); ++r) {
    const GridRing& g = rings_[r];
    if (ys < g.yMin || ys > g.yMax) continue;
    size_t n = g.x.size();
    // j starts at the last vertex, which supplies the closing edge, as the first point is not
    // repeated.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
      // An odd vertex never equals the even ys, so an edge that passes this test has ends strictly
      // on either side and the division below cannot be by zero.
      if ((g.y[i] < ys) == (g.y[j] < ys)) continue;
      // The crossing rounded down: it is left of an even sample exactly when its floor is.
      int64_t x = g.x[j] + floorDiv((ys - g.y[j]) * (g.x[i] - g.x[j]), g.y[i] - g.y[j]);
      crossings.push_back({x, r});
    }
  }
  std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) {
    return a.x != b.x ? a.x < b.x : a.ring < b.ring;
  });
  std::vector<bool> inside(rings_.size(), false);
  // Number of rings of each level holding the current sample; ring levels index it directly and
  // must lie in 0 to 4.
  int count[5] = {};
  std::vector<int> levels;
  levels.reserve(xs.size());
  size_t next = 0;
  int64_t last = INT64_MIN;
  for (double x : xs) {
    int64_t sx = sampleUnits(x);
    // next only moves forward, so a sample further left would see crossings already applied. Equal
    // samples are fine.
    if (sx < last) throw std::invalid_argument("samples not in order");
    last = sx;
    for (; next < crossings.size() && crossings[next].x < sx; ++next) {
      size_t r = crossings[next].ring;
      inside[r] = !inside[r];
      count[rings_[r].level] += inside[r] ? 1 : -1;
    }
    // On an island in a lake, levels 1, 2 and 3 each count one, so the search down from 4 stops at
    // 3. Level 0 means no ring holds the sample.
    int level = 4;
    while (level > 0 && count[level] == 0) --level;
    levels.push_back(level);
  }
  return levels;
}

uint8_t colourOfLevel(int level) {
  if (level == 0) return kSea;
  return level % 2 == 1 ? kLand : kLake;
}

std::vector<uint8_t> renderStrip(const ShoreGrid& grid) {
  std::vector<double> xs;
  // Offsets are -3/8, -1/8, 1/8 and 3/8 px about the pixel centre, in the ascending order
  // levelsOnRow demands; k / kSub below recovers the column.
  for (int c = 0; c < kWidth; ++c)
    for (int i = 0; i < kSub; ++i) xs.push_back(kScreenLeft + c + (2 * i + 1 - kSub) / 8.0);
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight);
  for (int r = 0; r < kHeight; ++r) {
    std::vector<int> sea(kWidth), land(kWidth), lake(kWidth);
    for (int j = 0; j < kSub; ++j) {
      std::vector<int> levels = grid.levelsOnRow(kScreenTop + r + (2 * j + 1 - kSub) / 8.0, xs);
      for (size_t k = 0; k < levels.size(); ++k) {
        uint8_t colour = colourOfLevel(levels[k]);
        ++(colour == kSea ? sea : colour == kLand ? land : lake)[k / kSub];
      }
    }
    // The most frequent kind; a tie goes to land, then to lake.
    for (int c = 0; c < kWidth; ++c) {
      // Of 16 samples, 8 land and 8 sea give land, while 6 sea, 5 land and 5 lake give sea.
      uint8_t colour = land[c] >= sea[c] && land[c] >= lake[c] ? kLand
                       : lake[c] >= sea[c]                     ? kLake
                                                               : kSea;
      pixels[size_t(r) * kWidth + c] = colour;
    }
  }
  return pixels;
}

std::vector<uint8_t> encodeSat(const std::vector<uint8_t>& pixels, int w, int h) {
  if (w <= 0 || h <= 0 || pixels.size() != size_t(w) * size_t(h))
    throw std::invalid_argument("image size");
  size_t plane = size_t(w + 7) / 8;
  // Counts the four size bytes and the planes, not the seven header bytes before them. For 544 x
  // 60, plane is 68 and n = 4 + 60 * 4 * 68 = 16324, stored as 0xC4, 0x3F.
  size_t n = 4 + size_t(h) * 4 * plane;
  if (n > 0xFFFF) throw std::invalid_argument("image too large for one block");
  std::vector<uint8_t> out = {0xFD,
                              0,
                              0,
                              0,
                              0,
                              uint8_t(n),
                              uint8_t(n >> 8),
                              uint8_t(w),
                              uint8_t(w >> 8),
                              uint8_t(h),
                              uint8_t(h >> 8)};
  for (int r = 0; r < h; ++r) {
    for (int p = 0; p < 4; ++p) {
      for (size_t b = 0; b < plane; ++b) {
        uint8_t byte = 0;
        for (int k = 0; k < 8; ++k) {
          size_t x = b * 8 + size_t(k);
          // Plane p takes bit p of the index, the leftmost pixel in the high bit: index 10 sets
          // planes 1 and 3. Bits past the width stay 0.
          if (x < size_t(w) && (pixels[size_t(r) * size_t(w) + x] >> p & 1)) byte |= 0x80 >> k;
        }
        out.push_back(byte);
      }
    }
  }
  return out;
}

std::array<uint8_t, 48> imagePalette() {
  std::array<uint8_t, 48> rgb{};
  for (int i = 0; i < 16; ++i) {
    // Bit 8 selects the darker level, so index 10 becomes 0, 10, 0.
    uint8_t level = i & 8 ? 10 : 15;
    rgb[3 * i] = i & 4 ? level : 0;
    rgb[3 * i + 1] = i & 2 ? level : 0;
    rgb[3 * i + 2] = i & 1 ? level : 0;
  }
  // Entry 8 has no colour bits and would otherwise come out black like entry 0.
  rgb[24] = rgb[25] = rgb[26] = 7;
  rgb[15] = 0, rgb[16] = 15, rgb[17] = 15;  // 5: the screen mode shows it as cyan
  return rgb;
}

}  // namespace maptool
