#include "graph/graph_section.h"

#include "graph/arrival_points.h"
#include "graph/graph_frame.h"
#include "graph/graph_records.h"
#include "graph/travel_time_lines.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/pauses.h"
#include "simulation/quake_record.h"
#include "simulation/station_table.h"
#include "ui/graphic_text.h"
#include "ui/widgets.h"

namespace {

const SideButton buttons[5] = {{" Ｐ波の点", 90, 130},
                               {" Ｓ波の点", 135, 175},
                               {"線を入れる", 180, 220},
                               {" やり直し", 225, 265},
                               {" メニュー", 275, 300}};

}  // namespace

void drawSideButton(const SideButton& b) {
  drawButton(540, b.y1, 630, b.y2, b.caption, 545);
}

int waitForSideButton(const SideButton (&buttons)[5]) {
  for (;;) {
    int16_t y, x, left, right;
    mouseShow();
    mouseLimit(0, 0, 399, 639);
    mouseRead(y, x, left, right);
    for (int i = 0; i < 5; ++i) {
      const SideButton& b = buttons[i];
      if (left && x >= 540 && x <= 630 && y >= b.y1 && y <= b.y2) {
        mouseHide();
        drawButtonPressed(540, b.y1, 630, b.y2, b.caption, 545);
        pauseMs(kButtonPressMs);
        return i;
      }
    }
  }
}

void drawQuakeHeading() {
  const QuakeRecord& q = quakeRecord;
  GraphicText(535, 4, "地震発生時刻", 7, 1);
  GraphicText(550, 24, q.quakeTimes[0], 0, 7);
  GraphicText(535, 44, "震源の深さ", 7, 1);
  GraphicText(552, 64, numberText(q.quakeKm[0]) + "(Km)", 0, 7);
}

void showNotice(std::string_view text) {
  fillBox(0, 0, 639, 399, 2);
  fillBox(139, 96, 510, 256, 0);
  drawPanel(134, 90, 504, 250, 3, 1, 1, 1, 1, 8, 7);
  GraphicText(160, 140, text, 0, 7);
  GraphicText(180, 200, " *** 何かキーを押してください。***", 4, 7);
  waitKeyOrTimeout(1000);
  // The key answered the notice; left in the buffer it would later stop the waves (Esc) or
  // leave the simulation (F10).
  readKey();
  wipeScreen(0);
}

void runGraphSection() {
  const QuakeRecord& q = quakeRecord;
  if (q.simulationDone != 1) {
    showNotice("      先にシミュレーションをしよう！");
    return;
  }
  fillBox(0, 0, 639, 399, 2);
  drawStationTable(35, 310);
  drawQuakeHeading();
  drawGraphFrame();
  for (const SideButton& b : buttons) drawSideButton(b);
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
        drawTravelTimeLines(toInt16(timeToX(graphAxes.originSeconds)), 240, 510, 30);
        graphDone = 1;
        break;
      case 3:
        drawGraphFrame();
        break;
      default:
        break;
    }
    drawSideButton(buttons[hit]);
    if (hit == 4) break;
  }
  wipeScreen(0);
}
