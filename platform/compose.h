// What the screen shows: the displayed page through the palette, the text plane over it.
#pragma once
#include <cstdint>

// How a frame's pixels are laid out: 0xAARRGGBB words (a window's texture), or red, green, blue
// and alpha bytes in memory (a canvas's image data).
enum class PixelOrder { kArgb, kRgba };

// The colours the screen is shown in. kCud is the colour-vision-safe set: the standard colours
// that carry the lesson's meaning (the P and S waves, the ground, the sky, the blue behind red
// text) shown as colours that eyes with any common colour-vision deficiency tell apart. Only
// what reaches the display changes; the palette, the pages and all the program reads stay.
enum class ColourScheme { kStandard, kCud };
void setColourScheme(ColourScheme scheme);
ColourScheme colourScheme();

// Writes 640x400 pixels, each 4-bit component c as c * 17.
void composeFrame(uint32_t* out, bool blinkShown, PixelOrder order = PixelOrder::kArgb);
// The same for the bands of text rows [first, end) alone (pixel rows 16 * first to 16 * end).
void composeBands(uint32_t* out, bool blinkShown, int first, int end,
                  PixelOrder order = PixelOrder::kArgb);
// The driver's arrow cursor with its hot spot, its tip, at (x, y).
void drawPointerArrow(uint32_t* out, int x, int y);
// True when some text cell blinks (the window must then redraw at the blink rate).
bool textHasBlinking();

// Blinking text shows for the first half of every second of the back end's clock.
inline bool blinkShown(int64_t t) {
  return (t / 500000) % 2 == 0;
}

// What a window last put on the screen, so that it presents only when the picture would differ.
struct ShownFrame {
  bool once = false;
  bool redraw = true;  // the host asks for the picture again (exposed, resized)
  bool blink = true;
  bool cursor = false;
  int x = -1, y = -1;

  // The pages, the palette, the text plane or the blink phase at `t` differ from what was shown.
  bool pictureDiffers(bool blinkNow) const;
  // ... or the cursor does.
  bool differs(int64_t t) const;
  // The current picture was shown with the blink phase `blinkNow` and the cursor, or without it.
  void record(bool blinkNow, bool cursorShown);
  // Microseconds from `t` until the blink phase next flips, or INT64_MAX when nothing blinks.
  static int64_t untilBlinkFlip(int64_t t);
};
