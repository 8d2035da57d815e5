// What the screen shows: the displayed page through the palette, the text plane over it.
#pragma once
#include <cstdint>

// Writes 640x400 pixels as 0xAARRGGBB, each 4-bit component c as c * 17.
void composeFrame(uint32_t* out, bool blinkShown);
// The driver's arrow cursor with its hot spot, its tip, at (x, y).
void drawPointerArrow(uint32_t* out, int x, int y);
// True when some text cell blinks (the window must then redraw at the blink rate).
bool textHasBlinking();
