#include "platform/sound_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kSamples = 512;
constexpr double kPeriod = kSamples * 1e6 / kRate;  // microseconds of one buffer

// A device and the thread that feeds it. The device wants buffer k at `demand` (its queue is
// `queued` microseconds deep); the callback comes late by `jitter` at most, by `stall` more at
// buffer `stallAt` (and the `stallCount` - 1 after it), or `behind` late for a while, and
// while behind it comes `catchUp` after the one before. A callback later than the queue covers
// is an underrun: the device went on without the samples, and wants every later buffer that
// much later. `ppm` is the device's rate against the clock.
struct Scenario {
  std::string name;
  int64_t jitter = 0;
  int stallAt = -1;
  int64_t stall = 0;
  int stallCount = 1;  // consecutive buffers that stall, each adding to the one before
  int64_t behind = 0;  // from stallAt, each of `behindCount` callbacks this late, no more
  int behindCount = 0;
  int64_t queued = 50000;
  int64_t catchUp = 200;
  double ppm = 0;
  // Expected: the worst change, since the first buffer, of the difference between the clock
  // time a buffer stands for and the time the device plays it; over all buffers and over the
  // last kTail.
  int64_t worst = 0;
  int64_t worstAtEnd = 0;
};

struct Outcome {
  int64_t worst = 0, worstAtEnd = 0;
};

constexpr int kBuffers = 600;  // 6.4 s
constexpr int64_t kExact = 2;  // the simulated times are whole microseconds
constexpr int kTail = 100;

Outcome run(const Scenario& s) {
  SoundClock clock(kRate);
  uint32_t noise = 12345;
  int64_t lost = 0;
  double previous = -1e18;
  int64_t first = 0;  // a constant latency does not count
  Outcome o;
  for (int k = 0; k < kBuffers; ++k) {
    double demand = 1000.0 + k * kPeriod * (1 - s.ppm * 1e-6) + lost;
    noise = noise * 1103515245u + 12345u;
    double late = s.jitter ? static_cast<double>(noise >> 8 & 0xFFFF) / 0xFFFF * s.jitter : 0;
    double call = std::max(demand + late, previous + s.catchUp);
    if (k >= s.stallAt && k < s.stallAt + s.stallCount) call += s.stall;
    if (k >= s.stallAt && k < s.stallAt + s.behindCount) call = std::max(call, demand + s.behind);
    if (call > demand + s.queued) {
      lost += static_cast<int64_t>(call - demand - s.queued);
      demand = call - s.queued;
    }
    previous = call;
    clock.startBuffer(static_cast<int64_t>(call));
    int64_t offset = clock.sampleTime(0) - static_cast<int64_t>(demand);
    if (k == 0) first = offset;
    int64_t mismatch = std::llabs(offset - first);
    o.worst = std::max(o.worst, mismatch);
    if (k >= kBuffers - kTail) o.worstAtEnd = std::max(o.worstAtEnd, mismatch);
    clock.finishBuffer(kSamples);
  }
  return o;
}

TEST(SoundClock, FollowsTheDeviceNotTheLatenessOfItsCallbacks) {
  const int64_t limit = SoundClock::kDriftLimit;
  const int64_t late = SoundClock::kLateLimit;
  const std::vector<Scenario> scenarios = {
      {.name = "on time", .worst = kExact, .worstAtEnd = kExact},
      {.name = "jitter below the limit", .jitter = 15000, .worst = kExact, .worstAtEnd = kExact},
      {.name = "one late callback the queue covers, quick catch-up",
       .stallAt = 100,
       .stall = 40000,
       .worst = kExact,
       .worstAtEnd = kExact},
      {.name = "one late callback, catch-up at 10 ms a buffer",
       .stallAt = 100,
       .stall = 40000,
       .queued = 85000,
       .catchUp = 10000,
       .worst = kExact,
       .worstAtEnd = kExact},
      {.name = "small delays adding up past the limit, slow catch-up",
       .stallAt = 100,
       .stall = 8000,
       .stallCount = 4,
       .queued = 85000,
       .catchUp = 10000,
       .worst = kExact,
       .worstAtEnd = kExact},
      {.name = "a writer 15 ms behind for two seconds, the queue absorbing it",
       .stallAt = 100,
       .stallCount = 0,
       .behind = 15000,
       .behindCount = 200,
       .worst = kExact,
       .worstAtEnd = kExact},
      // The device lost 70 ms: heard late until the lateness has lasted, then on time again.
      {.name = "underrun of three buffers",
       .stallAt = 100,
       .stall = 52000,
       .queued = 20000,
       .worst = 32000 + kExact,
       .worstAtEnd = kExact},
      {.name = "underrun",
       .stallAt = 100,
       .stall = 90000,
       .queued = 20000,
       .worst = 70000 + kExact,
       .worstAtEnd = kExact},
      {.name = "underrun with jitter",
       .jitter = 4000,
       .stallAt = 100,
       .stall = 90000,
       .queued = 20000,
       .worst = 74000 + kExact,
       .worstAtEnd = 4000 + kExact},
      // A device that runs fast is followed at once, one that runs slow once it has lasted.
      {.name = "device 0.1 % fast",
       .ppm = 1000,
       .worst = limit + 10 + kExact,
       .worstAtEnd = limit + 10 + kExact},
      {.name = "device 0.1 % slow",
       .ppm = -1000,
       .worst = late + 1000 + 10 + kExact,
       .worstAtEnd = late + 1000 + 10 + kExact},
  };
  for (const Scenario& s : scenarios) {
    Outcome o = run(s);
    EXPECT_LE(o.worst, s.worst) << s.name;
    EXPECT_LE(o.worstAtEnd, s.worstAtEnd) << s.name;
  }
}

}  // namespace
