/*
 * Keeps the pointer's position, range, buttons and show counter in one shared record, which
 * back-end input writes and the program reads through a single call with four in-and-out
 * registers. The layer functions first make sure a mouse is present, then pack their arguments
 * into those registers and unpack the answers. The first successful presence check also runs the
 * driver's reset, so the cursor starts hidden and the range is the whole screen.
 */
#include "platform/mouse.h"

#include <algorithm>

#include "platform/backend.h"
#include "platform/machine.h"

MouseDriver mouseDriver;

namespace {

MouseDriver& d = mouseDriver;

void clampToRange() {
  d.x = std::clamp(d.x, d.minX, d.maxX);
  d.y = std::clamp(d.y, d.minY, d.maxY);
}

void checkPresence() {
  if (!mousePresent()) stopWithError(68);
}

}  // namespace

void resetMouse() {
  mouseDriver = MouseDriver{};
}

bool mouseCursorVisible() {
  return d.showCounter == 0;
}

void pointerMovedTo(int x, int y) {
  d.x = x;
  d.y = y;
  clampToRange();
}

void movePointerBy(int dx, int dy) {
  d.x += dx;
  d.y += dy;
  clampToRange();
  backend().warpPointer(d.x, d.y);
}

void buttonChanged(int button, bool down) {
  bool& state = button == 0 ? d.left : d.right;
  bool& latch = button == 0 ? d.leftLatched : d.rightLatched;
  // Latches only on the change from up to down, so a press and release between two reads still
  // reads as down once.
  if (down && !state) latch = true;
  state = down;
}

// The driver: function number in, results back in the same four registers.
void mouseDriverCall(int16_t& function, int16_t& buttons, int16_t& horizontal, int16_t& vertical) {
  ++d.driverCalls;
  Backend& b = backend();
  switch (function) {
    case 0:  // reset: installed?, number of buttons; cursor hidden, range the whole screen
      if (!b.hasMouse()) {
        function = 0;
        return;
      }
      d.showCounter = -1;
      d.minX = 0, d.maxX = kScreenWidth - 1, d.minY = 0, d.maxY = kScreenHeight - 1;
      b.confinePointer(d.minX, d.minY, d.maxX, d.maxY);
      function = -1;
      buttons = 2;
      break;
    case 1:  // show
      // Stops at 0, while hides keep counting down: after two hides from 0 the counter is -2 and
      // takes two shows to return.
      if (d.showCounter < 0) ++d.showCounter;
      b.drawn();
      break;
    case 2:  // hide
      --d.showCounter;
      b.drawn();
      break;
    case 3: {  // read position and buttons
      b.inputPoll();
      buttons = static_cast<int16_t>((d.left || d.leftLatched ? 1 : 0) |
                                     (d.right || d.rightLatched ? 2 : 0));
      // A button still held goes on reading as down through its own flag.
      d.leftLatched = d.rightLatched = false;
      horizontal = static_cast<int16_t>(d.x);
      vertical = static_cast<int16_t>(d.y);
      break;
    }
    case 4:  // set position
      d.x = horizontal;
      d.y = vertical;
      clampToRange();
      b.warpPointer(d.x, d.y);
      break;
    case 7:    // horizontal range
    case 8: {  // vertical range
      // The limits may come in either order; std::clamp needs the lower one first.
      int lo = std::min(horizontal, vertical), hi = std::max(horizontal, vertical);
      if (function == 7) {
        d.minX = lo, d.maxX = hi;
      } else {
        d.minY = lo, d.maxY = hi;
      }
      int oldX = d.x, oldY = d.y;
      clampToRange();
      b.confinePointer(d.minX, d.minY, d.maxX, d.maxY);
      // Warps only when the new range pushed the pointer, as from x 320 to 200 under a range of 0
      // to 200.
      if (oldX != d.x || oldY != d.y) b.warpPointer(d.x, d.y);
      break;
    }
    default:
      break;
  }
}

bool mousePresent() {
  if (d.layerPresent) return true;
  // Only success is remembered, so without a mouse each call asks the driver again.
  int16_t function = 0, buttons = 0, h = 0, v = 0;
  mouseDriverCall(function, buttons, h, v);
  if (function == -1) d.layerPresent = true;
  return d.layerPresent;
}

void mouseReset() {
  checkPresence();
  int16_t function = 0, buttons = 0, h = 0, v = 0;
  mouseDriverCall(function, buttons, h, v);
}

void mouseShow() {
  checkPresence();
  if (d.layerShown) return;
  int16_t function = 1, buttons = 0, h = 0, v = 0;
  mouseDriverCall(function, buttons, h, v);
  d.layerShown = true;
}

void mouseHide() {
  checkPresence();
  if (!d.layerShown) return;
  int16_t function = 2, buttons = 0, h = 0, v = 0;
  mouseDriverCall(function, buttons, h, v);
  d.layerShown = false;
}

void mouseRead(int16_t& y, int16_t& x, int16_t& left, int16_t& right) {
  checkPresence();
  int16_t function = 3, buttons = 0, h = 0, v = 0;
  mouseDriverCall(function, buttons, h, v);
  y = v;
  x = h;
  // The two button bits become -1 for down and 0 for up.
  left = buttons & 1 ? -1 : 0;
  right = buttons & 2 ? -1 : 0;
}

void mouseMove(int y, int x) {
  checkPresence();
  int16_t function = 4, buttons = 0, h = static_cast<int16_t>(x), v = static_cast<int16_t>(y);
  mouseDriverCall(function, buttons, h, v);
}

void mouseLimit(int top, int left, int bottom, int right) {
  checkPresence();
  int16_t function = 7, buttons = 0, h = static_cast<int16_t>(left),
          v = static_cast<int16_t>(right);
  mouseDriverCall(function, buttons, h, v);
  // The horizontal limits are already in force here, so the pointer may be warped once for each
  // axis.
  function = 8, h = static_cast<int16_t>(top), v = static_cast<int16_t>(bottom);
  mouseDriverCall(function, buttons, h, v);
}
