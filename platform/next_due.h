// When a wait that only input would end must end anyway: the next moment at which something
// the program polls for can change the screen without input. The window and the page both rest
// on it, so that a menu left alone wakes for nothing.
//
//   int64_t nextDue(int64_t t, double clockAtZero)
//     `t` is the back end's clock now (microseconds), `clockAtZero` the time of day at 0
//     (Backend::clockAtZero). The earliest of
//       - the next flip of blinking text;
//       - the next whole second of the time of day after the program last read it
//         (timeOfDay): a screen that shows the clock; once that second has come and the
//         program has not read it yet (it may poll twice a pass), t + kWatchedStep, for
//         kWatchedFor after it;
//       - t + kWatchedStep, when the program read clockMilliseconds in the last kWatchedFor: a
//         loop that times itself by the clock;
//       - the end of the tone or rest last queued, while one is;
//     or kNothingDue when only input can change anything. It reads the machine's record and
//     changes nothing, so a back end may ask as often as it likes.
#pragma once
#include <cstdint>

constexpr int64_t kNothingDue = INT64_MAX;
// How often a loop that watches the clock is let round, and for how long after its last read.
constexpr int64_t kWatchedStep = 10000;
constexpr int64_t kWatchedFor = 100000;

int64_t nextDue(int64_t t, double clockAtZero);
