#include "platform/machine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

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
void plot(int sx, int sy, int colour) {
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
  if (machine.toneBusyUntil > now) b.sleepUntil(machine.toneBusyUntil, false);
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
  int n = 0;
  walkLine(mapX(x1), mapY(y1), mapX(x2), mapY(y2), [&](int x, int y) {
    if (pattern & (0x8000 >> (n++ & 15))) plot(x, y, c);
  });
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

void floodFill(Coord x, Coord y, int fillColour, int borderColour) {
  int sx = mapX(x), sy = mapY(y);
  int fill = colourIndex(fillColour), border = colourIndex(borderColour);
  if (!insideClip(sx, sy)) return;
  uint8_t* px = activePixels();
  if (px[sy * kScreenWidth + sx] == border) return;
  const Viewport& v = machine.viewport;
  // Every pixel reachable without crossing the border colour is painted, including pixels that
  // already have the fill colour; a visited map keeps the scan finite.
  static std::vector<uint8_t> seen;
  seen.assign(kScreenWidth * kScreenHeight, 0);
  std::vector<std::pair<int, int>> stack{{sx, sy}};
  auto open = [&](int qx, int qy) {
    int i = qy * kScreenWidth + qx;
    return !seen[i] && px[i] != border;
  };
  while (!stack.empty()) {
    auto [qx, qy] = stack.back();
    stack.pop_back();
    if (!open(qx, qy)) continue;
    int left = qx, right = qx;
    while (left > v.x1 && open(left - 1, qy)) --left;
    while (right < v.x2 && open(right + 1, qy)) ++right;
    for (int i = left; i <= right; ++i) {
      seen[qy * kScreenWidth + i] = 1;
      px[qy * kScreenWidth + i] = static_cast<uint8_t>(fill);
    }
    for (int ny : {qy - 1, qy + 1}) {
      if (ny < v.y1 || ny > v.y2) continue;
      bool inRun = false;
      for (int i = left; i <= right; ++i) {
        bool o = open(i, ny);
        if (o && !inRun) stack.push_back({i, ny});
        inRun = o;
      }
    }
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
  while (machine.keys.empty() && b.now() < deadline) b.sleepUntil(deadline, true);
}

std::string timeOfDay() {
  Backend& b = backend();
  long seconds = static_cast<long>(std::floor(b.clockAtZero() + b.now() / 1e6)) % 86400;
  char text[16];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return text;
}

int64_t clockMilliseconds() {
  return backend().now() / 1000;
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
  machine.keys.push_back(std::move(code));
}
