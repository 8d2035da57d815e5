#include "platform/next_due.h"

#include <algorithm>
#include <cmath>

#include "platform/compose.h"
#include "platform/machine.h"

int64_t nextDue(int64_t t, double clockAtZero) {
  int64_t due = kNothingDue;
  if (textHasBlinking()) due = t + ShownFrame::untilBlinkFlip(t);
  if (t - machine.timeOfDayReadAt < 2000000) {
    // The first microsecond at which timeOfDay's own sum reads the second after the one read.
    auto second = [clockAtZero](int64_t at) { return std::floor(clockAtZero + at / 1e6); };
    const int64_t read = machine.timeOfDayReadAt;
    double then = clockAtZero + read / 1e6, shown = std::floor(then);
    int64_t at = read + std::llround((shown + 1 - then) * 1e6);
    while (second(at) <= shown) ++at;
    while (at - 1 > read && second(at - 1) > shown) --at;
    // Past it, the program has not read the new second yet: it may be on its way to (a read
    // between two polls), so it is let round in short steps for a while, then left alone.
    if (at > t) {
      due = std::min(due, at);
    } else if (t - at < kWatchedFor) {
      due = std::min(due, t + kWatchedStep);
    }
  }
  if (t - machine.clockReadAt < kWatchedFor) due = std::min(due, t + kWatchedStep);
  if (machine.toneBusyUntil > t) due = std::min(due, machine.toneBusyUntil);
  return due;
}
