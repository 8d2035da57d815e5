/*
 * Swings a rubber-band line from (x0, y0) to the mouse, P at stage 0 and S at stage 1. A left
 * click fixes the end; then the confirm button accepts it or a right click takes it back. The ends
 * and finally both slopes go into travelTimeLines.
 */
#include "graph/travel_time_lines.h"

#include "graph/graph_records.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/pauses.h"
#include "ui/graphic_text.h"
#include "ui/widgets.h"

namespace {

// The P line complements planes 1, 2 and 0 (black on the white panel), the S line 1 and 0 (red).
void drawCurrentLine(int stage, int x0, int y0, int x, int y) {
  if (stage == 0) {
    for (int plane : {1, 2, 0}) invertPlaneLine(x0, y0, x, y, plane, -1);
  } else {
    for (int plane : {1, 0}) invertPlaneLine(x0, y0, x, y, plane, -1);
  }
}

// Confirms the line just placed; shown in the top margin of the graph panel.
const Button decideButton{130, 4, 180, 28, "決定", 138};

}  // namespace

void drawTravelTimeLines(int16_t x0, int16_t y0, int16_t xRight, int16_t yTop) {
  TravelTimeLines& lines = travelTimeLines;
  int16_t y, x, left, right;
  mouseHide();
  // Waits out a left button still held down, which would otherwise fix the P line at once.
  do {
    mouseRead(y, x, left, right);
  } while (left);
  int stage = 0;
  mouseMove(yTop, xRight);
  // Starting at x0 + 1 keeps the slopes' divisors from being zero.
  mouseLimit(yTop, x0 + 1, y0 - 1, xRight);
  for (;;) {
    int16_t& endX = stage == 0 ? lines.pEndX : lines.sEndX;
    int16_t& endY = stage == 0 ? lines.pEndY : lines.sEndY;
    for (;;) {
      mouseLimit(yTop, x0 + 1, y0 - 1, xRight);
      mouseRead(y, x, left, right);
      drawCurrentLine(stage, x0, y0, x, y);
      if (left) {
        endX = x;
        endY = y;
        break;
      }
      pauseMs(kRubberBandMs);
      // Inverting the same pixels again erases the line before the next position is read.
      drawCurrentLine(stage, x0, y0, x, y);
    }
    drawButton(decideButton);
    mouseMove(15, 200);
    mouseShow();
    mouseLimit(4, 130, 28, 260);
    pauseMs(kBeforeDecideMs);
    for (;;) {
      mouseRead(y, x, left, right);
      if (right) {
        mouseHide();
        // Takes the fixed line off again; stage is unchanged, so the same line is swung anew.
        drawCurrentLine(stage, x0, y0, endX, endY);
        break;
      }
      if (buttonHit(decideButton, x, y, left)) {
        acknowledgeButton(decideButton, kDecidePressedMs);
        waitKeyOrTimeout(1);
        fillBox(130, 4, 180, 28, 7);
        ++stage;
        break;
      }
    }
    if (stage == 2) {
      GraphicText(lines.sEndX, lines.sEndY + 10, "Ｓ", 4, 7);
      // Rise over run, positive upwards because rows grow downwards: from (60, 240) to (360, 90)
      // it is 150 / 300 = 0.5.
      lines.pSlope = static_cast<float>(int16_t(y0 - lines.pEndY)) / int16_t(lines.pEndX - x0);
      lines.sSlope = static_cast<float>(int16_t(y0 - lines.sEndY)) / int16_t(lines.sEndX - x0);
      return;
    }
    if (stage == 1) GraphicText(lines.pEndX, lines.pEndY + 10, "Ｐ", 0, 7);
  }
}
