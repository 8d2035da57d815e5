// The graph's shared records: its time origin, the arrival points and the two drawn lines.
#pragma once
#include <cstdint>

struct GraphAxes {
  float originSeconds = 0;     // origin time, seconds since midnight
  float axisStartSeconds = 0;  // clock time at column 60
};
extern GraphAxes graphAxes;

struct ArrivalPoints {
  float arrivalSeconds[11] = {};  // [1..5] P, [6..10] S, seconds since midnight
  float expectedX[11] = {};
  float expectedY[11] = {};
};
extern ArrivalPoints arrivalPoints;

struct TravelTimeLines {
  int16_t pEndX = 0, pEndY = 0, sEndX = 0, sEndY = 0;
  float pSlope = 0, sSlope = 0;
};
extern TravelTimeLines travelTimeLines;

// 1 once both travel-time lines have been drawn.
extern float graphDone;
