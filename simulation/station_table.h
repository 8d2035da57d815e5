#pragma once
#include <cstdint>

// The last simulation's distances and arrival times as a ruled table, relative to (x, y).
void drawStationTable(int16_t x, int16_t y);
