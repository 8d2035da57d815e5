/*
 * Scales random frames into windows of many sizes and checks each resulting pixel against a source
 * index worked out separately here. Each test takes its geometry from Placement::inWindow, passes
 * it to scaleRows, and reads the window back, where surviving background marks pixels that were
 * not written. The pointer mappings of the same Placement are then held to the picture's geometry.
 */
#include "platform/scaled_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/machine.h"

namespace {

// A window of w x h pixels filled with `background`, rows `pitch` bytes apart (a little wider
// than the window, as a surface's may be).
struct Window {
  int w, h, pitchPixels;
  std::vector<uint32_t> pixels;
  // Rows are three pixels longer than the window, so 640 wide means 643 per row, and code that
  // steps by width instead of pitch shears the picture and fails.
  Window(int width, int height)
      : w(width), h(height), pitchPixels(width + 3), pixels(size_t(pitchPixels) * height, 0xDEAD) {}
  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(pixels.data()); }
  uint32_t at(int x, int y) const { return pixels[size_t(y) * pitchPixels + x]; }
};

std::vector<uint32_t> randomFrame(unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint32_t> frame(kScreenWidth * kScreenHeight);
  for (uint32_t& p : frame) p = random();
  return frame;
}

TEST(ScaledFrame, EachPixelASquareAtEveryWholeScale) {
  // Window sizes of each whole scale, exact and with borders of odd and even widths.
  const int sizes[][2] = {{640, 400},  {641, 401},   {1000, 700},  {1280, 800},
                          {1283, 999}, {1920, 1200}, {2560, 1600}, {2600, 1700}};
  const std::vector<uint32_t> frame = randomFrame(7);
  for (auto [ww, wh] : sizes) {
    SCOPED_TRACE(std::to_string(ww) + "x" + std::to_string(wh));
    Window win(ww, wh);
    const Placement p = Placement::inWindow(ww, wh);
    // The tighter direction decides: 1283 x 999 gives min(2, 2) = 2, leaving 3 spare columns, 1 on
    // the left and 2 on the right.
    int scale = std::min(ww / 640, wh / 400);
    ASSERT_EQ(p.scale, scale);
    ASSERT_EQ(p.w, 640 * scale);
    ASSERT_EQ(p.x, (ww - 640 * scale) / 2);
    ASSERT_EQ(p.y, (wh - 400 * scale) / 2);
    scaleRows(frame.data(), 0, kScreenHeight, p, win.bytes(), win.pitchPixels * 4);
    int wrong = 0;
    for (int y = 0; y < wh; ++y) {
      for (int x = 0; x < ww; ++x) {
        bool inside = x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h;
        // The division must come before the multiplication, so that it truncates to a whole source
        // row. At scale 2, window rows 0 and 1 of the picture both read frame row 0.
        uint32_t want =
            inside ? frame[(y - p.y) / scale * kScreenWidth + (x - p.x) / scale] : 0xDEAD;
        wrong += win.at(x, y) != want;
      }
    }
    EXPECT_EQ(wrong, 0);
    // The pointer's mapping agrees with the picture, in the borders too.
    for (auto [sx, sy] : {std::pair{0, 0}, {639, 399}, {317, 201}}) {
      int wx, wy, bx, by;
      p.toWindow(sx, sy, wx, wy);
      EXPECT_EQ(wx, p.x + sx * scale);
      EXPECT_EQ(wy, p.y + sy * scale);
      // The far corner of the pixel's square must still map back to that pixel, which rules out
      // rounding up.
      p.toScreen(wx + scale - 1, wy + scale - 1, bx, by);
      EXPECT_EQ(bx, sx);
      EXPECT_EQ(by, sy);
    }
    int lx, ly;
    // Just outside the picture must come out negative; plain integer division would turn -1 / 2
    // into 0, a point on the screen.
    p.toScreen(p.x - 1, p.y - 1, lx, ly);
    EXPECT_LT(lx, 0);
    EXPECT_LT(ly, 0);
  }
}

TEST(ScaledFrame, OnlyTheRowsAskedForAreWritten) {
  const std::vector<uint32_t> frame = randomFrame(8);
  for (int ww : {640, 1280, 1920}) {
    SCOPED_TRACE(ww);
    Window win(ww, ww * 400 / 640);
    const Placement p = Placement::inWindow(win.w, win.h);
    scaleRows(frame.data(), 100, 103, p, win.bytes(), win.pitchPixels * 4);
    for (int y = 0; y < win.h; ++y) {
      // The end row is exclusive: at scale 2, rows 100 to 102 fill window rows 200 to 205. These
      // windows fit exactly, so no border offset is needed.
      bool written = y >= 100 * p.scale && y < 103 * p.scale;
      EXPECT_EQ(win.at(5, y) != 0xDEAD, written) << y;
    }
  }
}

TEST(ScaledFrame, ASmallWindowShowsTheNearestPixels) {
  const std::vector<uint32_t> frame = randomFrame(9);
  Window win(400, 300);  // 0.625 of the screen across: 400 x 250, centred
  const Placement p = Placement::inWindow(win.w, win.h);
  EXPECT_EQ(p.scale, 0);
  EXPECT_EQ(p.w, 400);
  EXPECT_EQ(p.h, 250);
  EXPECT_EQ(p.y, 25);
  scaleRows(frame.data(), 0, kScreenHeight, p, win.bytes(), win.pitchPixels * 4);
  int wrong = 0;
  for (int y = 0; y < p.h; ++y) {
    for (int x = 0; x < p.w; ++x) {
      // Truncating ratios pick the source pixel: picture row 2 reads frame row 3 (800 / 250), so
      // frame row 2 is skipped.
      wrong += win.at(x, y + p.y) != frame[(y * 400 / 250) * kScreenWidth + x * 640 / 400];
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(win.at(0, 24), 0xDEADu);
  int sx, sy;
  p.toScreen(399, 25 + 249, sx, sy);
  EXPECT_EQ(sx, 399 * 640 / 400);
  EXPECT_EQ(sy, 249 * 400 / 250);
}

}  // namespace
