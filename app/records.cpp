/*
 * Puts the platform state and the shared lesson records back to their defaults, so that one run
 * does not start from another's data.
 */
#include "app/records.h"

#include "graph/graph_records.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "simulation/quake_record.h"
#include "simulation/simulation_section.h"

void resetProgramState() {
  resetMachine();
  resetMouse();
  quakeRecord = QuakeRecord{};
  graphAxes = GraphAxes{};
  arrivalPoints = ArrivalPoints{};
  travelTimeLines = TravelTimeLines{};
  graphDone = 0;
  simulationResultsShown = false;
}
