/*
 * Holds the shared earthquake record and the station columns, and turns cross-section pixels into
 * kilometres.
 */
#include "simulation/quake_record.h"

#include <cmath>
#include <cstdlib>

#include "platform/numbers.h"

QuakeRecord quakeRecord;

const Station stations[6] = {{"", 0},       {"大阪", 140}, {"岐阜", 229},
                             {"松本", 320}, {"会津", 458}, {"石巻", 563}};

int16_t depthAt(int y) {
  return toInt16((y - 201) * 50 / 32.0f);
}

int16_t distanceTo(int i, int x, int y) {
  int dx = std::abs(x - stations[i].surfaceX), dy = std::abs(201 - y);
  // Rounding comes before scaling: 30 across and 40 down make 50 pixels, then 78.125 km.
  int pixels = roundHalfEven(std::sqrt(static_cast<float>(dx * dx + dy * dy)));
  return toInt16(pixels * 50 / 32.0f);
}

float farthestStationKm(const QuakeRecord& q) {
  float farthest = 0;
  // Entry 0 is the depth, so it is skipped.
  for (int i = 1; i <= 5; ++i) {
    if (farthest - q.quakeKm[i] <= 0) farthest = q.quakeKm[i];
  }
  return farthest;
}
