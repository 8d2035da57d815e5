// The mouse: a small driver with the standard functions 0, 1, 2, 3, 4, 7 and 8, and the layer
// the program calls. Positions go vertical first, as the program has always passed them.
#pragma once
#include <cstdint>

// MouseLayer
bool mousePresent();
void mouseReset();
void mouseShow();
void mouseHide();
void mouseRead(int16_t& y, int16_t& x, int16_t& left, int16_t& right);
void mouseMove(int y, int x);
void mouseLimit(int top, int left, int bottom, int right);
void mouseDriverCall(int16_t& function, int16_t& buttons, int16_t& horizontal, int16_t& vertical);

// The driver's own state, as the back end shows it and the layer keeps it.
struct MouseDriver {
  int x = 320, y = 200;
  int minX = 0, maxX = 639, minY = 0, maxY = 399;
  int showCounter = -1;  // the cursor is drawn while this is 0
  bool left = false, right = false;
  // A press since the last read: reads as down at least once even if already released.
  bool leftLatched = false, rightLatched = false;
  bool layerPresent = false;  // the layer's `present`
  bool layerShown = false;    // the layer's shown flag
  int driverCalls = 0;        // how often the layer reached the driver (tests watch this)
  bool pointerKeys = false;   // pointer_keys.h
  int spaceButton = -1;       // the button Space holds down there, or -1
};
extern MouseDriver mouseDriver;

bool mouseCursorVisible();
void resetMouse();

// Input from the back end: the desktop pointer in screen pixels, and the buttons (0 left, 1 right).
void pointerMovedTo(int x, int y);
void buttonChanged(int button, bool down);
// The pointer moved on by (dx, dy) from where the driver has it, within its range, and the
// desktop pointer with it (pointer_keys.h).
void movePointerBy(int dx, int dy);
