#pragma once
// The simulation: choosing the hypocentre and watching the waves reach the stations.
void runSimulationSection();
