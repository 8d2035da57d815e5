#pragma once
#include <cstdint>

// The P and S lines, swung from the origin point with a rubber band and confirmed one by one.
void drawTravelTimeLines(int16_t x0, int16_t y0, int16_t xRight, int16_t yTop);
