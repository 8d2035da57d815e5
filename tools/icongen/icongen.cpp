// potoran-icongen OUT_DIR: the desktop icons. The title's own lettering ポトラン, two glyphs a
// row, on the title box's yellow with its red frame and black shadow, drawn on the headless
// back end and box-scaled to OUT_DIR/NxN/apps/potoran.png for N = 48, 128 and 256.
// potoran-icongen --web OUT_DIR: the site's icons from the same drawing, in OUT_DIR: icon-32.png
// (the page's own), icon-192.png and icon-512.png (transparent corners, as the desktop's),
// icon-maskable-512.png and apple-touch-icon.png (180 px), both opaque on the page's black, the
// box inside the safe zone a launcher's mask keeps.
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/records.h"
#include "platform/backend.h"
#include "platform/backends/headless.h"
#include "platform/compose.h"
#include "platform/machine.h"
#include "ui/widgets.h"

namespace {

constexpr int kSide = 256;  // the drawn square, one screen pixel per pixel of the 256 icon
constexpr int kShadow = 8;  // offset of the box's black shadow
constexpr int kBox = kSide - kShadow;      // the box's side
constexpr int kFrame = 6;                  // red frame, one lettering dot thick
constexpr int kScale = 6;                  // the title's lettering scale
constexpr int kAdvance = 16 * kScale + 2;  // glyph advance, across and down
constexpr int kLeft = 320, kTop = 8;       // the square on the screen, clear of the scratch cell
constexpr int kBlue = 1, kRed = 4, kYellow = 6, kBlack = 0;

struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;  // premultiplied, 0-255
};

// Both rows of the lettering with their top left at (x, y).
void drawLettering(int x, int y) {
  drawTitleLettering("ポト", kScale, kScale, x, y, kBlue, 2, 3, kYellow);
  drawTitleLettering("ラン", kScale, kScale, x, y + kAdvance, kBlue, 2, 3, kYellow);
}

// The icon at full size: the box centred on the lettering's ink.
std::vector<Rgba> drawIcon() {
  // A first drawing on a black page finds the ink's extent.
  clearScreen();
  drawLettering(kLeft, kTop);
  int x1 = kScreenWidth, y1 = kScreenHeight, x2 = -1, y2 = -1;
  for (int y = kTop; y < kTop + 2 * kAdvance; ++y) {
    for (int x = kLeft; x < kLeft + 2 * kAdvance; ++x) {
      if (getPixel(x, y) != kBlue) continue;
      x1 = std::min(x1, x);
      y1 = std::min(y1, y);
      x2 = std::max(x2, x);
      y2 = std::max(y2, y);
    }
  }
  int dx = (kBox - (x2 - x1 + 1)) / 2 - (x1 - kLeft);
  int dy = (kBox - (y2 - y1 + 1)) / 2 - (y1 - kTop);

  clearScreen();
  fillBox(kLeft + kShadow, kTop + kShadow, kLeft + kSide - 1, kTop + kSide - 1, kBlack);
  fillBox(kLeft, kTop, kLeft + kBox - 1, kTop + kBox - 1, kYellow);
  for (int i = 0; i < kFrame; ++i) {
    drawBox(kLeft + i, kTop + i, kLeft + kBox - 1 - i, kTop + kBox - 1 - i, kRed);
  }
  drawLettering(kLeft + dx, kTop + dy);
  clearText();

  std::vector<uint32_t> frame(kScreenWidth * kScreenHeight);
  composeFrame(frame.data(), true);
  std::vector<Rgba> icon(kSide * kSide);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      // Outside the box and its shadow, the two corners the shadow leaves, is transparent.
      bool inBox = x < kBox && y < kBox;
      bool inShadow = x >= kShadow && y >= kShadow;
      if (!inBox && !inShadow) continue;
      uint32_t p = frame[(kTop + y) * kScreenWidth + kLeft + x];
      icon[y * kSide + x] = {double((p >> 16) & 0xFF), double((p >> 8) & 0xFF), double(p & 0xFF),
                             255};
    }
  }
  return icon;
}

// Box scaling: each target pixel averages the source area it covers (up or down).
std::vector<Rgba> scaleDown(const std::vector<Rgba>& source, int size) {
  std::vector<Rgba> out(size * size);
  double step = double(kSide) / size;
  for (int ty = 0; ty < size; ++ty) {
    for (int tx = 0; tx < size; ++tx) {
      double sx1 = tx * step, sx2 = sx1 + step, sy1 = ty * step, sy2 = sy1 + step;
      Rgba sum;
      for (int y = int(sy1); y < sy2 && y < kSide; ++y) {
        double wy = std::min(sy2, y + 1.0) - std::max(sy1, double(y));
        for (int x = int(sx1); x < sx2 && x < kSide; ++x) {
          double w = wy * (std::min(sx2, x + 1.0) - std::max(sx1, double(x)));
          const Rgba& p = source[y * kSide + x];
          sum.r += w * p.r * p.a / 255;
          sum.g += w * p.g * p.a / 255;
          sum.b += w * p.b * p.a / 255;
          sum.a += w * p.a;
        }
      }
      double area = step * step;
      out[ty * size + tx] = {sum.r / area, sum.g / area, sum.b / area, sum.a / area};
    }
  }
  return out;
}

bool writePng(const std::filesystem::path& path, const std::vector<Rgba>& pixels, int size) {
  std::vector<png_byte> bytes(size_t(size) * size * 4);
  for (size_t i = 0; i < pixels.size(); ++i) {
    const Rgba& p = pixels[i];
    auto byte = [](double v) { return png_byte(std::clamp(v + 0.5, 0.0, 255.0)); };
    // Back from premultiplied.
    double k = p.a > 0 ? 255 / p.a : 0;
    bytes[i * 4] = byte(p.r * k);
    bytes[i * 4 + 1] = byte(p.g * k);
    bytes[i * 4 + 2] = byte(p.b * k);
    bytes[i * 4 + 3] = byte(p.a);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = size;
  image.height = size;
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr) != 0;
}

// The drawing doubled pixel for pixel: the lettering stays as sharp as on the screen.
std::vector<Rgba> doubled(const std::vector<Rgba>& source) {
  std::vector<Rgba> out(4 * kSide * kSide);
  for (int y = 0; y < 2 * kSide; ++y) {
    for (int x = 0; x < 2 * kSide; ++x) out[y * 2 * kSide + x] = source[(y / 2) * kSide + x / 2];
  }
  return out;
}

// The icon at `size` on an opaque black square of `side`, centred. A mask keeps at least the
// circle of 40 % of the side about the centre; the box's corners must lie inside it.
std::vector<Rgba> onBlack(const std::vector<Rgba>& source, int size, int side) {
  std::vector<Rgba> icon = size == kSide ? source : scaleDown(source, size);
  std::vector<Rgba> out(side * side, Rgba{0, 0, 0, 255});
  int at = (side - size) / 2;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const Rgba& p = icon[y * size + x];
      Rgba& q = out[(at + y) * side + at + x];
      // Premultiplied "over" on black: the colour stays, the square stays opaque.
      q = {p.r * p.a / 255, p.g * p.a / 255, p.b * p.a / 255, 255};
    }
  }
  return out;
}

struct WebIcon {
  const char* name;
  int side;
};

bool writeWebIcons(const std::filesystem::path& folder, const std::vector<Rgba>& icon) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return false;
  const WebIcon icons[] = {{"icon-32.png", 32},
                           {"icon-192.png", 192},
                           {"icon-512.png", 512},
                           {"icon-maskable-512.png", 512},
                           {"apple-touch-icon.png", 180}};
  for (const WebIcon& w : icons) {
    std::string name = w.name;
    std::vector<Rgba> pixels;
    if (name == "icon-512.png") {
      pixels = doubled(icon);
    } else if (name == "icon-maskable-512.png") {
      pixels = onBlack(icon, 288, 512);  // corners 203.6 px from the centre, the zone 204.8
    } else if (name == "apple-touch-icon.png") {
      pixels = onBlack(icon, 152, 180);  // clear of the rounded corners the home screen cuts
    } else {
      pixels = scaleDown(icon, w.side);
    }
    if (!writePng(folder / name, pixels, w.side)) {
      std::fprintf(stderr, "potoran-icongen: cannot write %s\n", (folder / name).c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool web = argc == 3 && std::string(argv[1]) == "--web";
  if (argc != 2 && !web) {
    std::fprintf(stderr, "usage: potoran-icongen [--web] OUT_DIR\n");
    return 2;
  }
  resetProgramState();
  Script script;
  std::string error;
  if (!parseScript("wait 100000000\n", script, error)) {
    std::fprintf(stderr, "potoran-icongen: %s\n", error.c_str());
    return 1;
  }
  HeadlessBackend headless(std::move(script), [](const ScriptCommand&) {});
  setBackend(&headless);
  setScreen(3, 0, 0);
  std::vector<Rgba> icon = drawIcon();
  setBackend(nullptr);

  if (web) return writeWebIcons(argv[2], icon) ? 0 : 1;
  for (int size : {48, 128, 256}) {
    std::string name = std::to_string(size) + "x" + std::to_string(size);
    std::filesystem::path folder = std::filesystem::path(argv[1]) / name / "apps";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::filesystem::path file = folder / "potoran.png";
    if (ec || !writePng(file, size == kSide ? icon : scaleDown(icon, size), size)) {
      std::fprintf(stderr, "potoran-icongen: cannot write %s\n", file.c_str());
      return 1;
    }
  }
  return 0;
}
