/*
 * Shows the title screen, waits there for a click on one of the four buttons and runs what that
 * button stands for, then draws the title afresh once a section returns. The loop has no exit of
 * its own: sayGoodbye throws ProgramEnd, which main catches for the exit status. waitingOnMenu is
 * true only during the wait, so potoranRestoreLesson is refused while a section runs or the title
 * is being drawn.
 */
#include "app/main_program.h"

#include <cstdint>

#include "analysis/analysis_section.h"
#include "graph/graph_section.h"
#include "platform/backend.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/pauses.h"
#include "simulation/simulation_section.h"
#include "ui/graphic_text.h"
#include "ui/widgets.h"

namespace {

// The order matters: runMainProgram picks the section by a button's place in this table.
const Button menu[4] = {{60, 330, 200, 370, "シミュレーション", 65},
                        {210, 330, 350, 370, " グラフにしよう", 215},
                        {360, 330, 500, 370, "   考察しよう", 365},
                        {510, 330, 580, 370, " 終 了", 515}};

bool waitingOnMenu = false;

}  // namespace

void drawTitleScreen() {
  drawPanel(0, 0, 639, 399, 15, 1, 1, 1, 1, 7, 3);
  fillBox(104, 74, 543, 194, 0);
  fillBox(100, 70, 539, 190, 6);
  drawBox(100, 70, 539, 190, 4);
  drawTitleLettering("ポトラン", 6, 6, 110, 79, 1, 2, 3, 6);
  clearText();
  fillBox(1, 274, 14, 385, 1);
  GraphicText(90, 250, "－－リアルタイム地震発生シミュレーション（中学校理科）－－", 0, 3);
  GraphicText(390, 280, "Ver.2.3  by Q.ZENTO  1995", 0, 3);
  GraphicText(180, 300, "メニューをマウスでクリックしてください。", 0, 3);
  for (const Button& b : menu) drawButton(b);
  mouseReset();
  mouseMove(350, 340);
}

void sayGoodbye() {
  wipeScreen(0);
  mouseHide();
  clearScreen();
  setTextColour(17);
  locate(11, 19);
  printText("        おつかれさまでした。　またね！", true);
  // The farewell blinks for a while; a key or a click ends it sooner.
  int64_t end = clockMilliseconds() + kFarewellMs;
  // The end time is fixed beforehand, so further passes do not lengthen the farewell.
  while (clockMilliseconds() < end) {
    int16_t y, x, left, right;
    mouseRead(y, x, left, right);
    if (left || right || !readKey().empty()) break;
  }
  throw ProgramEnd{0};
}

bool onTitleMenu() {
  return waitingOnMenu;
}

void runMainProgram() {
  setScreen(3, 0, 0);
  clearScreen();
  for (;;) {
    drawTitleScreen();
    const Button* hit = nullptr;
    waitingOnMenu = true;
    while (!hit) {
      int16_t y, x, left, right;
      mouseShow();
      mouseRead(y, x, left, right);
      for (const Button& b : menu) {
        if (buttonHit(b, x, y, left)) {
          hit = &b;
          break;
        }
      }
    }
    // Cleared before the section starts, so no restore can replace the records under it.
    waitingOnMenu = false;
    acknowledgeButton(*hit);
    // The difference is the index in menu: 考察しよう gives 2, and 終了, at 3, takes the default.
    switch (hit - menu) {
      case 0:
        wipeScreen(7);
        runSimulationSection();
        break;
      case 1:
        wipeScreen(0);
        runGraphSection();
        break;
      case 2:
        runAnalysisSection();
        break;
      default:
        sayGoodbye();
    }
  }
}
