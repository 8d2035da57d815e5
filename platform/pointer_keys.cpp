#include "platform/pointer_keys.h"

#include "platform/keys.h"
#include "platform/machine.h"
#include "platform/mouse.h"

namespace {

// The button Space holds down (0 left, 1 right), or -1.
int& spaceButton() {
  return mouseDriver.spaceButton;
}

bool arrow(const std::string& code, int& dx, int& dy) {
  dx = dy = 0;
  if (code == kKeyUp) {
    dy = -1;
  } else if (code == kKeyDown) {
    dy = 1;
  } else if (code == kKeyLeft) {
    dx = -1;
  } else if (code == kKeyRight) {
    dx = 1;
  } else {
    return false;
  }
  return true;
}

}  // namespace

void setPointerKeys(bool on) {
  if (!on && spaceButton() >= 0) {
    buttonChanged(spaceButton(), false);
    spaceButton() = -1;
  }
  mouseDriver.pointerKeys = on;
}

bool pointerKeysOn() {
  return mouseDriver.pointerKeys;
}

void keyPressed(const std::string& code, bool shift, bool repeat) {
  int dx, dy;
  bool isArrow = arrow(code, dx, dy);
  if (!pointerKeysOn() || (!isArrow && code != " ")) {
    keyboardPush(code);
    return;
  }
  // A notice that waits for a key: any key answers it, and nothing is pointed at meanwhile. A
  // held key's repeats are no answer (Space still held from the click that opened the notice).
  if (machine.waitingForKey) {
    if (!repeat) keyboardPush(code);
    return;
  }
  if (isArrow) {
    int step = shift ? kPointerShiftStep : kPointerStep;
    movePointerBy(dx * step, dy * step);
    return;
  }
  if (repeat || spaceButton() >= 0) return;  // the button is down already
  spaceButton() = shift ? 1 : 0;
  buttonChanged(spaceButton(), true);
}

void keyReleased(const std::string& code) {
  if (code != " " || spaceButton() < 0) return;
  buttonChanged(spaceButton(), false);
  spaceButton() = -1;
}
