#pragma once
// Placing the stations' arrival points on the graph, one checked click a turn.
enum class Wave { P, S };

void computeExpectedPoints(Wave wave);
void plotArrivalPoint(Wave wave);
void playSuccessJingle();
