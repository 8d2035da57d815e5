// The 640x400 picture in a window of any size: the largest whole scale that fits, centred, each
// pixel a square of pixels, made by repeating pixels and copying rows. A window smaller than
// the screen shows it shrunk, each window pixel the nearest screen pixel.
#pragma once
#include <cstdint>

struct Placement {
  int x = 0, y = 0;  // the picture's top left corner in the window
  int w = 0, h = 0;  // its size in window pixels
  int scale = 1;     // 0 when shrunk

  static Placement inWindow(int windowWidth, int windowHeight);
  // The window pixel at the top left of screen pixel (sx, sy), and the screen pixel under
  // window pixel (wx, wy), which may lie outside the screen in the borders.
  void toWindow(int sx, int sy, int& wx, int& wy) const;
  void toScreen(int wx, int wy, int& sx, int& sy) const;
};

// Writes rows [y0, y1) of a 640x400 frame of 32-bit pixels into the picture's place in `out`,
// whose rows are `pitch` bytes apart and whose (0, 0) is the window's top left corner.
void scaleRows(const uint32_t* frame, int y0, int y1, const Placement& p, uint8_t* out, int pitch);
