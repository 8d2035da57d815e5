// The furniture the graph and the analysis screens share: the column of five buttons right of
// the graph, the notice of a section that cannot open yet, and the heading above the buttons.
#pragma once
#include <cstdint>
#include <string_view>

#include "ui/widgets.h"

// A button of the column right of the graph: columns 540-630, its caption from column 545.
constexpr Button sideButton(std::string_view caption, int16_t y1, int16_t y2) {
  return Button{540, y1, 630, y2, caption, 545};
}
// Polls with the cursor shown over the whole screen until the left button is down on one of
// the buttons (the first in order), presses it (pressButton) and returns its index. The section
// acts, then draws the button raised again.
int waitForSideButton(const Button (&buttons)[5]);

// The notice of a section that cannot open yet: it waits for a key, then wipes the screen.
void showNotice(std::string_view text);

// The origin time as stored and the depth in km, above the side buttons.
void drawQuakeHeading(std::string_view originTime, int16_t depthKm);
