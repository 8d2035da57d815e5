#pragma once
// The analysis: reading the P-S time and the wave speeds off the finished graph.
void runAnalysisSection();
