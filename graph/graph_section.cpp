/*
 * Runs the graph screen: it turns back with a notice until the simulation is done, paints the
 * screen, then serves the five side buttons in a loop. Plotting and line drawing are handed to
 * plotArrivalPoint and drawTravelTimeLines; the menu button ends the loop and wipes the screen.
 */
#include "graph/graph_section.h"

#include "graph/arrival_points.h"
#include "graph/graph_frame.h"
#include "graph/graph_records.h"
#include "graph/travel_time_lines.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "simulation/quake_record.h"
#include "simulation/station_table.h"
#include "ui/screen_furniture.h"
#include "ui/widgets.h"

namespace {

const Button buttons[5] = {sideButton(" Ｐ波の点", 90, 130), sideButton(" Ｓ波の点", 135, 175),
                           sideButton("線を入れる", 180, 220), sideButton(" やり直し", 225, 265),
                           sideButton(" メニュー", 275, 300)};

}  // namespace

void runGraphSection() {
  const QuakeRecord& q = quakeRecord;
  if (q.simulationDone != 1) {
    showNotice("      先にシミュレーションをしよう！");
    return;
  }
  fillBox(0, 0, 639, 399, 2);
  drawStationTable(35, 310);
  drawQuakeHeading(q.quakeTimes[0], q.quakeKm[0]);
  drawGraphFrame();
  for (const Button& b : buttons) drawButton(b);
  mouseReset();
  for (;;) {
    int hit = waitForSideButton(buttons);
    switch (hit) {
      case 0:
        plotArrivalPoint(Wave::P);
        mouseMove(580, 200);
        break;
      case 1:
        plotArrivalPoint(Wave::S);
        break;
      case 2:
        // Both lines start at the origin time's column on row 240.
        drawTravelTimeLines(toInt16(timeToX(graphAxes.originSeconds)), 240, 510, 30);
        graphDone = 1;
        break;
      case 3:
        drawGraphFrame();
        break;
      default:
        break;
    }
    drawButton(buttons[hit]);
    // A break inside the switch leaves only the switch, so the menu button, index 4, needs this
    // test.
    if (hit == 4) break;
  }
  wipeScreen(0);
}
