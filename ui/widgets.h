// The widgets every screen is built from.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/pauses.h"

void drawPanel(float x1, float y1, float x2, float y2, float bevel, float topColour,
               float bottomColour, float leftColour, float rightColour, float lineColour,
               float faceColour);
void drawButton(float x1, float y1, float x2, float y2, std::string_view caption, int16_t captionX);
void drawButtonPressed(float x1, float y1, float x2, float y2, std::string_view caption,
                       int16_t captionX);

// A command button as a screen lays it out: its rectangle, its caption and the caption's column.
struct Button {
  int16_t x1, y1, x2, y2;
  std::string_view caption;
  int16_t captionX;
};
void drawButton(const Button& button);
void drawButtonPressed(const Button& button);
// True when a mouse reading has the left button down with the pointer inside, edges included.
bool buttonHit(const Button& button, int x, int y, int left);
// The acknowledgement of a click, the same on every screen: the cursor hidden, the button drawn
// pressed and held for `pressedMs`. The side buttons then act and spring back afterwards ...
void pressButton(const Button& button, int pressedMs = kButtonPressMs);
// ... the others spring back at once (drawn raised again) and act after.
void acknowledgeButton(const Button& button, int pressedMs = kButtonPressMs);
void wipeScreen(int colour);
void drawTitleLettering(std::string_view text, int16_t scaleX, int16_t scaleY, int16_t x, int16_t y,
                        int16_t colour, int16_t gap, int16_t maskColour, int16_t eraseColour);
