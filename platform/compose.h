// What the screen shows: the displayed page through the palette, the text plane over it.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/machine.h"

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

// Composes a frame again only where it can differ from what it was last composed from: the
// bands of 16 rows (a text row each) whose pixels or text changed, those holding blinking text
// when the blink phase flipped, and those the arrow leaves or enters; every band the first time
// and after a change of the palette, the colour scheme or the pixel order. The window and the
// page both compose this way, and hand over only what was composed.
class BandComposer {
 public:
  // Brings `frame` (640x400, kept by the caller between calls) up to date, with the driver's
  // arrow over it when `cursor`. With `all`, every band (the frame's holder lost it). True when
  // any band was composed.
  bool compose(uint32_t* frame, bool blinkShown, bool cursor, bool all, PixelOrder order);
  // Whether band `band` (rows 16 band to 16 band + 15) was composed by the last compose().
  bool composed(int band) const { return dirty_[band]; }
  // The pixel rows [first, end) from the first band the last compose() composed to the last;
  // empty (first == end) when none was.
  void composedRows(int& first, int& end) const;

 private:
  std::vector<uint8_t> page_ = std::vector<uint8_t>(size_t{kScreenWidth} * kScreenHeight);
  TextCell text_[kTextRows][kTextColumns] = {};
  uint8_t palette_[16][3] = {};
  ColourScheme scheme_ = ColourScheme::kStandard;
  PixelOrder order_ = PixelOrder::kArgb;
  bool blink_ = true, cursor_ = false;
  int x_ = -1, y_ = -1;
  bool once_ = false;
  bool dirty_[kTextRows] = {};
};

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
