// Text drawn into the graphics at pixel positions, and the complement-mode line.
#pragma once
#include <string_view>

void GraphicText(int x, int y, std::string_view text, int foreground, int background);
void invertPlaneLine(int x1, int y1, int x2, int y2, int plane, int pattern);
