/*
 * Lets a pupil read values off a finished travel-time graph. runAnalysisSection refuses to start
 * until graphDone is 1, paints the screen from the shared records, then loops on the side buttons
 * and runs the tool that belongs to each. Both axis readers poll the mouse until a right click,
 * then blank their readouts and hint before returning. The redrawing tools start from a fresh
 * graph frame, so marks left by a reading tool disappear there.
 */
#include "analysis/analysis_section.h"

#include <algorithm>
#include <string>

#include "graph/graph_frame.h"
#include "graph/graph_records.h"
#include "graph/travel_time_lines.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/pauses.h"
#include "platform/sjis.h"
#include "simulation/quake_record.h"
#include "ui/graphic_text.h"
#include "ui/screen_furniture.h"
#include "ui/widgets.h"

namespace {

// The position in this array is the number runAnalysisSection switches on, so reordering it means
// renumbering the cases; index 4 is the one that leaves the section.
const Button buttons[5] = {sideButton("横軸を読む", 90, 130), sideButton("縦軸を読む", 135, 175),
                           sideButton(" 線の修正", 180, 220), sideButton("ＰＳ線消去", 225, 265),
                           sideButton(" メニュー", 275, 300)};

void drawPoint(float x, float y, int colour) {
  drawCircle(x, y, 3, colour);
  floodFill(x, y, colour, colour);
  // A second seed one pixel off centre, because a stored line in the same colour may already run
  // through the centre pixel.
  floodFill(x + 1, y + 1, colour, colour);
}

}  // namespace

void drawStoredPoints() {
  const QuakeRecord& q = quakeRecord;
  ArrivalPoints& a = arrivalPoints;
  for (int i = 1; i <= 10; ++i) {
    if (!q.quakeTimes[i].empty()) a.arrivalSeconds[i] = arrivalSeconds(q.quakeTimes[i]);
  }
  // Slots 1-5 hold the P times and 6-10 the S times of the same five stations: i = 8 is station
  // 3's S point, drawn in colour 4. A slot without a clock text is reset to 0 in the shared cache,
  // so an earlier value cannot linger.
  for (int i = 1; i <= 10; ++i) {
    if (q.quakeTimes[i].empty()) {
      a.arrivalSeconds[i] = 0;
      continue;
    }
    int station = i <= 5 ? i : i - 5;
    drawPoint(timeToX(a.arrivalSeconds[i]), distanceToY(q.quakeKm[station]), i <= 5 ? 0 : 4);
  }
}

void drawStoredLines() {
  const TravelTimeLines& lines = travelTimeLines;
  float x0 = timeToX(graphAxes.originSeconds);
  // The lines may run past the plot, so drawing is clipped to it. Row 240 is distance zero, and a
  // slope counts rows up per column: 100 columns after the origin a slope of 0.5 gives row 190.
  setViewport(60, 30, 510, 240, true);
  for (float t = 0; t <= 600; t = t + 1) {
    setPixel(x0 + t, 240 - t * lines.pSlope, 0);
    setPixel(x0 + t, 240 - t * lines.sSlope, 4);
  }
  drawLine(x0, 240, x0 + 601, 240 - 601 * lines.pSlope, 0);
  drawLine(x0, 240, x0 + 601, 240 - 601 * lines.sSlope, 4);
  setViewport(0, 0, 639, 399, true);
  GraphicText(lines.sEndX, lines.sEndY + 10, "Ｓ", 4, 7);
  GraphicText(lines.pEndX, lines.pEndY + 10, "Ｐ", 0, 7);
}

void typeText(std::string_view text, int16_t& x, int16_t& y, int16_t right, int16_t background,
              int16_t foreground, int16_t& click, int16_t charGap, int16_t lineGap, int16_t delay) {
  int pitch = charGap + 16;
  // For a hint (295 - 17) / 17 is about 16.4, so 16 columns; 44 characters then need 2 full lines
  // and a third. The division below requires at least one column.
  int columns = roundHalfEven(static_cast<float>(right - x) / pitch);
  int n = static_cast<int>(sjisCount(text));
  int lines = n % columns == 0 ? n / columns : n / columns + 1;
  int i = 1;
  for (int line = 0; line < lines; ++line) {
    for (int column = 0; column < columns; ++column) {
      // Once 0, click stays 0. A nonzero value from the caller sounds on each character before the
      // last and comes back as 0.
      click = (i == n || click == 0) ? 0 : 1;
      if (click == 1) playTone(1700, 1);
      playTone(300, delay * 0.1f);
      if (i <= n) GraphicText(x, y + 16, sjisChar(text, i), foreground, background);
      x = static_cast<int16_t>(x + pitch);
      ++i;
    }
    x = static_cast<int16_t>(x - pitch * columns);
    y = static_cast<int16_t>(y + lineGap + 16);
    pauseMs(kTypedLineMs);
  }
}

void typeHint(std::string_view text) {
  sayPrompt(text);
  int16_t x = 17, y = 300, click = 0;
  typeText(text, x, y, 295, 7, 0, click, 1, 5, 0);
}

void clearHintBox() {
  fillBox(10, 310, 300, 390, 7);
  drawBox(10, 310, 300, 390, 0);
}

void clearReadouts() {
  setTextColour(0);
  locate(21, 45);
  printText(std::string(43, ' '), false);
  locate(23, 43);
  printText(std::string(43, ' '), false);
}

namespace {

// The last text column over the readout box (340, 310)-(630, 390).
constexpr int kReadoutLastColumn = 79;

// One readout line, in black at (row, column), with the rest of the line blanked up to the
// readout box's edge: a reading shorter than the one before must not leave its tail.
void printReadout(int row, int column, const std::string& text) {
  int end = column + static_cast<int>(text.size());  // a Shift-JIS byte takes one cell
  setTextColour(0);
  locate(row, column);
  // A 10-byte text at column 43 ends before column 53, and 27 blanks fill columns 53-79; a text
  // reaching past the edge gets none.
  printText(text + std::string(std::max(0, kReadoutLastColumn + 1 - end), ' '), false);
}

}  // namespace

void readVerticalAxis() {
  const TravelTimeLines& lines = travelTimeLines;
  bool wide = wideGraphScale();
  float k = timeScale();
  float offset = (graphAxes.originSeconds - graphAxes.axisStartSeconds) * k;
  mouseShow();
  mouseLimit(30, 60, 240, 60);
  typeHint(
      "初期微動継続時間（Ｐ-Ｓ時間）を求めよう。左クリックするとその距離での時間が分かります。");
  int16_t y = 0, x, left, right;
  float xP = 0, xS = 0;
  for (;;) {
    mouseRead(y, x, left, right);
    if (right) break;
    int distance = roundHalfEven(distanceAtRow(y, wide));
    printReadout(21, 60, "Km");
    setTextColour(0);
    locate(21, 45);
    printText("震源距離", false);
    // Only even distances are printed; at an odd one the last even figure stays on screen.
    if (distance % 2 == 0) {
      setTextColour(0);
      locate(21, 55);
      printUsing("####", distance);
    }
    if (left) {
      mouseHide();
      setViewport(60, 30, 510, 240, true);
      // Inverts the line equation to get the column where each wave's line crosses this row, so
      // both slopes must be nonzero. The values outlive the click, and the P-S time stays
      // displayed until the next one.
      xP = (240 - y) / lines.pSlope + 60 + offset;
      xS = (240 - y) / lines.sSlope + 60 + offset;
      for (float mark : {xP, xS}) {
        drawCircle(mark, y, 3, 1);
        floodFill(mark, y, 1, 1);
      }
      drawLine(xP, y, xS, y, 1);
      drawLine(xP, y + 1, xS, y + 1, 1);
      mouseShow();
      // Waits for the release, so one press leaves one mark.
      do {
        mouseRead(y, x, left, right);
      } while (left);
      setViewport(0, 0, 639, 399, true);
    }
    int16_t psTime = toInt16(secondsAcross(xS - xP, k));
    printReadout(23, 43, "  初期微動継続時間       " + numberText(psTime) + "秒");
  }
  clearReadouts();
  clearHintBox();
}

void readHorizontalAxis(float k) {
  float x0 = (graphAxes.originSeconds - graphAxes.axisStartSeconds) * k + 60;
  mouseShow();
  mouseLimit(240, roundHalfEven(x0), 241, 510);
  typeHint(
      "Ｐ波、Ｓ波の速度を求めよう。  グラフから（距離÷時間）を計算しよう。右クリックで戻ります。");
  for (;;) {
    int16_t y, x, left, right;
    mouseRead(y, x, left, right);
    if (right) break;
    float e = secondsAcross(x - x0, k);
    // 95 seconds shows as 1 minute 35; with an origin at 36000 the clock below is 36095, or
    // 10:01:35.
    int16_t minutes = toInt16(e) / 60;
    int16_t seconds = toInt16(e - 60 * minutes);
    int clock = roundHalfEven(e + graphAxes.originSeconds);
    int16_t hour = toInt16(clock / 3600);
    int16_t minute = toInt16(clock % 3600 / 60);
    int16_t second = toInt16(clock % 3600 % 60);
    printReadout(
        21, 45, "地震発生からの経過時間" + numberText(minutes) + "分" + numberText(seconds) + "秒");
    printReadout(23, 43,
                 "  時     刻        " + numberText(hour) + "時" + numberText(minute) + "分" +
                     numberText(second) + "秒");
  }
  clearReadouts();
  clearHintBox();
}

void runAnalysisSection() {
  if (graphDone != 1) {
    showNotice("         先にグラフをかこう！");
    return;
  }
  fillBox(0, 0, 639, 399, 2);
  drawQuakeHeading(quakeRecord.quakeTimes[0], quakeRecord.quakeKm[0]);
  drawGraphFrame();
  drawStoredLines();
  drawStoredPoints();
  for (const Button& b : buttons) drawButton(b);
  fillBox(340, 310, 630, 390, 7);
  drawBox(340, 310, 630, 390, 0);
  clearHintBox();
  mouseReset();
  for (;;) {
    int hit = waitForSideButton(buttons);
    switch (hit) {
      case 0:
        readHorizontalAxis(timeScale());
        break;
      case 1:
        readVerticalAxis();
        break;
      case 2:
        drawGraphFrame();
        drawStoredPoints();
        typeHint(
            "Ｐ波が黒い線（点）、Ｓ波が赤い線（点）です。多くの点を通るように線をひこう。右クリッ"
            "クで訂正。");
        drawTravelTimeLines(toInt16(timeToX(graphAxes.originSeconds)), 240, 510, 30);
        // The hint box ends blank, as after the reading tools.
        clearHintBox();
        break;
      case 3:
        drawGraphFrame();
        drawStoredLines();
        drawStoredPoints();
        break;
      default:
        break;
    }
    drawButton(buttons[hit]);
    if (hit == 4) break;
  }
  wipeScreen(0);
}
