// The one seam between the machine and what hosts it: a window on the desktop, or the headless
// back end with a virtual clock and scripted input. The machine (machine.h, mouse.h) holds every
// rule; a back end only keeps time, delivers input and shows the picture.
#pragma once
#include <cstdint>
#include <string_view>

// Thrown to end the program from anywhere (farewell, fatal stop, window closed, script over).
struct ProgramEnd {
  int status;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // The back end's clock in microseconds since it started; all timing comes from here.
  virtual int64_t now() = 0;
  // The local time of day, in seconds since midnight, at now() == 0.
  virtual double clockAtZero() = 0;

  // One read of the mouse or the keyboard: delivers pending input. The headless clock moves by
  // 1 ms; the window presents when a frame's time has passed and may block briefly when idle.
  virtual void inputPoll() = 0;
  // Lets time pass until `deadline`, or until a key arrives when `wakeOnKey`. Presents first if
  // the picture changed, so that what was drawn before a wait is seen for all of it.
  virtual void sleepUntil(int64_t deadline, bool wakeOnKey) = 0;
  // Called by drawing: presents when a frame's time has passed since the last present.
  virtual void drawn() = 0;

  // Mouse hardware as the driver sees it.
  virtual bool hasMouse() = 0;
  // The driver moved its pointer: move the desktop pointer with it.
  virtual void warpPointer(int x, int y) = 0;
  // The driver's range: keep the desktop pointer inside it as well.
  virtual void confinePointer(int x1, int y1, int x2, int y2) = 0;

  // The tone generator: `freq` Hz (0 = silence) from `start` for `length` microseconds.
  virtual void scheduleTone(int64_t start, int64_t length, int freq) = 0;
  // Silences the generator from `t` on and drops everything scheduled after it.
  virtual void silenceFrom(int64_t t) = 0;
  // The tone of `freq` Hz and `length` microseconds that will be queued to start at `start` once
  // the program's wait for the queue ends: a back end may wake its output or hand it over ahead.
  virtual void toneComing(int64_t /*start*/, int64_t /*length*/, int /*freq*/) {}

  // After a fatal stop: keep the message visible until a key, a click or the window closes.
  virtual void holdAfterFatal() = 0;

  // A prompt the program draws as graphics (Windows-31J), which a screen reader cannot read off
  // the picture: the page hands it to its live region; elsewhere it is already on the screen.
  virtual void prompt(std::string_view /*text*/) {}
};

Backend& backend();
void setBackend(Backend* b);
