// maptool: makes the map strip of the section screen from the shoreline extract.
//
//   maptool EXTRACT_DIR OUT_DIR         writes OUT_DIR/TIzu.SAT and OUT_DIR/TIzu.RGB from
//                                       EXTRACT_DIR/shore.txt and prints the station residuals
//   maptool --extract DUMP EXTRACT_DIR  remakes EXTRACT_DIR/shore.txt from a gmt coast dump
//                                       (tools/maptool/remake_extract.sh)
//   maptool --centres EXTRACT_DIR       prints "column row lon lat level colour" for every
//                                       pixel centre, to check the fill against gmt select
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/maptool/map.h"

namespace {

using namespace maptool;

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  if (!out) throw std::runtime_error(path + ": cannot write");
}

int make(const std::string& extractDir, const std::string& outDir) {
  Projection proj;
  ShoreGrid grid(readShore(extractDir + "/shore.txt"), proj);
  std::vector<uint8_t> sat = encodeSat(renderStrip(grid), kWidth, kHeight);
  std::array<uint8_t, 48> rgb = imagePalette();
  writeFile(outDir + "/TIzu.SAT", sat.data(), sat.size());
  writeFile(outDir + "/TIzu.RGB", rgb.data(), rgb.size());
  std::cout << residualReport(proj);
  return 0;
}

int extract(const std::string& dumpPath, const std::string& extractDir) {
  std::ifstream dump(dumpPath);
  if (!dump) throw std::runtime_error(dumpPath + ": cannot open");
  std::ofstream out(extractDir + "/shore.txt", std::ios::binary);
  ChainStats s = writeExtract(dump, out, Projection());
  if (!out) throw std::runtime_error(extractDir + "/shore.txt: cannot write");
  std::cout << s.pieces << " pieces, " << s.rings << " closed rings, " << s.open
            << " cut by the box, " << s.kept << " rings kept\n";
  return 0;
}

int centres(const std::string& extractDir) {
  Projection proj;
  ShoreGrid grid(readShore(extractDir + "/shore.txt"), proj);
  std::vector<uint8_t> pixels = renderStrip(grid);
  std::vector<double> xs;
  for (int c = 0; c < kWidth; ++c) xs.push_back(kScreenLeft + c);
  for (int r = 0; r < kHeight; ++r) {
    std::vector<int> levels = grid.levelsOnRow(kScreenTop + r, xs);
    for (int c = 0; c < kWidth; ++c) {
      LonLat p = proj.fromScreen({double(kScreenLeft + c), double(kScreenTop + r)});
      std::printf("%d %d %.7f %.7f %d %d\n", c, r, p.lon, p.lat, levels[size_t(c)],
                  pixels[size_t(r) * kWidth + size_t(c)]);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::string first = argc > 1 ? argv[1] : "";
    if (argc == 4 && first == "--extract") return extract(argv[2], argv[3]);
    if (argc == 3 && first == "--centres") return centres(argv[2]);
    if (argc == 3 && first.rfind("--", 0) != 0) return make(argv[1], argv[2]);
    std::cerr << "usage: maptool EXTRACT_DIR OUT_DIR\n"
                 "       maptool --extract DUMP EXTRACT_DIR\n"
                 "       maptool --centres EXTRACT_DIR\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "maptool: " << e.what() << '\n';
    return 1;
  }
}
