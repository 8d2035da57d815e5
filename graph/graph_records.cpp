/*
 * Holds the single instances of the graph's shared records, initially zero.
 */
#include "graph/graph_records.h"

GraphAxes graphAxes;
ArrivalPoints arrivalPoints;
TravelTimeLines travelTimeLines;
float graphDone = 0;
