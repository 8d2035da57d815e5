#include "platform/next_due.h"

#include <algorithm>
#include <cmath>

#include "platform/compose.h"
#include "platform/machine.h"

int64_t nextDue(int64_t t, double clockAtZero) {
  int64_t due = kNothingDue;
  if (textHasBlinking()) due = t + ShownFrame::untilBlinkFlip(t);
  if (t - machine.timeOfDayReadAt < 1000000) {
    // The first microsecond at which timeOfDay's own sum reads the next second.
    auto second = [clockAtZero](int64_t at) { return std::floor(clockAtZero + at / 1e6); };
    double now = clockAtZero + t / 1e6, shown = std::floor(now);
    int64_t at = t + std::llround((shown + 1 - now) * 1e6);
    while (second(at) <= shown) ++at;
    while (at - 1 > t && second(at - 1) > shown) --at;
    due = std::min(due, at);
  }
  if (t - machine.clockReadAt < kWatchedFor) due = std::min(due, t + kWatchedStep);
  if (machine.toneBusyUntil > t) due = std::min(due, machine.toneBusyUntil);
  return due;
}
