#include "platform/machine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "platform/backend.h"
#include "platform/compose.h"
#include "platform/font.h"
#include "platform/keys.h"
#include "platform/mouse.h"
#include "platform/sjis.h"
#include "tests/test_support.h"

class MachineTest : public Headless {
 protected:
  void SetUp() override {
    Headless::SetUp();
    setScreen(3, 0, 0);
    clearScreen();
  }
  // Expects the call to stop the program with `code`.
  template <typename F>
  void expectStop(F f, int code) {
    try {
      f();
      ADD_FAILURE() << "no stop";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.status, code);
    }
  }
};

TEST_F(MachineTest, ColourModeChangeReloadsPaletteAndBlanksText) {
  locate(5, 5);
  printText("AB", false);
  setScreen(3, 0, 0);  // same mode: text stays
  EXPECT_EQ(machine.text[4][4].kind, TextCell::kSingle);
  setScreen(1, 0, 0);
  EXPECT_EQ(machine.text[4][4].kind, TextCell::kBlank);
  EXPECT_EQ(machine.textRow, 1);
  setPaletteEntry(5, 3);
  EXPECT_EQ(machine.palette[5][0], 0);
  EXPECT_EQ(machine.palette[5][1], 15);
  EXPECT_EQ(machine.palette[5][2], 15);
  setScreen(3, 0, 0);  // index 5 is magenta again
  EXPECT_EQ(machine.palette[5][0], 15);
  EXPECT_EQ(machine.palette[5][1], 0);
  EXPECT_EQ(machine.palette[5][2], 15);
  setPaletteEntry(2, 0x123);
  EXPECT_EQ(machine.palette[2][0], 1);
  EXPECT_EQ(machine.palette[2][1], 2);
  EXPECT_EQ(machine.palette[2][2], 3);
}

TEST_F(MachineTest, StandardPalette) {
  const uint8_t expected[16][3] = {{0, 0, 0},  {0, 0, 15},  {0, 15, 0},  {0, 15, 15},
                                   {15, 0, 0}, {15, 0, 15}, {15, 15, 0}, {15, 15, 15},
                                   {7, 7, 7},  {0, 0, 10},  {0, 10, 0},  {0, 10, 10},
                                   {10, 0, 0}, {10, 0, 10}, {10, 10, 0}, {10, 10, 10}};
  EXPECT_EQ(std::memcmp(machine.palette, expected, sizeof expected), 0);
}

TEST_F(MachineTest, ClearScreenBlanksTextOnlyBeforeAnyViewport) {
  fillBox(0, 0, 639, 399, 4);
  printText("X", false);
  clearScreen();
  EXPECT_EQ(machine.text[0][0].kind, TextCell::kBlank);
  EXPECT_EQ(countColour(0, 0, 639, 399, 0), 640 * 400);
  fillBox(0, 0, 639, 399, 4);
  printText("X", false);
  setViewport(50, 201, 639, 399, true);
  clearScreen();
  EXPECT_EQ(machine.text[0][0].kind, TextCell::kSingle);
  EXPECT_EQ(pixelAt(49, 300), 4);
  EXPECT_EQ(pixelAt(50, 201), 0);
  EXPECT_EQ(pixelAt(50, 200), 4);
  setViewport(0, 0, 639, 399, true);
  clearScreen();  // the flag stays set: text survives a full-screen clear too
  EXPECT_EQ(machine.text[0][0].kind, TextCell::kSingle);
}

TEST_F(MachineTest, LineStylesApplyMostSignificantBitFirst) {
  drawLine(10, 10, 25, 10, 7, 0xCCCC);
  std::string seen;
  for (int x = 10; x <= 25; ++x) seen += pixelAt(x, 10) ? '1' : '0';
  EXPECT_EQ(seen, "1100110011001100");
  drawLine(30, 20, 30, 20 + 33, 63);  // solid, both ends, colour 63 -> 15
  EXPECT_EQ(countColour(30, 20, 30, 53, 15), 34);
  drawLine(100, 100, 90, 95, 2);  // drawn backwards, end points included
  EXPECT_EQ(pixelAt(100, 100), 2);
  EXPECT_EQ(pixelAt(90, 95), 2);
}

TEST_F(MachineTest, LinesPaintWhatAWalkPaints) {
  // Random lines, rows above all (they are painted apart), from either end, with any style,
  // partly or wholly outside viewports of both modes, against a walk of every point.
  std::mt19937 random(2300);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  std::vector<uint8_t> expected(kScreenWidth * kScreenHeight);
  for (int n = 0; n < 3000; ++n) {
    setViewport(0, 0, 639, 399, true);
    fillBox(0, 0, 639, 399, pick(0, 15));
    bool relative = pick(0, 1);
    if (pick(0, 2) > 0) {
      int x1 = pick(0, 639), y1 = pick(0, 399);
      setViewport(x1, y1, pick(x1, 639), pick(y1, 399), !relative);
    }
    const Viewport v = machine.viewport;
    int x1 = pick(-700, 1300), y1 = pick(-100, 500), x2 = pick(-700, 1300);
    int y2 = pick(0, 3) ? y1 : pick(-100, 500);
    if (pick(0, 5) == 0) x2 = x1;
    int style = pick(0, 2) ? pick(0, 0xFFFF) : -1;
    int colour = pick(0, 15);
    std::memcpy(expected.data(), machine.pages[0], expected.size());
    // The walk, in screen coordinates: every point counts for the pattern, inside or not.
    int ax = relative ? v.x1 + x1 : x1, ay = relative ? v.y1 + y1 : y1;
    int bx = relative ? v.x1 + x2 : x2, by = relative ? v.y1 + y2 : y2;
    int dx = std::abs(bx - ax), dy = std::abs(by - ay), sx = ax < bx ? 1 : -1,
        sy = ay < by ? 1 : -1;
    int err = dx - dy, k = 0;
    for (int x = ax, y = ay;; ++k) {
      bool on = static_cast<uint16_t>(style) & (0x8000 >> (k & 15));
      if (on && x >= v.x1 && x <= v.x2 && y >= v.y1 && y <= v.y2) {
        expected[y * kScreenWidth + x] = static_cast<uint8_t>(colour);
      }
      if (x == bx && y == by) break;
      int e2 = 2 * err;
      if (e2 > -dy) err -= dy, x += sx;
      if (e2 < dx) err += dx, y += sy;
    }
    drawLine(x1, y1, x2, y2, colour, style);
    ASSERT_EQ(std::memcmp(expected.data(), machine.pages[0], expected.size()), 0)
        << "case " << n << ": (" << x1 << ", " << y1 << ")-(" << x2 << ", " << y2 << ") style "
        << style << ", viewport " << v.x1 << "," << v.y1 << "-" << v.x2 << "," << v.y2
        << (relative ? " relative" : "");
  }
}

TEST_F(MachineTest, BoxesFromEitherCorner) {
  drawBox(20, 30, 10, 5, 4);
  EXPECT_EQ(countColour(10, 5, 20, 30, 4), 2 * 11 + 2 * 24);
  EXPECT_EQ(pixelAt(15, 15), 0);
  fillBox(20, 30, 10, 5, 6);
  EXPECT_EQ(countColour(10, 5, 20, 30, 6), 11 * 26);
  EXPECT_EQ(countColour(0, 0, 639, 399, 6), 11 * 26);
}

TEST_F(MachineTest, RealCoordinatesRoundHalfToEven) {
  setPixel(2.5f, 3.5f, 4);
  EXPECT_EQ(pixelAt(2, 4), 4);
  EXPECT_EQ(countColour(0, 0, 639, 399, 4), 1);
}

TEST_F(MachineTest, RelativeViewportMovesOriginAndClips) {
  fillBox(50, 201, 50, 201, 5);
  setViewport(50, 201, 639, 399, false);
  EXPECT_EQ(getPixel(0, 0), 5);
  fillBox(-100, -100, 10, 10, 6);  // clipped to the rectangle
  EXPECT_EQ(pixelAt(49, 201), 0);
  EXPECT_EQ(pixelAt(50, 200), 0);
  EXPECT_EQ(pixelAt(60, 211), 6);
  EXPECT_EQ(pixelAt(61, 212), 0);
  setViewport(50, 201, 639, 399, true);
  drawLine(0, 300, 639, 300, 2);
  EXPECT_EQ(pixelAt(49, 300), 0);
  EXPECT_EQ(pixelAt(50, 300), 2);
}

TEST_F(MachineTest, CircleRoundsRadiusAndRejectsNegative) {
  drawCircle(100, 100, 2.5f, 7);  // radius 2
  EXPECT_EQ(pixelAt(102, 100), 7);
  EXPECT_EQ(pixelAt(100, 98), 7);
  EXPECT_EQ(pixelAt(103, 100), 0);
  drawCircle(300, 200, 0.0f, 4);
  EXPECT_EQ(countColour(290, 190, 310, 210, 4), 1);
  expectStop([] { drawCircle(10, 10, -1.0f, 7); }, 5);
}

TEST_F(MachineTest, CircleIsClosedAndSymmetric) {
  drawCircle(320, 200, 30, 7);
  floodFill(320, 200, 4, 7);
  // The fill stays inside: a closed outline, the same radius on both axes.
  EXPECT_EQ(pixelAt(0, 0), 0);
  EXPECT_EQ(pixelAt(350, 200), 7);
  EXPECT_EQ(pixelAt(320, 230), 7);
  EXPECT_EQ(pixelAt(290, 200), 7);
  EXPECT_EQ(pixelAt(320, 170), 7);
  int inside = countColour(280, 160, 360, 240, 4);
  EXPECT_NEAR(inside, 3.14159 * 29.5 * 29.5, 150);
}

TEST_F(MachineTest, FloodFillStopsAtBorderAndViewport) {
  drawBox(10, 10, 30, 30, 7);
  fillBox(15, 15, 20, 20, 4);  // already the fill colour: painted through, not a barrier
  floodFill(12, 12, 4, 7);
  EXPECT_EQ(countColour(11, 11, 29, 29, 4), 19 * 19);
  EXPECT_EQ(pixelAt(31, 31), 0);
  floodFill(10, 10, 2, 7);  // seed on the border: nothing
  EXPECT_EQ(countColour(0, 0, 639, 399, 2), 0);
  setViewport(100, 100, 200, 150, true);
  floodFill(150, 120, 6, 7);
  EXPECT_EQ(countColour(0, 0, 639, 399, 6), 101 * 51);
}

// The fill's rule done simply, pixel by pixel: every pixel joined to the seed through its four
// neighbours inside the viewport without a pixel of the border colour on the way.
std::vector<uint8_t> referenceFill(const uint8_t* page, const Viewport& v, int sx, int sy, int fill,
                                   int border) {
  std::vector<uint8_t> out(page, page + kScreenWidth * kScreenHeight);
  auto inside = [&](int x, int y) { return x >= v.x1 && x <= v.x2 && y >= v.y1 && y <= v.y2; };
  if (!inside(sx, sy) || page[sy * kScreenWidth + sx] == border) return out;
  std::vector<bool> seen(out.size());
  std::vector<std::pair<int, int>> todo{{sx, sy}};
  seen[sy * kScreenWidth + sx] = true;
  while (!todo.empty()) {
    auto [x, y] = todo.back();
    todo.pop_back();
    out[y * kScreenWidth + x] = static_cast<uint8_t>(fill);
    for (auto [nx, ny] : {std::pair{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}}) {
      int i = ny * kScreenWidth + nx;
      if (inside(nx, ny) && !seen[i] && page[i] != border) {
        seen[i] = true;
        todo.push_back({nx, ny});
      }
    }
  }
  return out;
}

TEST_F(MachineTest, FloodFillPaintsWhatASimpleFillPaints) {
  // Random pictures (noise of every density, two-colour mazes, outlines and boxes), colours,
  // viewports in both modes, pages and seeds, the seed on the border or outside now and then.
  std::mt19937 random(1995);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  uint32_t noise = 1;
  auto next = [&] {
    noise ^= noise << 13;
    noise ^= noise >> 17;
    noise ^= noise << 5;
    return noise;
  };
  constexpr int kCases = 1200;
  for (int n = 0; n < kCases; ++n) {
    // Each width of the scans in turn, on what the processor has.
    floodFillVectors = n % 3;
    int active = pick(0, 1);
    setViewport(0, 0, 639, 399, true);
    setScreen(3, active, 0);
    int border = pick(0, 15);
    int fill = pick(0, 3) == 0 ? border : pick(0, 15);
    uint8_t* page = machine.pages[active];
    switch (pick(0, 2)) {
      case 0: {  // noise: the border at one density, any colour elsewhere
        uint32_t density = static_cast<uint32_t>(pick(0, 70)) * 0xFFFFFFFFu / 100;
        for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) {
          page[i] = static_cast<uint8_t>(next() < density ? border : next() & 15);
        }
        break;
      }
      case 1: {  // a maze of the border and the fill colour
        uint32_t density = static_cast<uint32_t>(pick(30, 60)) * 0xFFFFFFFFu / 100;
        for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) {
          page[i] = static_cast<uint8_t>(next() < density ? border : fill);
        }
        break;
      }
      default:  // shapes, half of them in the border colour
        fillBox(0, 0, 639, 399, pick(0, 15));
        for (int k = pick(1, 40); k > 0; --k) {
          int c = pick(0, 1) ? border : pick(0, 15);
          int x1 = pick(-50, 690), y1 = pick(-50, 450), x2 = pick(-50, 690), y2 = pick(-50, 450);
          switch (pick(0, 3)) {
            case 0:
              drawLine(x1, y1, x2, y2, c);
              break;
            case 1:
              drawBox(x1, y1, x2, y2, c);
              break;
            case 2:
              drawCircle(x1, y1, static_cast<float>(pick(0, 300)), c);
              break;
            default:
              fillBox(x1, y1, x1 + pick(0, 40), y1 + pick(0, 40), c);
              break;
          }
        }
        break;
    }
    bool relative = pick(0, 1);
    if (pick(0, 2) > 0) {
      int x1 = pick(0, 639), y1 = pick(0, 399);
      setViewport(x1, y1, pick(x1, 639), pick(y1, 399), !relative);
    }
    const Viewport v = machine.viewport;
    // Mostly inside the viewport, now and then anywhere on the screen.
    int sx = pick(0, 9) ? pick(v.x1, v.x2) : pick(0, 639);
    int sy = pick(0, 9) ? pick(v.y1, v.y2) : pick(0, 399);
    std::vector<uint8_t> expected = referenceFill(page, v, sx, sy, fill, border);
    std::vector<uint8_t> other(machine.pages[1 - active],
                               machine.pages[1 - active] + kScreenWidth * kScreenHeight);
    if (v.relative) {
      floodFill(sx - v.x1, sy - v.y1, fill, border);
    } else {
      floodFill(sx, sy, fill, border);
    }
    int wrong = 0;
    for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) wrong += page[i] != expected[i];
    ASSERT_EQ(wrong, 0) << "case " << n << " (scans " << floodFillVectors << "): fill " << fill
                        << ", border " << border << ", seed (" << sx << ", " << sy << "), viewport "
                        << v.x1 << "," << v.y1 << "-" << v.x2 << "," << v.y2
                        << (v.relative ? " relative" : "");
    ASSERT_EQ(std::memcmp(other.data(), machine.pages[1 - active], other.size()), 0)
        << "case " << n << ": the other page changed";
  }
  floodFillVectors = -1;
}

TEST_F(MachineTest, PutImageDecodesPlanesAndRefusesWhatDoesNotFit) {
  // A 9 x 2 image: plane bytes are 2 wide; pixel (0,0) = 15, (8,0) = 1, (1,1) = 10.
  uint8_t image[4 + 2 * 4 * 2] = {9, 0, 2, 0};
  uint8_t* row0 = image + 4;
  uint8_t* row1 = image + 4 + 8;
  for (int p = 0; p < 4; ++p) row0[p * 2] = 0x80;
  row0[1] = 0x80;      // plane 0, pixel 8
  row1[2 * 1] = 0x40;  // plane 1, pixel 1
  row1[2 * 3] = 0x40;  // plane 3, pixel 1
  fillBox(0, 0, 639, 399, 5);
  putImage(100, 50, image, sizeof image);
  EXPECT_EQ(pixelAt(100, 50), 15);
  EXPECT_EQ(pixelAt(108, 50), 1);
  EXPECT_EQ(pixelAt(101, 51), 10);
  EXPECT_EQ(pixelAt(102, 51), 0);  // replaced, not mixed with the background
  EXPECT_EQ(pixelAt(109, 50), 5);
  expectStop([&] { putImage(632, 50, image, sizeof image); }, 5);
  expectStop([&] { putImage(0, 0, image, sizeof image - 1); }, 5);
}

TEST_F(MachineTest, CopyPageAndPages) {
  fillBox(0, 0, 9, 9, 4);
  copyPage(0, 1);
  EXPECT_EQ(pixelAt(5, 5, 1), 4);
  setScreen(3, 1, 1);
  fillBox(0, 0, 9, 9, 2);
  EXPECT_EQ(pixelAt(5, 5, 0), 4);
  copyPage(1, 0);
  EXPECT_EQ(pixelAt(5, 5, 0), 2);
  expectStop([] { setScreen(3, 2, 0); }, 5);
}

TEST_F(MachineTest, PrintTextWrapsAndKeepsDoubleByteCharactersWhole) {
  locate(3, 79);
  printText("ABC", false);
  EXPECT_EQ(textRow(3).substr(78), "AB");
  EXPECT_EQ(textRow(4).substr(0, 1), "C");
  locate(6, 80);
  printText("地", true);  // does not fit in column 80: goes to the next row
  EXPECT_EQ(machine.text[6][0].kind, TextCell::kDoubleLeft);
  EXPECT_EQ(machine.text[6][1].kind, TextCell::kDoubleRight);
  EXPECT_EQ(machine.textRow, 8);
  EXPECT_EQ(machine.textColumn, 1);
  locate(10, 1);
  printText("地", false);
  locate(10, 2);
  printText("A", false);  // overwriting half removes the whole character
  EXPECT_EQ(machine.text[9][0].kind, TextCell::kBlank);
  expectStop([] { setTextColour(32); }, 5);
  expectStop([] { locate(26, 1); }, 5);
}

TEST_F(MachineTest, PrintUsingRightAlignsRoundedValues) {
  const struct {
    const char* format;
    double value;
    const char* shown;
  } cases[] = {{"###", 7, "  7"},
               {"###", 300, "300"},
               {"###", 2.5, "  2"},
               {"####", 855.5, " 856"},
               {"###", -5, " -5"}};
  int row = 1;
  for (const auto& c : cases) {
    locate(row, 1);
    printUsing(c.format, c.value);
    EXPECT_EQ(textRow(row).substr(0, strlen(c.shown)), c.shown) << c.value;
    EXPECT_EQ(machine.textRow, row + 1);
    ++row;
  }
}

TEST_F(MachineTest, KeyCodesAndWaits) {
  useScript("key esc\nwait 10\nkey f10\nwait 5000\n");
  waitKeyOrTimeout(1000);
  EXPECT_EQ(backend().now(), 0);
  EXPECT_EQ(readKey(), kKeyEsc);
  EXPECT_EQ(readKey(), "");
  waitKeyOrTimeout(1000);
  EXPECT_EQ(backend().now(), 10000);
  EXPECT_EQ(readKey(), kKeyF10);
  int64_t before = backend().now();
  waitKeyOrTimeout(1);
  EXPECT_EQ(backend().now() - before, 1000000);
}

TEST_F(MachineTest, TheKeyBufferHoldsSixteenKeysAndDropsTheRest) {
  // Twenty keys at once through the back end's own input: the first sixteen stay, in order.
  std::string script, typed = "abcdefghijklmnopqrst";
  for (char c : typed) script += std::string("key ") + c + "\n";
  useScript(script + "wait 100\nkey u\nwait 100\n");
  waitKeyOrTimeout(1000);
  EXPECT_EQ(machine.keys.size(), kKeyBufferSize);
  std::string read;
  for (std::string k = readKey(); !k.empty(); k = readKey()) read += k;
  EXPECT_EQ(read, typed.substr(0, kKeyBufferSize));
  // Read empty, it takes keys again.
  waitKeyOrTimeout(1000);
  EXPECT_EQ(readKey(), "u");
  for (int i = 0; i < 40; ++i) keyboardPush(kKeyEsc);
  EXPECT_EQ(machine.keys.size(), kKeyBufferSize);
}

TEST_F(MachineTest, TimeOfDayRunsOnTheBackEndClock) {
  useScript("clock 23:59:58\nwait 5000\n");
  EXPECT_EQ(timeOfDay(), "23:59:58");
  pauseMs(1999);
  EXPECT_EQ(timeOfDay(), "23:59:59");
  pauseMs(1);
  EXPECT_EQ(timeOfDay(), "00:00:00");
}

TEST_F(MachineTest, TonesQueueAndLastRoundedTicks) {
  EXPECT_EQ(toneLength(1), 55000);
  EXPECT_EQ(toneLength(9.1f), 500000);
  EXPECT_EQ(toneLength(3), 165000);
  playTone(300, 0);  // silences at once, logs nothing
  EXPECT_TRUE(machine.toneLog.empty());
  playTone(800, 1);
  EXPECT_EQ(backend().now(), 0);  // returns while it sounds
  playTone(0, 9.1f);              // waits for the first to finish
  EXPECT_EQ(backend().now(), 55000);
  playTone(200, 1);
  EXPECT_EQ(backend().now(), 555000);
  ASSERT_EQ(machine.toneLog.size(), 3u);
  EXPECT_EQ(machine.toneLog[1].start, 55000);
  EXPECT_EQ(machine.toneLog[1].frequency, 0);
  EXPECT_EQ(machine.toneLog[1].length, 500000);
  EXPECT_EQ(machine.toneLog[2].start, 555000);
  playTone(100, 0);  // cuts the playing tone short
  EXPECT_EQ(machine.toneLog[2].length, 0);
  expectStop([] { playTone(800, -1); }, 5);
}

TEST_F(MachineTest, MusicFollowsTempoLengthAndOctave) {
  playMusic("T120 o2 L16 CEG L8 o3 C o2 L16 G o3 L4 C");
  const int expected[6][2] = {{262, 125}, {330, 125}, {392, 125},
                              {523, 250}, {392, 125}, {523, 500}};
  ASSERT_EQ(machine.toneLog.size(), 6u);
  int64_t start = 0;
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(machine.toneLog[i].frequency, expected[i][0]) << i;
    EXPECT_EQ(machine.toneLog[i].length, expected[i][1] * 1000) << i;
    EXPECT_EQ(machine.toneLog[i].start, start) << i;
    start += expected[i][1] * 1000;
  }
  EXPECT_EQ(backend().now(), start);  // returns when the last note has finished
}

TEST_F(MachineTest, FatalStopShowsItsMessage) {
  expectStop([] { stopWithError(68); }, 68);
  EXPECT_EQ(textRow(25).substr(0, 50), U8(u8"デバイスが準備されていません(ERR=68)"));
}

TEST_F(MachineTest, ComplementLineRestoresWhenDrawnTwice) {
  fillBox(0, 0, 639, 399, 7);
  complementLine(60, 240, 510, 30, 1, -1);
  complementLine(60, 240, 510, 30, 2, -1);
  EXPECT_EQ(pixelAt(60, 240), 4);  // white with planes 0 and 1 complemented: red
  EXPECT_EQ(pixelAt(510, 30), 4);
  complementLine(60, 240, 510, 30, 1, -1);
  complementLine(60, 240, 510, 30, 2, -1);
  EXPECT_EQ(countColour(0, 0, 639, 399, 7), 640 * 400);
}

TEST_F(MachineTest, ComposeShowsTextOverGraphicsWithAttributes) {
  fillBox(0, 0, 639, 399, 4);  // red graphics
  setTextColour(1);
  locate(1, 1);
  printText("\x87", false);  // the block fills its cell in blue
  setTextColour(9);          // reverse blue: the cell is filled, the strokes show graphics
  printText("A", false);
  setTextColour(17);  // blinking blue
  printText("\x87", false);
  std::vector<uint32_t> shown(640 * 400), hidden(640 * 400);
  composeFrame(shown.data(), true);
  composeFrame(hidden.data(), false);
  EXPECT_EQ(shown[0], 0xFF0000FFu);
  // Reverse 'A': where the glyph has ink the graphics show, elsewhere the cell is blue.
  const uint8_t* a = halfWidthGlyph('A');
  ASSERT_NE(a, nullptr);
  int ink = 0;
  for (int r = 0; r < 16; ++r) {
    for (int b = 0; b < 8; ++b) {
      bool set = a[r] & (0x80 >> b);
      ink += set;
      EXPECT_EQ(shown[640 * r + 8 + b], set ? 0xFFFF0000u : 0xFF0000FFu) << r << "," << b;
    }
  }
  EXPECT_GT(ink, 10);
  EXPECT_EQ(shown[16], 0xFF0000FFu);
  EXPECT_EQ(hidden[16], 0xFFFF0000u);  // the blinking block's hidden phase
  EXPECT_TRUE(textHasBlinking());
  EXPECT_EQ(shown[640 * 20], 0xFFFF0000u);  // graphics through the palette, c * 17
}

// The frame done the plain way: each pixel through the palette, then each text cell, row by row
// and pixel by pixel.
std::vector<uint32_t> plainFrame(bool blinkShown) {
  auto argb = [](int r, int g, int b) {
    return 0xFF000000u | uint32_t(r * 17) << 16 | uint32_t(g * 17) << 8 | uint32_t(b * 17);
  };
  std::vector<uint32_t> out(kScreenWidth * kScreenHeight);
  const uint8_t* page = machine.pages[machine.displayPage];
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t* c = machine.palette[page[i]];
    out[i] = argb(c[0], c[1], c[2]);
  }
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const TextCell& cell = machine.text[row][column];
      if (cell.kind == TextCell::kBlank || ((cell.attribute & 16) && !blinkShown)) continue;
      int c = cell.attribute & 7;
      uint32_t colour = argb(c & 4 ? 15 : 0, c & 2 ? 15 : 0, c & 1 ? 15 : 0);
      for (int r = 0; r < 16; ++r) {
        uint8_t bits = 0;
        if (cell.kind == TextCell::kSingle) {
          const uint8_t* g = halfWidthGlyph(static_cast<uint8_t>(cell.code));
          bits = cell.code == 0x87 ? 0xFF : g ? g[r] : 0;
        } else {
          bool right = cell.kind == TextCell::kDoubleRight;
          const TextCell& owner = right && column > 0 ? machine.text[row][column - 1] : cell;
          const uint8_t* g = fullWidthGlyph(sjisToJis(owner.code));
          bits = g ? g[r * 2 + (right ? 1 : 0)] : 0;
        }
        for (int b = 0; b < 8; ++b) {
          bool ink = bits & (0x80 >> b);
          if (ink != ((cell.attribute & 8) != 0)) {
            out[(row * 16 + r) * kScreenWidth + column * 8 + b] = colour;
          }
        }
      }
    }
  }
  return out;
}

// A window presents only when what it shows would change: each of these is a change, and
// nothing else is.
TEST_F(MachineTest, AShownFrameDiffersWhenThePictureTheCursorOrTheBlinkWould) {
  ShownFrame shown;
  EXPECT_TRUE(shown.differs(0));  // never shown
  shown.record(true, false);
  EXPECT_FALSE(shown.differs(0));
  EXPECT_FALSE(shown.differs(700000));  // the blink phase counts only while something blinks
  EXPECT_EQ(ShownFrame::untilBlinkFlip(0), INT64_MAX);

  const struct {
    const char* what;
    void (*change)(ShownFrame&);
  } cases[] = {
      {"a pixel drawn", [](ShownFrame&) { setPixel(1, 1, 4); }},
      {"the host's redraw", [](ShownFrame& f) { f.redraw = true; }},
      {"the cursor shown", [](ShownFrame&) { mouseShow(); }},
      {"the shown cursor moved",
       [](ShownFrame& f) {
         mouseShow();
         f.record(true, true);
         pointerMovedTo(mouseDriver.x + 1, mouseDriver.y);
       }},
  };
  for (const auto& c : cases) {
    ShownFrame frame;
    frame.record(true, mouseCursorVisible());
    c.change(frame);
    EXPECT_TRUE(frame.differs(0)) << c.what;
    frame.record(true, mouseCursorVisible());
    EXPECT_FALSE(frame.differs(0)) << c.what << ", once shown";
    mouseHide();
  }

  // A hidden cursor that moves changes nothing.
  ShownFrame frame;
  frame.record(true, false);
  pointerMovedTo(mouseDriver.x + 5, mouseDriver.y + 5);
  EXPECT_FALSE(frame.differs(0));

  setTextColour(17);  // blinking
  locate(1, 1);
  printText("A", false);
  frame.record(blinkShown(0), false);
  EXPECT_FALSE(frame.differs(499999));
  EXPECT_TRUE(frame.differs(500000));
  EXPECT_EQ(ShownFrame::untilBlinkFlip(200000), 300000);
}

TEST_F(MachineTest, ComposeMatchesAPlainComposition) {
  // Random pages, palettes and text planes: single-byte characters, the block, double-byte
  // characters with and without a glyph, a right half with no left one, every attribute.
  std::mt19937 random(1123);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  for (int n = 0; n < 40; ++n) {
    int shown = pick(0, 1);
    setScreen(3, shown, shown);
    for (auto& p : machine.pages) {
      for (auto& px : p) px = static_cast<uint8_t>(pick(0, 15));
    }
    for (int i = 0; i < 16; ++i) setPaletteEntry(i, pick(0, 4095));
    for (int row = 0; row < kTextRows; ++row) {
      for (int column = 0; column < kTextColumns; ++column) {
        TextCell& cell = machine.text[row][column];
        cell = TextCell{};
        cell.attribute = static_cast<uint8_t>(pick(0, 31));
        int kind = pick(0, 9);
        if (kind < 3) continue;
        if (kind < 6 || column == kTextColumns - 1) {
          cell.kind = TextCell::kSingle;
          cell.code = static_cast<uint16_t>(pick(0, 5) ? pick(0x20, 0xFF) : 0x87);
        } else if (kind < 9) {
          int lead = pick(0, 1) ? pick(0x81, 0x9F) : pick(0xE0, 0xEF);
          cell.kind = TextCell::kDoubleLeft;
          cell.code = static_cast<uint16_t>(lead * 256 + pick(0x40, 0xFC));
          TextCell& right = machine.text[row][++column];
          right = TextCell{TextCell::kDoubleRight, cell.attribute, 0};
        } else {
          cell.kind = TextCell::kDoubleRight;
        }
      }
    }
    std::vector<uint32_t> frame(kScreenWidth * kScreenHeight);
    for (bool blink : {true, false}) {
      std::vector<uint32_t> plain = plainFrame(blink);
      composeFrame(frame.data(), blink);
      ASSERT_EQ(frame, plain) << "case " << n << (blink ? ", shown" : ", hidden");
      // Band by band over a stale frame, as the window composes what changed: each band
      // whole, nothing outside it.
      std::fill(frame.begin(), frame.end(), 0x12345678u);
      int cut = pick(1, kTextRows - 1);
      composeBands(frame.data(), blink, cut, kTextRows);
      ASSERT_EQ(frame[cut * 16 * kScreenWidth - 1], 0x12345678u) << "case " << n;
      composeBands(frame.data(), blink, 0, cut);
      ASSERT_EQ(frame, plain) << "case " << n << ", in bands cut at " << cut;
      // A canvas's byte order: red and blue trade places, nothing else moves.
      composeFrame(frame.data(), blink, PixelOrder::kRgba);
      for (uint32_t& p : plain) p = (p & 0xFF00FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
      ASSERT_EQ(frame, plain) << "case " << n << (blink ? ", shown" : ", hidden") << ", RGBA";
    }
  }
}

// The window and the page compose only the bands that changed, and the page is handed only the
// rows from the first of them to the last: step by step through what changes a screen, the frame
// so kept equals the whole frame composed anew, and outside those rows the whole frame is what
// it was before the step.
TEST_F(MachineTest, ComposingTheChangedBandsEqualsComposingTheWhole) {
  std::mt19937 random(2718);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  const char* const texts[] = {"A", "\x87", "ab", "\x92\x6e\x90\x6b", "12:34:56"};  // 地震
  const size_t n = size_t{kScreenWidth} * kScreenHeight;
  for (PixelOrder order : {PixelOrder::kArgb, PixelOrder::kRgba}) {
    setScreen(3, 0, 0);
    for (int page = 0; page < 2; ++page) {
      for (int i = 0; i < 4000; ++i)
        machine.pages[page][pick(0, int(n) - 1)] = uint8_t(pick(0, 15));
    }
    BandComposer composer;
    std::vector<uint32_t> banded(n, 0x12345678u), whole(n), before(n);
    bool blink = true;
    for (int step = 0; step < 400; ++step) {
      const int what = pick(0, 10);
      switch (what) {
        case 0:
          setPixel(pick(0, kScreenWidth - 1), pick(0, kScreenHeight - 1), pick(0, 15));
          break;
        case 1: {  // a run of rows across bands' edges, as a wave's circle or a line
          int y = pick(0, kScreenHeight - 1), h = pick(1, 40), c = pick(0, 15);
          for (int r = y; r < std::min(y + h, kScreenHeight); ++r) setPixel(pick(0, 639), r, c);
          break;
        }
        case 2:
          locate(pick(1, kTextRows), pick(1, kTextColumns - 8));
          setTextColour(pick(0, 31));  // 16 blinks, 8 reverses
          printText(texts[pick(0, 4)], false);
          break;
        case 3:
          blink = !blink;
          break;
        case 4:
          setPaletteEntry(pick(0, 15), pick(0, 4095));
          break;
        case 5:
          setColourScheme(colourScheme() == ColourScheme::kCud ? ColourScheme::kStandard
                                                               : ColourScheme::kCud);
          break;
        case 6:
          if (mouseCursorVisible()) {
            mouseHide();
          } else {
            mouseShow();
          }
          break;
        case 7:
          pointerMovedTo(pick(-5, kScreenWidth + 5), pick(-20, kScreenHeight + 5));
          break;
        case 8:
          setScreen(3, 0, pick(0, 1));
          break;
        default:  // nothing changes
          break;
      }
      const bool cursor = mouseCursorVisible();
      const bool any = composer.compose(banded.data(), blink, cursor, false, order);
      composeFrame(whole.data(), blink, order);
      if (cursor) drawPointerArrow(whole.data(), mouseDriver.x, mouseDriver.y);
      ASSERT_EQ(banded, whole) << "step " << step << ", change " << what;
      int first = 0, end = 0;
      composer.composedRows(first, end);
      EXPECT_EQ(any, first < end) << "step " << step;
      if (step > 0) {
        if (what >= 9) {
          EXPECT_FALSE(any) << "step " << step << ": nothing changed";
        }
        for (size_t i = 0; i < n; ++i) {
          const int row = int(i / kScreenWidth);
          if (row >= first && row < end) continue;
          ASSERT_EQ(whole[i], before[i]) << "step " << step << ", change " << what << ", row "
                                         << row << " outside " << first << "-" << end;
        }
      }
      before = whole;
    }
    if (mouseCursorVisible()) mouseHide();
    setColourScheme(ColourScheme::kStandard);
  }
}

TEST_F(MachineTest, RewritingTextInPlaceKeepsIt) {
  for (int pass = 0; pass < 2; ++pass) {
    locate(2, 30);
    printText("震源距離(Km):", true);
  }
  EXPECT_EQ(textRow(2).substr(29, 17), U8(u8"震源距離(Km):"));
  locate(2, 31);  // shifted by one cell: the characters it cuts are removed whole
  printText("地", false);
  EXPECT_EQ(machine.text[1][29].kind, TextCell::kBlank);
  EXPECT_EQ(machine.text[1][32].kind, TextCell::kBlank);
  EXPECT_EQ(machine.text[1][33].kind, TextCell::kDoubleLeft);
}
