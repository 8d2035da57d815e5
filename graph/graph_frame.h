// The distance-time graph: its frame, its two scales and the mapping from clock times and
// distances to pixels.
#pragma once
#include <string>
#include <string_view>

#include "simulation/quake_record.h"

// The graph's two scales, chosen from the quake record wherever the graph is drawn or read
// (never stored): the 600-km one, 180 s and 600 km across the plot area, and the 900-km one,
// 300 s and 900 km. Column 60 is the axis start, row 240 is 0 km. Each mapping keeps the
// factors it has always been computed with, so no pixel and no reading moves.

// True for the 900-km scale, false for the 600-km one. The 900-km scale is taken when the
// farthest station lies beyond 600 km, and also when a recorded arrival would lie past the
// right end of the 600-km time axis (180 s after its start), where no click could place it.
// Without a record, the program's own.
bool wideGraphScale(const QuakeRecord& q);
bool wideGraphScale();
// The clock time at the left end of the time axis for an origin hh:mm:ss: the origin rounded
// down to the half minute, in seconds since midnight.
float axisStartFor(std::string_view origin);
// The column right of which no arrival point lies on the current scale and axis: the axis end,
// 510, or a few columns into the panel's margin for an arrival past the 900-km axis's end.
int rightmostPointColumn();
// Pixels per second of the time axis: 2.5, or 1.5 on the 900-km scale.
float timeScale(bool wide);
float timeScale();

float clockToSeconds(float h, float m, float s);
// A clock text hh:mm:ss in seconds since midnight.
float clockTextSeconds(std::string_view clock);
// An arrival's clock text in seconds, counted on the next day when it reads earlier than the
// origin (an earthquake just before midnight).
float arrivalSeconds(std::string_view clock);
float arrivalSeconds(std::string_view clock, std::string_view origin);

// A clock time in seconds since midnight to its column, from the axis start, and a distance in
// km to its row (70 rows per 200 km, or 23.33 per 100 km). Without the scale they take the
// current one, and the axis start of the last frame drawn.
float timeToX(float seconds, float axisStartSeconds, bool wide);
float timeToX(float seconds);
float distanceToY(int km, bool wide);
float distanceToY(int km);
// The inverse, as the reading tools take it: the km at row y, twice (240 - y) x 100 / 70, or
// twice (240 - y) x 30 / 13.998 on the 900-km scale ...
float distanceAtRow(int y, bool wide);
// ... and the seconds that `columns` pixels of the time axis stand for at k pixels a second
// (30 s per 75 columns, or per 45).
float secondsAcross(float columns, float k);

// hh:mm advanced by `step` minutes; the hour runs past 23 without wrapping.
std::string nextLabelTime(std::string_view hhmm, int step);

void drawGraphFrame();
