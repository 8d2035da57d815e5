// The shoreline extract: reading it, and remaking it from a `gmt coast -M -W` dump.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <map>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tools/maptool/map.h"

namespace maptool {

namespace {

[[noreturn]] void fail(const std::string& file, long line, const std::string& what) {
  throw std::runtime_error(file + ":" + std::to_string(line) + ": " + what);
}

[[noreturn]] void failDump(const std::string& what) {
  throw std::runtime_error("dump: " + what);
}

// Succeeds only when the whole text is one number: from_chars skips no leading blanks, takes no
// plus sign and ignores the locale, and the end check refuses trailing text, so "12.5" passes
// while "12.5x", " 12.5" and "" fail.
bool number(const std::string& text, double& out) {
  const char* end = text.data() + text.size();
  auto r = std::from_chars(text.data(), end, out);
  return r.ec == std::errc() && r.ptr == end;
}

// The strip, one pixel wider on every side.
bool nearStrip(ScreenPoint s) {
  // The bounds fit pixels centred on whole coordinates: the first covers kScreenLeft - 0.5 to +
  // 0.5, so one more starts at - 1.5, and one more past the last ends at kWidth + 0.5. The box
  // test in writeExtract repeats these numbers and must change with them.
  return s.x > kScreenLeft - 1.5 && s.x < kScreenLeft + kWidth + 0.5 && s.y > kScreenTop - 1.5 &&
         s.y < kScreenTop + kHeight + 0.5;
}

using TextPoint = std::pair<std::string, std::string>;

// Points stay as the dump's text, so that joins compare exactly and the extract repeats the same
// digits. As keys, "1.0" and "1.00" are different points.
struct Piece {
  int level = 0;
  std::vector<TextPoint> points;
};

LonLat parsePoint(const TextPoint& t) {
  LonLat p{};
  if (!number(t.first, p.lon) || !number(t.second, p.lat))
    throw std::runtime_error("bad point '" + t.first + " " + t.second + "'");
  return p;
}

}  // namespace

// Rings come back in file order, and the first malformed line throws. Comments and blank lines may
// stand only between rings, because the N lines after a header are all read as points.
std::vector<Ring> readShore(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path + ": cannot open");
  std::vector<Ring> rings;
  std::string line;
  long lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream head(line);
    std::string word;
    long level = 0, n = 0;
    if (!(head >> word >> level >> n) || word != "ring" || level < 1 || level > 4 || n < 3)
      fail(path, lineNo, "expected 'ring LEVEL N'");
    Ring ring;
    ring.level = int(level);
    ring.points.reserve(size_t(n));
    for (long i = 0; i < n; ++i) {
      if (!std::getline(in, line)) fail(path, lineNo, "file ends inside a ring");
      ++lineNo;
      // Splits at the first space only; a second one would lead the latitude text and make
      // number() refuse it.
      size_t space = line.find(' ');
      LonLat p{};
      if (space == std::string::npos || !number(line.substr(0, space), p.lon) ||
          !number(line.substr(space + 1), p.lat) || p.lon < -180 || p.lon > 360 || p.lat < -90 ||
          p.lat > 90)
        fail(path, lineNo, "expected 'lon lat'");
      ring.points.push_back(p);
    }
    rings.push_back(std::move(ring));
  }
  if (rings.empty()) throw std::runtime_error(path + ": no rings");
  return rings;
}

// Reads all pieces, joins them into rings, then keeps those that meet the strip. Nothing reaches
// `out` until every check has passed, so a failure leaves it untouched.
ChainStats writeExtract(std::istream& dump, std::ostream& out, const Projection& proj) {
  std::vector<Piece> pieces;
  std::string line;
  long lineNo = 0;
  while (std::getline(dump, line)) {
    ++lineNo;
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '>') {
      size_t at = line.find("Level ");
      if (at == std::string::npos) fail("dump", lineNo, "segment header without a level");
      // atoi gives 0 when no digits follow, which the range check then refuses.
      int level = std::atoi(line.c_str() + at + 6);
      if (level < 1 || level > 4) fail("dump", lineNo, "level not 1 to 4");
      pieces.push_back({level, {}});
      continue;
    }
    std::istringstream words(line);
    TextPoint t;
    if (pieces.empty() || !(words >> t.first >> t.second)) fail("dump", lineNo, "bad point");
    // Called for its check alone, so a bad number stops the reading here and later calls on the
    // same text succeed.
    parsePoint(t);
    pieces.back().points.push_back(t);
  }

  // Pieces that do not close are joined where one ends exactly where another starts.
  std::map<TextPoint, size_t> startOf;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const auto& pts = pieces[i].points;
    // Two points at least also keep front(), back() and begin() + 1 valid below.
    if (pts.size() < 2) failDump("piece with fewer than two points");
    // emplace does not overwrite, so a second open piece with the same start is caught instead of
    // making the join ambiguous.
    if (pts.front() != pts.back() && !startOf.emplace(pts.front(), i).second)
      failDump("two pieces start at " + pts.front().first + " " + pts.front().second);
  }
  ChainStats stats;
  stats.pieces = int(pieces.size());
  // Chains that the box cuts are walked from their first piece, then what is left is loops.
  std::map<TextPoint, bool> isEnd;
  for (const Piece& p : pieces)
    if (p.points.front() != p.points.back()) isEnd[p.points.back()] = true;
  std::vector<size_t> order;
  // With A running p to q and B running q to r, A must be walked first and absorb B. Starting at B
  // would count it as an open chain, and A would then fail on a used piece.
  for (size_t i = 0; i < pieces.size(); ++i)
    if (!isEnd.count(pieces[i].points.front())) order.push_back(i);
  for (size_t i = 0; i < pieces.size(); ++i)
    if (isEnd.count(pieces[i].points.front())) order.push_back(i);
  std::vector<bool> used(pieces.size(), false);
  std::map<std::pair<int, size_t>, std::string> kept;  // by level, then first piece
  for (size_t i : order) {
    if (used[i]) continue;
    used[i] = true;
    Piece ring = pieces[i];
    bool closed = ring.points.front() == ring.points.back();
    while (!closed) {
      auto next = startOf.find(ring.points.back());
      if (next == startOf.end()) break;
      const Piece& p = pieces[next->second];
      if (p.level != ring.level) failDump("pieces of different levels meet");
      // Back at the first piece, the last point equals the first, just as in a piece that was
      // closed from the start.
      if (next->second == i) {
        closed = true;
      } else {
        if (used[next->second]) failDump("pieces chain into a loop that misses its start");
        used[next->second] = true;
        // The shared point is skipped: a b c joined with c d a gives a b c d a, and the pop_back
        // below leaves a b c d.
        ring.points.insert(ring.points.end(), p.points.begin() + 1, p.points.end());
      }
    }
    bool near = false;
    for (const TextPoint& t : ring.points) near = near || nearStrip(proj.toScreen(parsePoint(t)));
    if (!closed) {
      ++stats.open;
      // A ring cut by the dump's box is dropped; it must not be one the strip needs.
      if (near) failDump("a ring reaching the strip does not close: dump a larger box");
      continue;
    }
    ++stats.rings;
    ring.points.pop_back();
    // readShore refuses rings under three points. Such a ring still counts in stats.rings but not
    // in stats.kept.
    if (ring.points.size() < 3) continue;
    // Kept when its bounding box meets the strip.
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (const TextPoint& t : ring.points) {
      ScreenPoint s = proj.toScreen(parsePoint(t));
      x0 = std::min(x0, s.x), x1 = std::max(x1, s.x), y0 = std::min(y0, s.y),
      y1 = std::max(y1, s.y);
    }
    // Drops a ring only when its box lies wholly to one side, so land that surrounds the strip
    // without a point inside it is kept.
    if (x1 < kScreenLeft - 1.5 || x0 > kScreenLeft + kWidth + 0.5 || y1 < kScreenTop - 1.5 ||
        y0 > kScreenTop + kHeight + 0.5)
      continue;
    ++stats.kept;
    std::string& text = kept[{ring.level, i}];
    text = "ring " + std::to_string(ring.level) + ' ' + std::to_string(ring.points.size()) + '\n';
    for (const TextPoint& t : ring.points) text += t.first + ' ' + t.second + '\n';
  }
  out << "# GSHHG 2.3.7 full-resolution shoreline rings that reach the map strip (see "
         "README.txt).\n"
         "# 'ring LEVEL N' (1 land, 2 lake, 3 island in a lake, 4 pond), then N lines 'lon lat'\n"
         "# in degrees as GMT printed them; the first point is not repeated at the end.\n";
  for (const auto& [key, text] : kept) out << text;
  return stats;
}

}  // namespace maptool
