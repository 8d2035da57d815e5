/*
 * Handles the side-button polling, the notice and the quake heading, built on the widgets and
 * GraphicText with fixed pixel positions on a 640 by 400 screen.
 */
#include "ui/screen_furniture.h"

#include <string>

#include "platform/machine.h"
#include "platform/mouse.h"
#include "ui/graphic_text.h"

int waitForSideButton(const Button (&buttons)[5]) {
  for (;;) {
    int16_t y, x, left, right;
    mouseShow();
    // Rows come before columns here, as in mouseRead, while buttonHit takes x first.
    mouseLimit(0, 0, 399, 639);
    mouseRead(y, x, left, right);
    for (int i = 0; i < 5; ++i) {
      if (buttonHit(buttons[i], x, y, left)) {
        pressButton(buttons[i]);
        return i;
      }
    }
  }
}

void showNotice(std::string_view text) {
  fillBox(0, 0, 639, 399, 2);
  // Drawn before the panel, which leaves 6 pixels of it showing at the right (510 against 504) and
  // below (256 against 250).
  fillBox(139, 96, 510, 256, 0);
  drawPanel(134, 90, 504, 250, 3, 1, 1, 1, 1, 8, 7);
  GraphicText(160, 140, text, 0, 7);
  GraphicText(180, 200, " *** 何かキーを押してください。***", 4, 7);
  sayPrompt(std::string(text) + "　何かキーを押してください。");
  waitKeyOrTimeout(1000);
  // The key answered the notice; left in the buffer it would later stop the waves (Esc) or
  // leave the simulation (F10).
  readKey();
  wipeScreen(0);
}

void drawQuakeHeading(std::string_view originTime, int16_t depthKm) {
  GraphicText(535, 4, "地震発生時刻", 7, 1);
  GraphicText(550, 24, originTime, 0, 7);
  GraphicText(535, 44, "震源の深さ", 7, 1);
  GraphicText(552, 64, numberText(depthKm) + "(Km)", 0, 7);
}
