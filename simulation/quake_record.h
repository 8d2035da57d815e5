// The last simulated earthquake, and the five observation stations.
#pragma once
#include <cstdint>
#include <string>

struct QuakeRecord {
  float simulationDone = 0;    // 1 once the section was left through its finish step
  float farthestKm = 0;        // the largest station distance, set by the finish step
  std::string quakeTimes[11];  // [0] origin, [1..5] P and [6..10] S arrivals, "hh:mm:ss"
  int16_t quakeKm[6] = {};     // [0] depth, [1..5] hypocentral distances
};
extern QuakeRecord quakeRecord;

// Depth in km of a pixel row of the cross-section (32 pixels = 50 km, surface at row 201).
int16_t depthAt(int y);
// Hypocentral distance in km from (x, y) to station i, through whole pixels.
int16_t distanceTo(int i, int x, int y);
// The largest station distance, as the finish step sets `farthestKm`.
float farthestStationKm(const QuakeRecord& q);

struct Station {
  const char* name;
  int16_t surfaceX;  // column on the cross-section's surface row
};
// Indexed 1-5 from west to east; entry 0 is unused.
extern const Station stations[6];
