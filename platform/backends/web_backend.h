// The browser back end: the picture on the page's canvas, the page's pointer (mouse, pen and
// finger) and keyboard, performance.now() as the clock and square waves on Web Audio. Its page
// side is web_backend.js; the program's waits give control back to the browser (Asyncify).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/backend.h"
#include "platform/compose.h"
#include "platform/machine.h"

class WebBackend : public Backend {
 public:
  // Starts the clock and hooks the page's canvas, keys and buttons.
  void open();
  // After the program: the last screen stays, with the page's closing line below it.
  void ended(int status);
  // The program stopped on something it did not expect: the page says so and how to go on.
  void failed();
  // Shows the picture again at once (the page switched its colours while the program waits for
  // input, which may be long); before open() there is nothing to show.
  void showAgain();

  int64_t now() override { return real() - lag_; }
  double clockAtZero() override { return clockAtZero_; }
  void inputPoll() override;
  void sleepUntil(int64_t deadline, bool wakeOnKey) override;
  void drawn() override;
  bool hasMouse() override { return true; }
  void warpPointer(int x, int y) override;
  void confinePointer(int x1, int y1, int x2, int y2) override;
  void scheduleTone(int64_t start, int64_t length, int freq) override;
  void silenceFrom(int64_t t) override;
  void toneComing(int64_t start, int64_t length, int freq) override;
  void prompt(std::string_view text) override;
  void holdAfterFatal() override;

  // The largest stretch the clock was held back to catch up with a late wake (the page's
  // figures and tests read it).
  int64_t largestCatchUp() const { return largestCatchUp_; }

 private:
  // Microseconds of performance.now() since open(), whatever the program has seen.
  int64_t real();
  // Hands control to the browser for at most `micros` (0: only once round its event loop);
  // input ends it early. True when input came.
  bool yieldFor(int64_t micros);
  // The program's clock falls `micros` further behind the real one.
  void holdBack(int64_t micros);
  // Takes what the page queued; true when anything came. With `untilAction`, true only for a
  // key or a button pressed (a fatal stop's message waits for one).
  bool pump(bool untilAction = false);

  bool changed() { return shown_.differs(real()); }
  void present(bool finalFrame = false);
  // Tells the page which rows of the text plane present() showed changed.
  void tellTextChanges();

  double zeroMs_ = 0;
  double clockAtZero_ = 0;
  // How far the program's clock is behind the real one: a wait that woke late (a hidden tab's
  // timers are slowed) ends at its deadline for the program, and the next waits are cut short
  // until the clock has caught up. Arrival times and the tone schedule stay as they would have
  // been.
  int64_t lag_ = 0;
  int64_t largestCatchUp_ = 0;

  std::vector<uint32_t> frame_;
  BandComposer composer_;
  bool ended_ = false;
  int64_t lastPresent_ = 0;  // these in real time
  int64_t lastYield_ = 0;
  int64_t lastActivity_ = 0;
  ShownFrame shown_;
  TextCell toldText_[kTextRows][kTextColumns] = {};

  // Relative motion of a mouse, in fractions of a pixel not yet moved.
  double restX_ = 0, restY_ = 0;
};
