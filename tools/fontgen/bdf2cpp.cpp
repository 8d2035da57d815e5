// bdf2cpp: converts the half-width (JIS X 0201) and full-width (JIS X 0208) BDF fonts
// into a C++ source implementing platform/font.h.
//
//   bdf2cpp HALF.bdf FULL.bdf OUT.cpp
//
// Each glyph is placed in a 16-row cell by its BBX against the font's ascent, so the
// baseline lands on the same row for every glyph; ink outside the cell is clipped.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kCellHeight = 16;

struct Glyph {
  std::array<uint16_t, kCellHeight> rows{};  // bit 15 leftmost
};

struct Font {
  std::string name;
  std::string copyright;
  std::string notice;
  std::map<long, Glyph> glyphs;
  long clippedPixels = 0;
};

[[noreturn]] void fail(const std::string& file, int line, const std::string& what) {
  throw std::runtime_error(file + ":" + std::to_string(line) + ": " + what);
}

// BDF string property: "text with ""quotes"" doubled".
std::string unquote(const std::string& s) {
  size_t begin = s.find('"');
  size_t end = s.rfind('"');
  if (begin == std::string::npos || end <= begin) return s;
  std::string out;
  for (size_t i = begin + 1; i < end; ++i) {
    out += s[i];
    if (s[i] == '"' && i + 1 < end && s[i + 1] == '"') ++i;
  }
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Font readBdf(const std::string& path, int cellWidth) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path + ": cannot open");

  Font font;
  int lineNo = 0;
  std::string line;
  auto next = [&]() -> bool {
    if (!std::getline(in, line)) return false;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  };

  int fbbW = 0, fbbH = 0, fbbX = 0, fbbY = 0;
  bool haveFbb = false;
  int ascent = -1, descent = -1;
  int top = 0;  // cell row of the font's ascent line
  bool haveGeometry = false;
  bool started = false;

  while (next()) {
    std::istringstream ls(line);
    std::string key;
    ls >> key;
    if (key == "STARTFONT") {
      started = true;
    } else if (key == "FONT") {
      std::getline(ls >> std::ws, font.name);
    } else if (key == "FONTBOUNDINGBOX") {
      if (!(ls >> fbbW >> fbbH >> fbbX >> fbbY)) fail(path, lineNo, "bad FONTBOUNDINGBOX");
      haveFbb = true;
    } else if (key == "FONT_ASCENT") {
      ls >> ascent;
    } else if (key == "FONT_DESCENT") {
      ls >> descent;
    } else if (key == "COPYRIGHT") {
      font.copyright = unquote(line);
    } else if (key == "NOTICE") {
      font.notice = unquote(line);
    } else if (key == "STARTCHAR") {
      if (!started) fail(path, lineNo, "not a BDF file");
      if (!haveGeometry) {
        if (!haveFbb) fail(path, lineNo, "no FONTBOUNDINGBOX before the glyphs");
        if (ascent < 0) ascent = fbbH + fbbY;
        if (descent < 0) descent = -fbbY;
        if (ascent + descent > kCellHeight)
          fail(path, lineNo,
               "font is " + std::to_string(ascent + descent) + " px tall, cell is 16");
        // A shorter font sits centred in the cell.
        top = (kCellHeight - (ascent + descent)) / 2;
        haveGeometry = true;
      }
      long code = -1;
      int w = 0, h = 0, xoff = 0, yoff = 0;
      bool haveBbx = false;
      while (next()) {
        std::istringstream cs(line);
        std::string k;
        cs >> k;
        if (k == "ENCODING") {
          cs >> code;
        } else if (k == "BBX") {
          if (!(cs >> w >> h >> xoff >> yoff) || w < 0 || h < 0) fail(path, lineNo, "bad BBX");
          haveBbx = true;
        } else if (k == "BITMAP") {
          break;
        } else if (k == "ENDCHAR") {
          fail(path, lineNo, "glyph without BITMAP");
        }
      }
      if (!haveBbx) {
        w = fbbW, h = fbbH, xoff = fbbX, yoff = fbbY;
      }
      Glyph g;
      const size_t hexLen = static_cast<size_t>((w + 7) / 8) * 2;
      // Row 0 of the bitmap is the glyph's top, h + yoff pixels above the baseline.
      const int firstRow = top + ascent - (h + yoff);
      for (int r = 0; r < h; ++r) {
        if (!next()) fail(path, lineNo, "file ends inside a BITMAP");
        if (line.size() < hexLen) fail(path, lineNo, "short BITMAP row");
        const int y = firstRow + r;
        for (int x = 0; x < w; ++x) {
          const int d = hexDigit(line[static_cast<size_t>(x / 4)]);
          if (d < 0) fail(path, lineNo, "bad hex in BITMAP");
          if (!(d & (8 >> (x % 4)))) continue;
          const int cx = xoff + x;
          if (y < 0 || y >= kCellHeight || cx < 0 || cx >= cellWidth) {
            ++font.clippedPixels;
            continue;
          }
          g.rows[static_cast<size_t>(y)] |= static_cast<uint16_t>(0x8000 >> cx);
        }
      }
      if (!next() || line.rfind("ENDCHAR", 0) != 0) fail(path, lineNo, "expected ENDCHAR");
      if (code >= 0) font.glyphs[code] = g;  // ENCODING -1: unencoded, skipped
    }
  }
  if (!started) throw std::runtime_error(path + ": not a BDF file");
  if (font.glyphs.empty()) throw std::runtime_error(path + ": no glyphs");
  return font;
}

// Printable ASCII only, and no backslash to splice the next line into the comment.
std::string commentText(const std::string& s) {
  std::string out;
  for (char c : s) out += (c >= ' ' && c <= '~' && c != '\\') ? c : '?';
  return out;
}

void writeHeader(std::ostream& out, const char* role, const std::string& path, const Font& f) {
  out << "// " << role << ": " << commentText(path.substr(path.find_last_of('/') + 1)) << "\n";
  out << "//   " << commentText(f.name) << "\n";
  if (!f.copyright.empty()) out << "//   " << commentText(f.copyright) << "\n";
  if (!f.notice.empty()) out << "//   " << commentText(f.notice) << "\n";
}

void writeBitmap(std::ostream& out, const char* name, const std::vector<bool>& present) {
  out << "const uint8_t " << name << "[" << (present.size() + 7) / 8 << "] = {";
  for (size_t i = 0; i < present.size(); i += 8) {
    unsigned byte = 0;
    for (size_t b = 0; b < 8 && i + b < present.size(); ++b)
      if (present[i + b]) byte |= 1u << b;
    out << (i % 128 == 0 ? "\n  " : " ") << "0x";
    static const char hex[] = "0123456789abcdef";
    out << hex[byte >> 4] << hex[byte & 15] << ",";
  }
  out << "\n};\n\n";
}

void writeRows(std::ostream& out, const Glyph& g, bool wide) {
  char buf[16];
  for (int r = 0; r < kCellHeight; ++r) {
    const uint16_t v = g.rows[static_cast<size_t>(r)];
    if (wide) {
      std::snprintf(buf, sizeof buf, "%s0x%02x,0x%02x", r ? "," : "", v >> 8, v & 0xff);
    } else {
      std::snprintf(buf, sizeof buf, "%s0x%02x", r ? "," : "", v >> 8);
    }
    out << buf;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: bdf2cpp HALF.bdf FULL.bdf OUT.cpp\n";
    return 2;
  }
  const std::string halfPath = argv[1], fullPath = argv[2], outPath = argv[3];
  try {
    Font half = readBdf(halfPath, 8);
    Font full = readBdf(fullPath, 16);
    for (const Font* f : {&half, &full})
      if (f->clippedPixels)
        std::cerr << "bdf2cpp: " << f->name << ": " << f->clippedPixels
                  << " pixels outside the cell clipped\n";

    // Space reads blank whatever the font holds.
    half.glyphs[0x20] = Glyph{};

    std::ostringstream out;
    out << "// Generated by bdf2cpp; do not edit.\n";
    writeHeader(out, "half-width", halfPath, half);
    writeHeader(out, "full-width", fullPath, full);
    out << "#include \"platform/font.h\"\n\nnamespace {\n\n";

    std::vector<bool> halfPresent(256);
    out << "const uint8_t kHalf[256][16] = {\n";
    for (int c = 0; c < 256; ++c) {
      auto it = half.glyphs.find(c);
      halfPresent[static_cast<size_t>(c)] = it != half.glyphs.end();
      out << "  {";
      writeRows(out, halfPresent[static_cast<size_t>(c)] ? it->second : Glyph{}, false);
      char code[8];
      std::snprintf(code, sizeof code, "%02x", c);
      out << "},  // " << code << "\n";
    }
    out << "};\n\n";
    writeBitmap(out, "kHalfPresent", halfPresent);
    const auto halfCount =
        static_cast<size_t>(std::count(halfPresent.begin(), halfPresent.end(), true));
    if (halfCount != half.glyphs.size())
      std::cerr << "bdf2cpp: " << half.name << ": " << half.glyphs.size() - halfCount
                << " glyphs above 0xff skipped\n";

    std::vector<bool> fullPresent(94 * 94);
    size_t fullCount = 0;
    out << "// [row - 0x21][cell - 0x21]\nconst uint8_t kFull[94][94][32] = {\n";
    for (int row = 0; row < 94; ++row) {
      out << "  {\n";
      for (int cell = 0; cell < 94; ++cell) {
        const long jis = (row + 0x21) << 8 | (cell + 0x21);
        auto it = full.glyphs.find(jis);
        const bool has = it != full.glyphs.end();
        fullPresent[static_cast<size_t>(row * 94 + cell)] = has;
        fullCount += has;
        out << "    {";
        writeRows(out, has ? it->second : Glyph{}, true);
        char code[16];
        std::snprintf(code, sizeof code, "%04lx", jis);
        out << "},  // " << code << "\n";
      }
      out << "  },\n";
    }
    out << "};\n\n";
    writeBitmap(out, "kFullPresent", fullPresent);

    out << "uint64_t missed = 0;\n\n"
           "}  // namespace\n\n"
           "const uint8_t* halfWidthGlyph(uint8_t code) {\n"
           "  if (!(kHalfPresent[code >> 3] & (1u << (code & 7)))) {\n"
           "    ++missed;\n"
           "    return nullptr;\n"
           "  }\n"
           "  return kHalf[code];\n"
           "}\n\n"
           "const uint8_t* fullWidthGlyph(uint16_t jis) {\n"
           "  const unsigned row = (jis >> 8) - 0x21u, cell = (jis & 0xffu) - 0x21u;\n"
           "  const unsigned i = row * 94 + cell;\n"
           "  if (row >= 94 || cell >= 94 || !(kFullPresent[i >> 3] & (1u << (i & 7)))) {\n"
           "    ++missed;\n"
           "    return nullptr;\n"
           "  }\n"
           "  return kFull[row][cell];\n"
           "}\n\n"
           "uint64_t missedGlyphLookups() {\n"
           "  return missed;\n"
           "}\n";

    if (fullCount != full.glyphs.size())
      std::cerr << "bdf2cpp: " << full.name << ": " << full.glyphs.size() - fullCount
                << " glyphs outside JIS rows/cells 0x21-0x7e skipped\n";

    // Write beside, then rename, so a failed run leaves no half-written output.
    const std::string tmp = outPath + ".tmp";
    {
      std::ofstream file(tmp, std::ios::binary | std::ios::trunc);
      file << out.str();
      if (!file.flush()) throw std::runtime_error(tmp + ": write failed");
    }
    if (std::rename(tmp.c_str(), outPath.c_str()) != 0)
      throw std::runtime_error(outPath + ": cannot replace");
  } catch (const std::exception& e) {
    std::cerr << "bdf2cpp: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
