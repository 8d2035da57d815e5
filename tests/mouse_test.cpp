/*
 * Checks the mouse calls on a headless machine. Input comes from a replay script or straight from
 * buttonChanged and pointerMovedTo, and shows in mouseRead's outputs or mouseDriver's fields.
 * Reads also advance the virtual clock, so their number decides which scripted events have
 * happened.
 */
#include "platform/mouse.h"

#include <gtest/gtest.h>

#include "platform/backend.h"
#include "platform/machine.h"
#include "tests/test_support.h"

using MouseTest = Headless;

TEST_F(MouseTest, ShowAndHideAreIdempotent) {
  mouseReset();
  mouseShow();
  mouseShow();
  EXPECT_TRUE(mouseCursorVisible());
  mouseHide();
  EXPECT_FALSE(mouseCursorVisible());
  int calls = mouseDriver.driverCalls;
  mouseHide();  // already hidden: no driver call
  EXPECT_EQ(mouseDriver.driverCalls, calls);
}

TEST_F(MouseTest, ResetHidesTheCursorButKeepsTheShownFlag) {
  mouseReset();
  mouseShow();
  mouseReset();
  EXPECT_FALSE(mouseCursorVisible());
  mouseShow();  // the flag still says shown: nothing happens
  EXPECT_FALSE(mouseCursorVisible());
  EXPECT_TRUE(mouseDriver.layerShown);
}

TEST_F(MouseTest, ReadGivesVerticalFirstAndButtonStates) {
  useScript(
      "mouse 123 45\ndown left\nwait 5\ndown right\nwait 5\nup left\nwait 5\nup right\nwait 5\n");
  int16_t y, x, left, right;
  mouseRead(y, x, left, right);
  EXPECT_EQ(y, 45);
  EXPECT_EQ(x, 123);
  EXPECT_EQ(left, -1);
  EXPECT_EQ(right, 0);
  mouseRead(y, x, left, right);  // held down: -1 on every read
  EXPECT_EQ(left, -1);
  // Two reads took 1 ms each, so this pause ends at 7 ms, past the right press at 5. The next read
  // and pause reach 13 ms: past the left release at 10, short of the right one at 15.
  pauseMs(5);
  mouseRead(y, x, left, right);
  EXPECT_EQ(left, -1);
  EXPECT_EQ(right, -1);
  pauseMs(5);
  mouseRead(y, x, left, right);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(right, -1);
}

TEST_F(MouseTest, APressBetweenTwoReadsIsNeverLost) {
  mouseReset();
  // Down and up both come before a read: the first read still reports the press, the second the
  // current state.
  buttonChanged(0, true);
  buttonChanged(0, false);
  int16_t y, x, left, right;
  mouseRead(y, x, left, right);
  EXPECT_EQ(left, -1);
  mouseRead(y, x, left, right);
  EXPECT_EQ(left, 0);
}

TEST_F(MouseTest, MoveAndLimitKeepThePointerInRange) {
  int16_t y, x, left, right;
  mouseMove(300, 290);
  mouseRead(y, x, left, right);
  EXPECT_EQ(x, 290);
  EXPECT_EQ(y, 300);
  mouseLimit(201, 50, 393, 635);  // top, left, bottom, right
  pointerMovedTo(10, 399);
  mouseRead(y, x, left, right);
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 393);
  // A new range pulls the pointer in at once, without any motion: (50, 393) becomes (60, 240).
  mouseLimit(30, 60, 240, 60);
  mouseRead(y, x, left, right);
  EXPECT_EQ(x, 60);
  EXPECT_EQ(y, 240);
  mouseReset();  // the whole screen again
  pointerMovedTo(639, 0);
  mouseRead(y, x, left, right);
  EXPECT_EQ(x, 639);
  EXPECT_EQ(y, 0);
}

TEST_F(MouseTest, EachReadTakesOneMillisecond) {
  int16_t y, x, left, right;
  mouseRead(y, x, left, right);
  mouseRead(y, x, left, right);
  // A key read costs 1 ms too, hence 3000 microseconds for three calls.
  readKey();
  EXPECT_EQ(backend().now(), 3000);
}

TEST_F(MouseTest, AbsentDriverStopsWithDeviceErrorAndIsAskedEveryTime) {
  useScript("no-mouse\nwait 1000\n");
  EXPECT_FALSE(mousePresent());
  EXPECT_FALSE(mousePresent());
  EXPECT_EQ(mouseDriver.driverCalls, 2);  // a false answer is not remembered
  try {
    mouseReset();
    ADD_FAILURE() << "no stop";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 68);
  }
}
