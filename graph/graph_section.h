#pragma once
// The travel-time graph: plotting the arrival points and drawing the P and S lines.
void runGraphSection();

#include <cstdint>
#include <string_view>

// The notice of a section that cannot open yet: it waits for a key, then wipes the screen.
void showNotice(std::string_view text);

// A button of the column right of the graph (columns 540-630, caption from column 545).
struct SideButton {
  const char* caption;
  int16_t y1, y2;
};
void drawSideButton(const SideButton& button);
// Polls with the cursor shown over the whole screen until the left button is down on one of
// the five buttons (the first in order); acknowledges it (cursor hidden, drawn pressed, a
// pause) and returns its index.
int waitForSideButton(const SideButton (&buttons)[5]);

// The origin time and the depth, above the side buttons.
void drawQuakeHeading();
