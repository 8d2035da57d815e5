#include "simulation/simulation_section.h"

#include <cmath>
#include <string>

#include "platform/keys.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "simulation/map_files.h"
#include "simulation/quake_record.h"
#include "ui/graphic_text.h"
#include "ui/widgets.h"

bool simulationResultsShown = false;

namespace {

void printAt(int row, int column, int attribute, std::string_view text) {
  setTextColour(attribute);
  locate(row, column);
  printText(text, true);
}

void drawStationDots() {
  for (int i = 1; i <= 5; ++i) {
    drawCircle(stations[i].surfaceX, 201, 3, 0);
    floodFill(stations[i].surfaceX, 201, 0, 0);
  }
}

void drawDepthLines() {
  for (int k = 32; k <= 400; k += 32) drawLine(0, 201 + k, 639, 201 + k, 7, 0xCCCC);
}

void drawCrossSection() {
  drawStationDots();
  fillBox(1, 201, 50, 399, 1);
  fillBox(7, 92, 125, 117, 0);
  fillBox(5, 90, 123, 115, 6);
  setViewport(50, 201, 639, 399, true);
  fillBox(0, 201, 639, 399, 2);
  drawStationDots();
  drawDepthLines();
  printAt(14, 2, 12, "深さ");
  printAt(1, 2, 9, "現在時刻");
  printAt(2, 2, 0, timeOfDay());
  printAt(3, 1, 9, "地震発生時刻");
  printAt(1, 17, 9, "震源の深さ");
  for (int i = 1; i <= 5; ++i) printAt(1, 45 + 7 * (i - 1), 9, stations[i].name);
  printAt(2, 30, 0, "震源距離(Km):");
  printAt(3, 30, 0, "Ｐ波到着時刻:");
  printAt(4, 30, 0, "Ｓ波到着時刻:");
  printAt(15, 1, 7, " -50Km");
  printAt(17, 1, 7, "-100Km");
  printAt(19, 1, 7, "-150Km");
  printAt(21, 1, 7, "-200Km");
  printAt(23, 1, 7, "-250Km");
  printAt(6, 27, 16, "地震がおきるところで，左クリック！");
  printAt(7, 2, 0, "中   止 （ESC）");
  mouseReset();
  mouseMove(300, 290);
  int16_t y, x, left, right;
  mouseRead(y, x, left, right);
}

void finishSimulation() {
  QuakeRecord& q = quakeRecord;
  mouseHide();
  setViewport(0, 0, 639, 399, true);
  q.simulationDone = 1;
  q.farthestKm = farthestStationKm(q);
  setScreen(3, 0, 0);
  clearScreen();
  simulationResultsShown = false;
}

// The depth and the five distances of the point (x, y), as the panel shows them.
void showDepthAndDistances(int16_t x, int16_t y, int16_t km[6]) {
  km[0] = depthAt(y);
  setTextColour(0);
  locate(2, 18);
  printUsing("###", km[0]);
  printAt(2, 21, 0, "(Km)");
  for (int i = 1; i <= 5; ++i) {
    km[i] = distanceTo(i, x, y);
    setTextColour(0);
    locate(2, 45 + 7 * (i - 1));
    printUsing("###", km[i]);
  }
}

void takeHypocentre(const std::string& origin, const int16_t km[6]) {
  QuakeRecord& q = quakeRecord;
  q.quakeTimes[0] = origin;
  for (int i = 0; i <= 5; ++i) q.quakeKm[i] = km[i];
}

// Follows the mouse until the left button is pressed; false when F10 ended the section. The
// panel follows the pointer, but the record takes the origin, the depth and the distances only
// at the click (or F10): until then it holds the last run whole, so that a hand-in while the
// section waits never pairs this visit's origin with that run's arrivals.
bool pickHypocentre(int16_t& x, int16_t& y) {
  QuakeRecord& q = quakeRecord;
  std::string origin;
  int16_t km[6];
  for (;;) {
    printAt(2, 2, 0, timeOfDay());
    origin = timeOfDay();
    mouseShow();
    mouseLimit(201, 50, 393, 635);
    int16_t left, right;
    mouseRead(y, x, left, right);
    if (left) {
      mouseHide();
      // The pointer may have moved since the last pass (a move and the click in one read):
      // the depth and the distances are those of the click, where the waves start.
      showDepthAndDistances(x, y, km);
      takeHypocentre(origin, km);
      // The earlier run's times leave the panel as this run's fronts start.
      simulationResultsShown = false;
      return true;
    }
    showDepthAndDistances(x, y, km);
    if (readKey() == kKeyF10) {
      // No earthquake of this visit has arrivals yet; an earlier run's would not belong to
      // this origin.
      takeHypocentre(origin, km);
      for (int i = 1; i <= 10; ++i) q.quakeTimes[i].clear();
      finishSimulation();
      return false;
    }
  }
}

void announceQuake(int16_t y) {
  setViewport(50, 201, 639, 399, true);
  int16_t depth = depthAt(y);
  printAt(22, 22, 20, std::string(40, ' '));
  playTone(200, 1);
  const char* message = depth < 50 ? "直下型の地震が発生しました。                 "
                        : depth < 200 ? "地震が発生しました。津波などに注意してください"
                                      : "深いところで地震が発生しました。              ";
  printAt(6, 22, 20, message);
  printAt(4, 2, 0, quakeRecord.quakeTimes[0]);
  printAt(2, 2, 0, timeOfDay());
}

// Records an arrival at station i: shown as mm:ss, stored as read again.
void recordArrival(int i, int row, int attribute, std::string& stored) {
  printAt(row, 44 + 7 * (i - 1), attribute, timeOfDay().substr(3));
  stored = timeOfDay();
  playTone(800, 1);
}

}  // namespace

void drawFronts(int16_t x, int16_t y, float t, int colourP, int colourS) {
  drawCircle(x, y, t * 1.72f + 1, colourP);
  drawCircle(x, y, 1 + t, colourS);
}

void markAndRepair(int16_t x, int16_t y, float t) {
  float rP = t * 1.72f + 1;
  float rS = 1 + t;
  if (rS > 15) {
    drawLine(x - 5, y - 5, x + 5, y + 5, 0);
    drawLine(x - 5, y + 5, x + 5, y - 5, 0);
    GraphicText(x + 5, y + 2, "震源", 0, 3);
  }
  if (rS > 5) {
    fillBox(x - 10, y - 5, x + 40, y - (rP + 10), 2);
    GraphicText(x, roundHalfEven(y - rP - 7), "Ｐ波", 0, 6);
    fillBox(x - 10, y - 5, x + 40, y - rS + 16, 2);
    GraphicText(x, roundHalfEven(y - rS - 5), "Ｓ波", 0, 6);
  }
  setViewport(50, 201, 639, 399, true);
  drawStationDots();
  drawDepthLines();
  fillBox(0, 201, 50, 399, 1);
}

namespace {

// Spreads the fronts; false when F10 ended the section.
bool propagateWaves(int16_t x, int16_t y) {
  QuakeRecord& q = quakeRecord;
  int16_t stationStage[6] = {0, 1, 1, 1, 1, 1};
  // An earlier run's arrivals go as this run's fronts start, from the record and from the
  // panel, so that a station this run never reaches shows and keeps none.
  for (int i = 1; i <= 10; ++i) {
    if (q.quakeTimes[i].empty()) continue;
    q.quakeTimes[i].clear();
    printAt(i <= 5 ? 3 : 4, 44 + 7 * ((i - 1) % 5), 0, "     ");
  }
  for (float t = 0; t <= 900; t = t + 1) {
    float rP = t * 1.72f + 1;
    float rS = 1 + t;
    drawFronts(x, y, t, 0, 4);
    playTone(0, 9.1f);  // the pace: half a second a step
    drawFronts(x, y, t, 2, 2);
    for (int i = 1; i <= 5; ++i) {
      if (rP * 50 / 32 > q.quakeKm[i] && stationStage[i] == 1) {
        recordArrival(i, 3, 0, q.quakeTimes[i]);
        stationStage[i] = 2;
      }
      if (rS * 50 / 32 > q.quakeKm[i] && stationStage[i] == 2) {
        recordArrival(i, 4, 4, q.quakeTimes[5 + i]);
        stationStage[i] = 3;
      }
    }
    markAndRepair(x, y, t);
    printAt(2, 2, 0, timeOfDay());
    bool all = true;
    for (int i = 1; i <= 5; ++i) all = all && stationStage[i] == 3;
    if (all) {
      printAt(6, 22, 20, std::string(49, ' '));
      break;
    }
    std::string key = readKey();
    if (key == kKeyEsc) break;
    if (key == kKeyF10) {
      finishSimulation();
      return false;
    }
  }
  return true;
}

const Button retryButton{245, 269, 319, 314, "やり直し", 250};
const Button finishButton{370, 269, 444, 314, " 終　了", 375};

// The result panel and its two buttons; false when " 終　了" ended the section.
bool askRetryOrEnd() {
  printAt(6, 22, 20, std::string(57, ' '));
  fillBox(209, 256, 494, 336, 0);
  drawPanel(204, 252, 490, 332, 3, 1, 1, 1, 1, 8, 7);
  setViewport(0, 0, 639, 399, false);
  drawButton(retryButton);
  drawButton(finishButton);
  mouseMove(300, 290);
  mouseLimit(256, 209, 326, 484);
  int16_t y, x, left, right;
  mouseRead(y, x, left, right);
  simulationResultsShown = true;
  for (;;) {
    mouseShow();
    mouseRead(y, x, left, right);
    if (buttonHit(retryButton, x, y, left)) {
      acknowledgeButton(retryButton);
      // The run's times stay on the panel, and in the record, until the next click.
      setViewport(50, 201, 639, 399, true);
      clearScreen();
      return true;
    }
    if (buttonHit(finishButton, x, y, left)) {
      acknowledgeButton(finishButton);
      finishSimulation();
      return false;
    }
  }
}

}  // namespace

void runSimulationSection() {
  setScreen(1, 0, 0);
  fillBox(0, 105, 639, 399, 2);
  fillBox(0, 0, 639, 201, 3);
  fillBox(0, 0, 639, 70, 7);
  drawBox(0, 0, 639, 70, 4);
  loadMapImage("TIzu", 16372, 96, 141);
  setPaletteEntry(5, 3);
  for (int i = 1; i <= 5; ++i) GraphicText(stations[i].surfaceX - 15, 175, stations[i].name, 0, 6);
  for (;;) {
    drawCrossSection();
    int16_t x, y;
    if (!pickHypocentre(x, y)) return;
    announceQuake(y);
    if (!propagateWaves(x, y)) return;
    if (!askRetryOrEnd()) return;
  }
}
