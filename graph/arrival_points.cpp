#include "graph/arrival_points.h"

#include "graph/graph_frame.h"
#include "graph/graph_records.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "simulation/quake_record.h"
#include "ui/widgets.h"

namespace {

// A click counts when it lies strictly less than this from a correct point on both axes.
constexpr float kHitTolerance = 4;

// Takes back a wrong click; shown in the top margin of the graph panel.
const Button correctButton{210, 4, 260, 28, "訂正", 218};

int firstEntry(Wave wave) {
  return wave == Wave::P ? 1 : 6;
}
int dotColour(Wave wave) {
  return wave == Wave::P ? 0 : 4;
}

}  // namespace

void computeExpectedPoints(Wave wave) {
  const QuakeRecord& q = quakeRecord;
  ArrivalPoints& a = arrivalPoints;
  for (int i = 1; i <= 10; ++i) {
    if (!q.quakeTimes[i].empty()) a.arrivalSeconds[i] = arrivalSeconds(q.quakeTimes[i]);
  }
  for (int i = firstEntry(wave); i < firstEntry(wave) + 5; ++i) {
    int station = i <= 5 ? i : i - 5;
    if (!q.quakeTimes[i].empty()) {
      a.expectedX[i] = timeToX(a.arrivalSeconds[i]);
      a.expectedY[i] = distanceToY(q.quakeKm[station]);
    } else {
      a.expectedX[i] = 0;
      a.expectedY[i] = 0;
    }
  }
}

void playSuccessJingle() {
  playMusic("T120 o2 L16 CEG L8 o3 C o2 L16 G o3 L4 C");
}

void plotArrivalPoint(Wave wave) {
  const ArrivalPoints& a = arrivalPoints;
  int16_t y, x, left, right;
  do {
    mouseRead(y, x, left, right);
  } while (left);
  // The plot area, and the margin beside it where an arrival lies past the axis's end.
  mouseLimit(30, 60, 240, rightmostPointColumn());
  copyPage(0, 1);
  bool good = false;
  for (;;) {
    mouseRead(y, x, left, right);
    mouseShow();
    if (left) {
      mouseHide();
      int c = dotColour(wave);
      drawCircle(x, y, 3, c);
      floodFill(x, y, c, c);
      floodFill(x + 1, y + 1, c, c);
      floodFill(x - 1, y - 1, c, c);
      computeExpectedPoints(wave);
      for (int i = firstEntry(wave); i < firstEntry(wave) + 5; ++i) {
        if (a.expectedX[i] != 0 && a.expectedY[i] != 0 && a.expectedY[i] - kHitTolerance < y &&
            y < a.expectedY[i] + kHitTolerance && a.expectedX[i] - kHitTolerance < x &&
            x < a.expectedX[i] + kHitTolerance) {
          playSuccessJingle();
          good = true;
          break;
        }
      }
      break;
    }
    if (right) {
      good = true;
      break;
    }
  }
  if (!good) {
    playTone(100, 3);
    drawButton(correctButton);
  }
  do {
    mouseRead(y, x, left, right);
  } while (left && !right);
  mouseMove(5, 220);
  for (;;) {
    mouseShow();
    mouseRead(y, x, left, right);
    mouseLimit(4, 140, 28, 270);
    if (!good && buttonHit(correctButton, x, y, left)) {
      acknowledgeButton(correctButton);
      // Put back the screen saved before the click.
      setScreen(3, 1, 1);
      copyPage(1, 0);
      setScreen(3, 0, 0);
      fillBox(130, 4, 269, 28, 7);
      return;
    }
    if (good) return;
  }
}
