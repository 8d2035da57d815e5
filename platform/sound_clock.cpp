/*
 * Compares each buffer's due time with the sample clock, re-anchoring at once when the clock runs
 * too far ahead but only after lasting lateness otherwise.
 */
#include "platform/sound_clock.h"

#include <algorithm>

void SoundClock::startBuffer(int64_t due) {
  if (!anchored_) {
    anchorAt(due);
    return;
  }
  int64_t late = due - sampleTime(0);
  if (late < -kDriftLimit) {
    anchorAt(due);
  } else if (late <= kLateLimit) {
    lateRun_ = false;
  } else if (!lateRun_) {
    lateRun_ = true;
    lateSince_ = due;
    leastLate_ = late;
  } else {
    leastLate_ = std::min(leastLate_, late);
    if (due - lateSince_ >= kSettle) anchorAt(sampleTime(0) + leastLate_);
  }
}
