#include "simulation/simulation_section.h"

#include "platform/machine.h"
#include "platform/mouse.h"

// Not built yet: leaves the screen as the finished section does, black in colour mode 3.
void runSimulationSection() {
  setScreen(3, 0, 0);
  setViewport(0, 0, 639, 399, true);
  clearScreen();
  mouseHide();
}
