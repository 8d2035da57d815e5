// maptool: the map strip of Honshu along the line of the five stations (TIzu.SAT, TIzu.RGB),
// rasterised from an extract of GSHHG shoreline rings (data/map/).
//
// The great circle Osaka-Ishinomaki is laid horizontal: along-line km -> screen x, cross-line
// km -> screen y, the north-west side up, 32 px to 50 km. A piecewise-linear warp of the
// along-line coordinate puts every station on its section column.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace maptool {

// The strip on the 640x400 screen.
inline constexpr int kWidth = 544;
inline constexpr int kHeight = 60;
inline constexpr int kScreenLeft = 96;  // screen column of image column 0
inline constexpr int kScreenTop = 141;  // screen row of image row 0
inline constexpr int kLineRow = 181;    // screen row of the Osaka-Ishinomaki line
inline constexpr int kLabelTop = 175, kLabelBottom = 190, kLabelWidth = 32;
inline constexpr double kPxPerKm = 32.0 / 50.0;
inline constexpr double kEarthRadiusKm = 6371.0;

// Palette indexes of the three kinds of pixel.
inline constexpr uint8_t kSea = 5;    // shown as cyan
inline constexpr uint8_t kLand = 10;  // dark green
inline constexpr uint8_t kLake = 1;   // blue

struct LonLat {
  double lon, lat;  // degrees
};

struct Station {
  const char* name;
  LonLat at;     // city hall
  int surfaceX;  // screen column on the section
};

// West to east. The first and the last fix the line.
extern const std::array<Station, 5> kStations;

// Screen coordinates: pixel (c, r) has its centre at (c, r).
struct ScreenPoint {
  double x, y;
};

struct LineKm {
  double along, cross;  // km; cross > 0 on the north-west side
};

class Projection {
 public:
  Projection();

  LineKm toLine(LonLat p) const;
  LonLat fromLine(LineKm k) const;

  double plainX(double along) const;   // Osaka on its column, no warp
  double warpedX(double along) const;  // every station on its column
  double unwarpX(double x) const;      // along km of a warped screen x
  double screenY(double cross) const;

  ScreenPoint toScreen(LonLat p) const;
  ScreenPoint toScreenPlain(LonLat p) const;
  LonLat fromScreen(ScreenPoint s) const;

  // Scale of the warp between station k and k + 1 against 32 px / 50 km, minus one.
  double segmentStretch(int k) const;

 private:
  double a_[3], e_[3], p_[3];  // Osaka, the line's heading at Osaka, the line's pole
  std::array<double, 5> knotKm_{};
  std::array<double, 5> knotX_{};
};

// One closed shoreline ring; level 1 land, 2 lake, 3 island in a lake, 4 pond.
struct Ring {
  int level = 0;
  std::vector<LonLat> points;  // first point not repeated
};

// The extract: data/map/shore.txt, "ring LEVEL N" then N lines "lon lat"; '#' lines are notes.
std::vector<Ring> readShore(const std::string& path);

// Remaking the extract: chains the pieces of a `gmt coast -M -W` dump by their exact end points
// and writes the closed rings that reach the strip, keeping the dump's text of each point.
struct ChainStats {
  int pieces = 0, rings = 0, open = 0, kept = 0;
};
ChainStats writeExtract(std::istream& dump, std::ostream& out, const Projection& proj);

// The rings on the screen, vertices on a grid of 1/8192 px at odd units and sample points at
// even ones, so that no sample is ever on a vertex's row and the inside test is exact integer
// arithmetic.
class ShoreGrid {
 public:
  ShoreGrid(const std::vector<Ring>& rings, const Projection& proj);

  // Deepest ring level holding each sample of a row (screen y; screen xs ascending).
  std::vector<int> levelsOnRow(double y, const std::vector<double>& xs) const;

 private:
  struct GridRing {
    int level;
    int64_t yMin, yMax;
    std::vector<int64_t> x, y;
  };
  std::vector<GridRing> rings_;
};

uint8_t colourOfLevel(int level);

// kWidth x kHeight palette indexes, top row first: 4x4 samples a pixel, the most frequent kind.
std::vector<uint8_t> renderStrip(const ShoreGrid& grid);

// TIzu.SAT: block-save header (0xFD, segment, offset, N) and w, h, then planar rows.
std::vector<uint8_t> encodeSat(const std::vector<uint8_t>& pixels, int w, int h);

// TIzu.RGB: the standard palette with entry 5 cyan, 0-15 per component.
std::array<uint8_t, 48> imagePalette();

// Station residuals before and after the warp, one line each.
std::string residualReport(const Projection& proj);

}  // namespace maptool
