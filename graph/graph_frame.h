// The distance-time graph: its frame, its two scales and the mapping from clock times and
// distances to pixels.
#pragma once
#include <string>
#include <string_view>

// True for the 900-km scale (the farthest station beyond 600 km), false for the 600-km one.
bool wideGraphScale();
// Pixels per second of the time axis on the current scale: 2.5 or 1.5.
float timeScale();

float clockToSeconds(float h, float m, float s);
// A clock text hh:mm:ss in seconds since midnight.
float clockTextSeconds(std::string_view clock);
// An arrival's clock text in seconds, counted on the next day when it reads earlier than the
// origin (an earthquake just before midnight).
float arrivalSeconds(std::string_view clock);

float timeToX(float seconds);
float distanceToY(int km);

// hh:mm advanced by `step` minutes; the hour runs past 23 without wrapping.
std::string nextLabelTime(std::string_view hhmm, int step);

void drawGraphFrame();
