// The map strip (tools/maptool): the committed TIzu.SAT and TIzu.RGB are what the tool makes
// from the extract, the stations sit on their section columns, known places come out as sea,
// land or lake, and the files have the block-save layout the program loads.
#include "tools/maptool/map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace maptool;
using Bytes = std::vector<uint8_t>;

const std::string kSource = POTORAN_SOURCE_DIR;

Bytes readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot open");
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::vector<Ring>& shore() {
  static const std::vector<Ring> rings = readShore(kSource + "/data/map/shore.txt");
  return rings;
}

// Index of the first differing byte, or -1.
long firstDifference(const Bytes& a, const Bytes& b) {
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (a[i] != b[i]) return long(i);
  return a.size() == b.size() ? -1 : long(std::min(a.size(), b.size()));
}

// Decodes a block-saved image as the loader reads it: planar rows, plane 0 first, MSB leftmost.
struct Image {
  int w = 0, h = 0;
  std::vector<int> pixels;
  int at(int c, int r) const { return pixels[size_t(r) * size_t(w) + size_t(c)]; }
};

Image decodeSat(const Bytes& file) {
  Image im;
  if (file.size() < 11 || file[0] != 0xFD) throw std::runtime_error("not a block-saved file");
  size_t n = file[5] | file[6] << 8;
  if (file.size() != 7 + n) throw std::runtime_error("length field does not match the file");
  im.w = file[7] | file[8] << 8;
  im.h = file[9] | file[10] << 8;
  size_t plane = size_t(im.w + 7) / 8;
  if (n != 4 + size_t(im.h) * 4 * plane) throw std::runtime_error("data block size");
  im.pixels.assign(size_t(im.w) * size_t(im.h), 0);
  for (int r = 0; r < im.h; ++r)
    for (int p = 0; p < 4; ++p)
      for (int c = 0; c < im.w; ++c) {
        uint8_t byte = file[11 + (size_t(r) * 4 + size_t(p)) * plane + size_t(c) / 8];
        if (byte >> (7 - c % 8) & 1) im.pixels[size_t(r) * size_t(im.w) + size_t(c)] |= 1 << p;
      }
  return im;
}

const Image& committedImage() {
  static const Image im = decodeSat(readBytes(kSource + "/data/TIzu.SAT"));
  return im;
}

// City halls as listed in data/MAP-SOURCES.txt, and their columns on the section.
const struct {
  const char* name;
  double lon, lat;
  int surfaceX;
} kCityHalls[] = {
    {"Osaka", 135.5022, 34.6937, 140},      {"Gifu", 136.7606, 35.4232, 229},
    {"Matsumoto", 137.9720, 36.2381, 320},  {"Aizuwakamatsu", 139.9298, 37.4948, 458},
    {"Ishinomaki", 141.3029, 38.4347, 563},
};

// Great-circle distance (haversine), independent of the projection's frame.
double distanceKm(LonLat a, LonLat b) {
  const double rad = 3.14159265358979323846 / 180.0;
  double dLat = (b.lat - a.lat) * rad, dLon = (b.lon - a.lon) * rad;
  double h = std::sin(dLat / 2) * std::sin(dLat / 2) + std::cos(a.lat * rad) *
                                                           std::cos(b.lat * rad) *
                                                           std::sin(dLon / 2) * std::sin(dLon / 2);
  return 2 * kEarthRadiusKm * std::asin(std::sqrt(h));
}

TEST(MapStrip, CommittedFilesAreWhatTheToolMakes) {
  Projection proj;
  ShoreGrid grid(shore(), proj);
  Bytes sat = encodeSat(renderStrip(grid), kWidth, kHeight);
  Bytes committed = readBytes(kSource + "/data/TIzu.SAT");
  EXPECT_EQ(sat.size(), committed.size());
  EXPECT_EQ(firstDifference(sat, committed), -1) << "data/TIzu.SAT is stale: run maptool";
  std::array<uint8_t, 48> rgb = imagePalette();
  EXPECT_EQ(Bytes(rgb.begin(), rgb.end()), readBytes(kSource + "/data/TIzu.RGB"));
}

TEST(MapStrip, StationsFallOnTheirColumnsInsideTheirLabels) {
  Projection proj;
  for (const auto& st : kCityHalls) {
    ScreenPoint s = proj.toScreen({st.lon, st.lat});
    EXPECT_LE(std::abs(s.x - st.surfaceX), 3.0) << st.name;
    EXPECT_EQ(std::lround(s.x), st.surfaceX) << st.name;
    long row = std::lround(s.y);
    EXPECT_GE(row, kLabelTop) << st.name;
    EXPECT_LE(row, kLabelBottom) << st.name;
    EXPECT_GE(s.x, st.surfaceX - kLabelWidth / 2) << st.name;
    EXPECT_LT(s.x, st.surfaceX + kLabelWidth / 2) << st.name;
  }
}

TEST(MapStrip, LineFrameMatchesGreatCircleDistances) {
  Projection proj;
  LonLat osaka{kCityHalls[0].lon, kCityHalls[0].lat};
  LonLat ishinomaki{kCityHalls[4].lon, kCityHalls[4].lat};
  LineKm o = proj.toLine(osaka), i = proj.toLine(ishinomaki);
  EXPECT_NEAR(o.along, 0.0, 1e-9);
  EXPECT_NEAR(o.cross, 0.0, 1e-9);
  EXPECT_NEAR(i.cross, 0.0, 1e-9);
  EXPECT_NEAR(i.along, distanceKm(osaka, ishinomaki), 1e-6);
  // Off the line, along and cross are legs of a right spherical triangle: cos c = cos a cos b.
  for (const auto& st : kCityHalls) {
    LineKm k = proj.toLine({st.lon, st.lat});
    double c = distanceKm(osaka, {st.lon, st.lat}) / kEarthRadiusKm;
    EXPECT_NEAR(std::cos(c),
                std::cos(k.along / kEarthRadiusKm) * std::cos(k.cross / kEarthRadiusKm), 1e-12)
        << st.name;
  }
}

TEST(MapStrip, SeaOfJapanIsUpAndThePacificDown) {
  Projection proj;
  // North-west of the line is up: Wakasa Bay's coast above, the Kii peninsula's tip below.
  EXPECT_LT(proj.toScreen({135.75, 35.50}).y, kLineRow);  // Obama
  EXPECT_GT(proj.toScreen({135.76, 33.43}).y, kLineRow);  // Cape Shionomisaki
  EXPECT_LT(proj.toScreen({135.19, 34.69}).x, proj.toScreen({136.91, 35.18}).x);  // Kobe, Nagoya
}

TEST(MapStrip, WarpIsGentleAndInverts) {
  Projection proj;
  for (int k = 0; k + 1 < int(std::size(kCityHalls)); ++k) {
    EXPECT_LT(std::abs(proj.segmentStretch(k)), 0.05) << k;
  }
  for (const auto& st : kCityHalls) {
    LonLat p{st.lon, st.lat};
    EXPECT_LT(std::abs(proj.toScreenPlain(p).x - st.surfaceX), 6.0) << st.name;
  }
  // Screen to ground and back, over the whole strip and beyond it.
  for (double x = 0; x <= 640; x += 7.25) {
    for (double y = kScreenTop - 10; y <= kScreenTop + kHeight + 10; y += 3.5) {
      ScreenPoint s = proj.toScreen(proj.fromScreen({x, y}));
      EXPECT_NEAR(s.x, x, 1e-7);
      EXPECT_NEAR(s.y, y, 1e-7);
    }
  }
  double last = proj.warpedX(-200);
  for (double a = -199; a <= 900; a += 1) {
    double x = proj.warpedX(a);
    EXPECT_GT(x, last) << a;
    last = x;
  }
}

// The committed image's pixel at a place.
int pixelAt(const Projection& proj, double lon, double lat) {
  ScreenPoint s = proj.toScreen({lon, lat});
  int c = int(std::lround(s.x)) - kScreenLeft, r = int(std::lround(s.y)) - kScreenTop;
  const Image& im = committedImage();
  if (c < 0 || c >= im.w || r < 0 || r >= im.h) return -1;  // off the strip
  return im.at(c, r);
}

TEST(MapStrip, KnownPlacesHaveTheirColours) {
  Projection proj;
  const struct {
    const char* place;
    double lon, lat;
    int colour;
  } places[] = {
      {"Wakasa Bay, Sea of Japan", 135.90, 35.65, kSea},
      {"Matsumoto city hall", 137.9720, 36.2381, kLand},
      {"Gifu city hall", 136.7606, 35.4232, kLand},
      {"Lake Biwa, north basin", 136.10, 35.30, kLake},
      {"Lake Biwa, off Hikone", 136.12, 35.25, kLake},
      {"Lake Inawashiro", 140.09, 37.48, kLake},
      {"Osaka Bay", 135.30, 34.55, kSea},
      {"Sendai Bay", 141.10, 38.15, kSea},
      {"Oshika peninsula", 141.48, 38.33, kLand},
      {"Pacific off Oshika", 141.70, 38.35, kSea},
  };
  for (const auto& p : places) EXPECT_EQ(pixelAt(proj, p.lon, p.lat), p.colour) << p.place;
}

TEST(MapStrip, ImageHoldsOnlySeaLandAndLake) {
  const Image& im = committedImage();
  int counts[16] = {};
  for (int v : im.pixels) ++counts[v];
  EXPECT_EQ(counts[kSea] + counts[kLand] + counts[kLake], im.w * im.h);
  // Mostly land, with sea at both ends.
  EXPECT_GT(counts[kLand], im.w * im.h / 2);
  EXPECT_EQ(im.at(0, 0), kSea);                // Harima-nada
  EXPECT_EQ(im.at(im.w - 1, im.h - 1), kSea);  // the Pacific
  EXPECT_GT(counts[kLake], 0);
}

TEST(MapFiles, SatHeaderAndBlock) {
  Bytes file = readBytes(kSource + "/data/TIzu.SAT");
  ASSERT_EQ(file.size(), 16331u);
  EXPECT_EQ(file[0], 0xFD);
  EXPECT_EQ(file[1] | file[2] << 8, 0);  // segment
  EXPECT_EQ(file[3] | file[4] << 8, 0);  // offset
  EXPECT_EQ(file[5] | file[6] << 8, 16324);
  EXPECT_EQ(file[7] | file[8] << 8, 544);
  EXPECT_EQ(file[9] | file[10] << 8, 60);
  const Image& im = committedImage();
  EXPECT_EQ(im.w, kWidth);
  EXPECT_EQ(im.h, kHeight);
}

TEST(MapFiles, EncoderLaysPlanesAndBitsAsTheLoaderReads) {
  // Every index in every bit position, on a width that is not a multiple of 8.
  const int w = 21, h = 3;
  std::vector<uint8_t> pixels(w * h);
  for (int i = 0; i < w * h; ++i) pixels[size_t(i)] = uint8_t((i * 7 + i / w) % 16);
  Bytes file = encodeSat(pixels, w, h);
  EXPECT_EQ(file.size(), 7u + 4 + h * 4 * 3);
  Image im = decodeSat(file);
  ASSERT_EQ(im.w, w);
  ASSERT_EQ(im.h, h);
  for (int i = 0; i < w * h; ++i) EXPECT_EQ(im.pixels[size_t(i)], pixels[size_t(i)]) << i;
  // The row's padding bits stay clear.
  for (int r = 0; r < h; ++r)
    for (int p = 0; p < 4; ++p) EXPECT_EQ(file[11 + (r * 4 + p) * 3 + 2] & 0x07, 0) << r << p;
}

TEST(MapFiles, PaletteIsStandardWithCyanFive) {
  Bytes rgb = readBytes(kSource + "/data/TIzu.RGB");
  ASSERT_EQ(rgb.size(), 48u);
  for (int i = 0; i < 16; ++i) {
    int level = i & 8 ? 10 : 15;
    int r = i & 4 ? level : 0, g = i & 2 ? level : 0, b = i & 1 ? level : 0;
    if (i == 8) r = g = b = 7;
    if (i == 5) r = 0, g = 15, b = 15;
    EXPECT_EQ(rgb[3 * i], r) << i;
    EXPECT_EQ(rgb[3 * i + 1], g) << i;
    EXPECT_EQ(rgb[3 * i + 2], b) << i;
  }
}

// A square of land near Matsumoto in four pieces cut like GMT's bins, a lake in it in one
// closed piece, and an island in the lake.
std::string squareDump() {
  return "> Shore Bin # 1, Level 1\n137.9 36.1\n138.1 36.1\n"
         "> Shore Bin # 2, Level 1\n138.1 36.1\n138.1 36.35\n"
         "> Shore Bin # 3, Level 1\n137.9 36.35\n137.9 36.1\n"
         "> Shore Bin # 4, Level 1\n138.1 36.35\n137.9 36.35\n"
         "> Shore Bin # 5, Level 2\n137.95 36.15\n138.05 36.15\n138.05 36.3\n137.95 36.3\n"
         "137.95 36.15\n"
         "> Shore Bin # 5, Level 3\n137.99 36.2\n138.01 36.2\n138.01 36.25\n137.99 36.2\n"
         "> Shore Bin # 6, Level 1\n150.0 10.0\n150.1 10.0\n150.1 10.1\n150.0 10.0\n";
}

TEST(MapExtract, ChainsPiecesIntoRingsAndKeepsThoseOnTheStrip) {
  std::istringstream dump(squareDump());
  std::ostringstream out;
  ChainStats s = writeExtract(dump, out, Projection());
  EXPECT_EQ(s.pieces, 7);
  EXPECT_EQ(s.rings, 4);
  EXPECT_EQ(s.open, 0);
  EXPECT_EQ(s.kept, 3);  // the ring far away is left out
  std::string path = ::testing::TempDir() + "/map_extract_test.txt";
  std::ofstream(path) << out.str();
  std::vector<Ring> rings = readShore(path);
  ASSERT_EQ(rings.size(), 3u);
  EXPECT_EQ(rings[0].level, 1);
  ASSERT_EQ(rings[0].points.size(), 4u);  // corners, the first not repeated
  const double corners[4][2] = {{137.9, 36.1}, {138.1, 36.1}, {138.1, 36.35}, {137.9, 36.35}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(rings[0].points[size_t(k)].lon, corners[k][0]) << k;
    EXPECT_EQ(rings[0].points[size_t(k)].lat, corners[k][1]) << k;
  }
  EXPECT_EQ(rings[1].level, 2);
  EXPECT_EQ(rings[1].points.size(), 4u);
  EXPECT_EQ(rings[2].level, 3);
  EXPECT_EQ(rings[2].points.size(), 3u);

  // Nesting gives the level: land, lake, island in the lake, lake, land, outside.
  Projection proj;
  ShoreGrid grid(rings, proj);
  const LonLat probes[] = {{137.92, 36.2}, {137.97, 36.2}, {138.0, 36.21},
                           {138.03, 36.2}, {138.08, 36.2}, {138.2, 36.2}};
  const int want[] = {1, 2, 3, 2, 1, 0};
  for (size_t k = 0; k < std::size(probes); ++k) {
    ScreenPoint s = proj.toScreen(probes[k]);
    EXPECT_EQ(grid.levelsOnRow(s.y, {s.x}).at(0), want[k]) << k;
  }
}

TEST(MapExtract, RefusesARingCutNearTheStrip) {
  std::string dump = squareDump();
  dump.erase(dump.find("> Shore Bin # 4"),
             dump.find("> Shore Bin # 5") - dump.find("> Shore Bin # 4"));
  std::istringstream in(dump);
  std::ostringstream out;
  EXPECT_THROW(writeExtract(in, out, Projection()), std::runtime_error);
}

TEST(MapExtract, RejectsAMalformedExtract) {
  std::string path = ::testing::TempDir() + "/map_extract_bad.txt";
  std::ofstream(path) << "ring 1 3\n137.9 36.1\n138.1 36.1\n";
  EXPECT_THROW(readShore(path), std::runtime_error);
  std::ofstream(path) << "ring 1 3\n137.9 36.1\n138.1 x\n138.1 36.3\n";
  EXPECT_THROW(readShore(path), std::runtime_error);
}

}  // namespace
