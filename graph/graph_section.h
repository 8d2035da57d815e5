#pragma once
// The travel-time graph: plotting the arrival points and drawing the P and S lines.
void runGraphSection();
