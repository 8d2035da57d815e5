/*
 * Draws bevelled panels and buttons, tests and acknowledges clicks, wipes the screen and enlarges
 * title text. Both button states go through drawPanel and then a shared frame and caption step,
 * differing only in colours. The title routine uses the screen itself as its buffer, drawing each
 * glyph in a corner and reading its pixels back.
 */
#include "ui/widgets.h"

#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/pauses.h"
#include "platform/sjis.h"
#include "ui/graphic_text.h"

// Two nested boxes and four corner diagonals close off four bevel sides and a face, which are then
// flood-filled up to the line colour. The outlines must therefore be complete before the first
// fill, and each seed must fall inside its region: with x1 = 540 and bevel 5 the left one is at
// 542.5.
void drawPanel(float x1, float y1, float x2, float y2, float bevel, float topColour,
               float bottomColour, float leftColour, float rightColour, float lineColour,
               float faceColour) {
  float b = bevel;
  int line = roundHalfEven(lineColour);
  drawBox(x1, y1, x2, y2, line);
  drawBox(x1 + b, y1 + b, x2 - b, y2 - b, line);
  drawLine(x1, y1, x1 + b, y1 + b, line);
  drawLine(x2, y2, x2 - b, y2 - b, line);
  drawLine(x1, y2, x1 + b, y2 - b, line);
  drawLine(x2, y1, x2 - b, y1 + b, line);
  float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
  floodFill(cx, y1 + b / 2, roundHalfEven(topColour), line);
  floodFill(cx, y2 - b / 2, roundHalfEven(bottomColour), line);
  floodFill(x1 + b / 2, cy, roundHalfEven(leftColour), line);
  floodFill(x2 - b / 2, cy, roundHalfEven(rightColour), line);
  floodFill(cx, cy, roundHalfEven(faceColour), line);
}

namespace {

void buttonFrameAndCaption(float x1, float y1, float x2, float y2, std::string_view caption,
                           int16_t captionX) {
  drawBox(x1, y2 + 1, x2 + 1, y2 + 1, 7);
  drawBox(x2 + 1, y1, x2 + 1, y2 + 1, 7);
  // Centres a caption 16 pixels high: for y1 = 100 and y2 = 130 it starts at 107.
  GraphicText(captionX, roundHalfEven((y2 - y1) / 2 + y1 - 8), caption, 0, 63);
}

}  // namespace

void drawButton(float x1, float y1, float x2, float y2, std::string_view caption,
                int16_t captionX) {
  drawPanel(x1, y1, x2, y2, 5, 7, 8, 7, 8, 63, 63);
  buttonFrameAndCaption(x1, y1, x2, y2, caption, captionX);
}

void drawButtonPressed(float x1, float y1, float x2, float y2, std::string_view caption,
                       int16_t captionX) {
  // The light and dark bevel colours are swapped against drawButton, so the button looks sunken.
  drawPanel(x1, y1, x2, y2, 5, 8, 7, 8, 7, 63, 8);
  buttonFrameAndCaption(x1, y1, x2, y2, caption, captionX);
}

void drawButton(const Button& b) {
  drawButton(b.x1, b.y1, b.x2, b.y2, b.caption, b.captionX);
}

void drawButtonPressed(const Button& b) {
  drawButtonPressed(b.x1, b.y1, b.x2, b.y2, b.caption, b.captionX);
}

bool buttonHit(const Button& b, int x, int y, int left) {
  return left && x >= b.x1 && x <= b.x2 && y >= b.y1 && y <= b.y2;
}

void pressButton(const Button& b, int pressedMs) {
  mouseHide();
  drawButtonPressed(b);
  pauseMs(pressedMs);
}

void acknowledgeButton(const Button& b, int pressedMs) {
  pressButton(b, pressedMs);
  drawButton(b);
}

void wipeScreen(int colour) {
  clearText();
  for (int step = 0; step <= 20; ++step) {
    // Twenty bands of 20 rows grow downwards together, so the screen closes like a blind; at step
    // 19 band 0 covers rows 0 to 19.
    for (int band = 0; band <= 19; ++band) fillBox(0, 20 * band, 639, 20 * band + step, colour);
    pauseMs(kWipeStepMs);
  }
}

void drawTitleLettering(std::string_view text, int16_t scaleX, int16_t scaleY, int16_t x, int16_t y,
                        int16_t colour, int16_t gap, int16_t maskColour, int16_t eraseColour) {
  // Byte and character counts differ as soon as one character takes two bytes, and then every cell
  // is 16 wide.
  int w = text.size() != sjisCount(text) ? 16 : 8;
  // Hide the scratch area, where each glyph is drawn to be read back, under masking blocks.
  setTextColour(maskColour);
  locate(23, 1);
  printText("\x87", false);
  printText("\x87", false);
  printText("\x87", true);
  int n = static_cast<int>(sjisCount(text));
  for (int i = 1; i <= n; ++i) {
    GraphicText(0, 352, sjisChar(text, i), 7, 0);
    for (int px = 0; px <= w - 1; ++px) {
      for (int py = 352; py <= 367; ++py) {
        if (getPixel(px, py) == 7) {
          // Each lit pixel becomes a block whose far edge is the next one's near edge: at scale 3,
          // pixel 0 spans x to x + 3 and pixel 1 starts at x + 3.
          fillBox(x + scaleX * px, y + (py - 352) * scaleY, x + scaleX * px + scaleX,
                  y + (py - 352) * scaleY + scaleY, colour);
        }
      }
      pauseMs(kTitleColumnMs);
    }
    x = static_cast<int16_t>(x + w * scaleX + gap);
  }
  // Clears the last glyph from the scratch cell before the text over it is changed.
  fillBox(0, 352, 15, 367, eraseColour);
  locate(23, 1);
  printText(" ", false);
}
