/*
 * Checks how long the machine may rest before something changes without input. Each case runs a
 * small program from virtual 0, then asks nextDue at the moment it stopped, passing the time of
 * day at 0. The answer is a point on the virtual clock in microseconds, or kNothingDue, and
 * depends on what the program showed, played or recently read.
 */
#include "platform/next_due.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/backend.h"
#include "platform/machine.h"
#include "tests/test_support.h"

namespace {

struct DueCase {
  const char* name;
  std::function<void()> program;  // what the program did, from virtual 0
  double clockAtZero;             // the time of day at 0, in seconds
  int64_t expected;               // microseconds of the clock, from now() after `program`
};

class NextDueTest : public Headless {};

TEST_F(NextDueTest, EachThingThatCanBecomeDueEndsTheRest) {
  const double ten = 10 * 3600;
  const DueCase cases[] = {
      {"nothing: only input ends it", [] {}, ten, kNothingDue},
      {"blinking text: its next flip",
       [] {
         setTextColour(17);
         printText("A", false);
         pauseMs(200);
       },
       ten, 300000},
      {"the time of day shown: its next whole second",
       [] {
         // 10:00:00.25 plus 100 ms is .35, which leaves 650 ms.
         pauseMs(100);
         timeOfDay();
       },
       ten + 0.25, 650000},
      {"the time of day's new second not read yet: a short step",
       [] {
         // The second turned at 750 ms, 50 ms before the question; at 100 ms unread, as in the
         // next case, it no longer counts.
         timeOfDay();
         pauseMs(800);
       },
       ten + 0.25, kWatchedStep},
      {"the time of day's new second long unread: nothing any more",
       [] {
         timeOfDay();
         pauseMs(750 + 100);
       },
       ten + 0.25, kNothingDue},
      {"the clock watched: a short step",
       [] {
         clockMilliseconds();
         pauseMs(50);
       },
       ten, kWatchedStep},
      {"the clock last watched long ago: nothing any more",
       [] {
         clockMilliseconds();
         pauseMs(150);
       },
       ten, kNothingDue},
      {"a tone queued: its end",
       [] {
         // Shows that the tone's 55 ms run from its queueing, not from 0.
         pauseMs(10);
         playTone(800, 1);  // 22 * 2.5 ms
       },
       ten, 55000},
      {"a tone that has ended: nothing",
       [] {
         playTone(800, 1);
         pauseMs(60);
       },
       ten, kNothingDue},
      {"a tone cut short by a silence: nothing",
       [] {
         playTone(800, 1);
         playTone(0, 0);
       },
       ten, kNothingDue},
      {"a clock shown and a tone: the earlier",
       [] {
         timeOfDay();
         playTone(800, 10);  // 550 ms, past the whole second
       },
       ten + 0.75, 250000},
  };
  for (const DueCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Run again for each case, so that the clock restarts at 0 and no text, tone or clock read
    // carries over.
    SetUp();
    c.program();
    int64_t t = backend().now();
    int64_t due = nextDue(t, c.clockAtZero);
    EXPECT_EQ(due == kNothingDue ? kNothingDue : due - t, c.expected);
  }
}

TEST_F(NextDueTest, TheWholeSecondIsReachedWhenTheRestEnds) {
  // Whatever the fraction of the second at 0, the time of day shows the next second at the due
  // time and not a microsecond before it.
  for (double fraction : {0.0, 0.000001, 0.123456, 0.5, 0.999999}) {
    SCOPED_TRACE(fraction);
    SetUp();
    // With 0.999999 the second turns 1 microsecond after 0, so the pause is already past it and
    // the next is due at 1000001.
    pauseMs(7);
    timeOfDay();
    int64_t t = backend().now();
    double zero = 10 * 3600 + fraction;
    int64_t due = nextDue(t, zero);
    ASSERT_NE(due, kNothingDue);
    auto second = [&](int64_t at) { return static_cast<int64_t>(std::floor(zero + at / 1e6)); };
    EXPECT_EQ(second(due), second(t) + 1);
    EXPECT_EQ(second(due - 1), second(t));
  }
}

}  // namespace
