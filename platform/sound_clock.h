// Which time of the back end's clock each sample handed to a sound device stands for.
//
// A device asks for the next buffer when it has room. The thread that answers can only be late,
// never early: when a callback comes late and the device had enough queued to cover it, the
// following ones come quickly until it is full again, and nothing of the sample count is lost;
// when it had not (an underrun), the device went on without those samples and every later
// callback is late by the same amount. So lateness moves the clock only once it has lasted, and
// then by the least lateness seen, which no jitter of the callbacks inflates; a device that asks
// earlier than the sample count allows runs faster than the clock, and the clock follows it
// once it is ahead by more than a wake-up's jitter.
#pragma once
#include <cstdint>

class SoundClock {
 public:
  // How far the sample clock may run ahead of the device before it follows.
  static constexpr int64_t kDriftLimit = 20000;
  // Lateness that, lasting kSettle in every callback, counts as time the device lost: more
  // than a few late wake-ups add up to, which a device with samples queued absorbs.
  static constexpr int64_t kLateLimit = 20000;
  static constexpr int64_t kSettle = 1000000;

  explicit SoundClock(int rate = 48000) : rate_(rate) {}

  // Starts the next buffer. `due` is the clock time its first sample stands for when the
  // callback is on time.
  void startBuffer(int64_t due);
  // The clock time of sample i of the buffer being filled.
  int64_t sampleTime(int64_t i) const { return anchor_ + (samples_ + i) * 1000000 / rate_; }
  void finishBuffer(int samples) { samples_ += samples; }

 private:
  void anchorAt(int64_t t) {
    anchor_ = t;
    samples_ = 0;
    anchored_ = true;
    lateRun_ = false;
  }

  int rate_;
  bool anchored_ = false;
  int64_t anchor_ = 0;     // clock time of sample 0
  int64_t samples_ = 0;    // samples handed out since the anchor
  bool lateRun_ = false;   // the callbacks since lateSince_ all came later than kLateLimit
  int64_t lateSince_ = 0;  // due time of the first of them
  int64_t leastLate_ = 0;  // the least lateness among them
};
