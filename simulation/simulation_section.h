#pragma once
// The simulation: choosing the hypocentre and watching the waves reach the stations.
void runSimulationSection();

#include <cstdint>

// True from the result panel after a run until the next hypocentre's click or the finish step:
// the run's arrivals are on screen (after "やり直し" too, until the click), though the section
// has not yet been left through its finish step.
extern bool simulationResultsShown;

// Exported only for the wave-step benchmark (bench/wave_step_bench.cpp); nothing else outside
// the section calls them.
// One step's drawing: the two fronts of step t (P radius 1.72 t + 1, S radius t + 1 pixels) ...
void drawFronts(int16_t x, int16_t y, float t, int colourP, int colourS);
// ... and the hypocentre's mark, the front labels and the repair of the cross-section.
void markAndRepair(int16_t x, int16_t y, float t);
