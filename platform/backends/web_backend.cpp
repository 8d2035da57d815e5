#include "platform/backends/web_backend.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/compose.h"
#include "platform/keys.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/next_due.h"
#include "platform/pointer_keys.h"

// The page side, web_backend.js.
extern "C" {
void potoranInstall(double zeroMs, const uint32_t* arrow, int width, int height);
double potoranLocalSeconds();
int potoranNextEvent(int* event);
int potoranInputWaiting();
void potoranWait(int milliseconds);
void potoranBlit(const uint32_t* rgba, int firstRow, int endRow);
void potoranCursor(int visible, int x, int y);
void potoranTone(double startMs, double lengthMs, int freq);
void potoranSilence(double fromMs);
void potoranToneComing(double startMs, double lengthMs, int freq);
void potoranEnded(int status);
void potoranFailed();
void potoranTextChanged(int rows);
void potoranPrompt(const char* text, int bytes);
}

namespace {

constexpr int64_t kFrame = 16000;    // microseconds between presents
constexpr int64_t kIdleWait = 4000;  // longest wait of an idle input read
// Once nothing has happened for kRestAfter, the read waits until input comes or something is
// due (next_due.h): each wake-up costs the browser a millisecond of processor time.
constexpr int64_t kRestAfter = 250000;
constexpr int64_t kHeldUp = 100000;  // a wait this much longer than asked was held up
// A wait this long is for input alone: nothing is due.
constexpr int64_t kInputOnly = int64_t{86400} * 1000000;

// What the page queues: a key pressed, the pointer at a place or moved by some distance (in 1/256
// of a screen pixel), a button, a key released.
//   kKey          [1] the key's number, [2] bit 0 Shift held, bit 1 a repeat of a held key
//   kPointerAt    [1] x, [2] y
//   kPointerBy    [1] dx, [2] dy
//   kButton       [1] 0 left or 1 right, [2] 1 down or 0 up
//   kKeyReleased  [1] the key's number
// The pointer keys (pointer_keys.h) need Shift and the repeats with the arrows and Space (0x20),
// and Space's release, which ends its click: the page sends kKeyReleased at least for Space, and
// for a Space held down when the page loses the focus (its release would go elsewhere).
enum EventKind { kKey = 1, kPointerAt = 2, kPointerBy = 3, kButton = 4, kKeyReleased = 5 };
constexpr int kKeyShift = 1, kKeyRepeat = 2;

// The page's key numbers: printable ASCII as itself (Space 0x20), F1-F10 from 0x101 (0x201 with
// Shift), the arrows from 0x300 (up, down, left, right), Esc, Enter, Backspace and Tab as their
// control codes.
std::string keyCode(int code) {
  if (code >= 0x20 && code < 0x7F) return std::string(1, static_cast<char>(code));
  if (code > 0x100 && code <= 0x10A) return functionKey(code - 0x100);
  if (code > 0x200 && code <= 0x20A) return functionKey(code - 0x200, true);
  switch (code) {
    case 27:
      return kKeyEsc;
    case 13:
      return kKeyEnter;
    case 8:
      return kKeyBackspace;
    case 9:
      return kKeyTab;
    case 0x300:
      return kKeyUp;
    case 0x301:
      return kKeyDown;
    case 0x302:
      return kKeyLeft;
    case 0x303:
      return kKeyRight;
    default:
      return {};
  }
}

int pixel(int fixed, int limit) {
  return std::clamp(static_cast<int>(std::floor(fixed / 256.0)), 0, limit - 1);
}

}  // namespace

int64_t WebBackend::real() {
  return static_cast<int64_t>((emscripten_get_now() - zeroMs_) * 1000.0);
}

void WebBackend::open() {
  // The arrow, cut from a frame it was drawn into (black and white read the same in either byte
  // order); what it does not cover stays transparent.
  frame_.assign(size_t{kScreenWidth} * kScreenHeight, 0);
  drawPointerArrow(frame_.data(), 0, 0);
  constexpr int kArrowWidth = 11, kArrowHeight = 16;
  std::vector<uint32_t> arrow;
  for (int y = 0; y < kArrowHeight; ++y) {
    for (int x = 0; x < kArrowWidth; ++x) arrow.push_back(frame_[y * kScreenWidth + x]);
  }

  // The clock starts here; the time of day is read at the same instant.
  clockAtZero_ = potoranLocalSeconds();
  zeroMs_ = emscripten_get_now();
  potoranInstall(zeroMs_, arrow.data(), kArrowWidth, kArrowHeight);
  lastPresent_ = -kFrame;
}

void WebBackend::ended(int status) {
  ended_ = true;
  present(true);
  potoranEnded(status);
}

void WebBackend::failed() {
  potoranFailed();
}

void WebBackend::showAgain() {
  if (frame_.empty()) return;
  present(ended_);
}

// Events

bool WebBackend::pump(bool untilAction) {
  bool any = false, action = false;
  int event[4];
  while (int kind = potoranNextEvent(event)) {
    any = true;
    switch (kind) {
      case kKey: {
        std::string code = keyCode(event[1]);
        if (code.empty()) break;
        action = true;
        if (!untilAction) keyPressed(code, event[2] & kKeyShift, event[2] & kKeyRepeat);
        break;
      }
      case kKeyReleased: {
        std::string code = keyCode(event[1]);
        if (!code.empty() && !untilAction) keyReleased(code);
        break;
      }
      case kPointerAt:
        restX_ = restY_ = 0;
        pointerMovedTo(pixel(event[1], kScreenWidth), pixel(event[2], kScreenHeight));
        break;
      case kPointerBy: {
        // A mouse moves the driver's pointer on from where it is, wherever the driver put it.
        restX_ += event[1] / 256.0;
        restY_ += event[2] / 256.0;
        int dx = static_cast<int>(restX_), dy = static_cast<int>(restY_);
        restX_ -= dx;
        restY_ -= dy;
        if (dx != 0 || dy != 0) {
          pointerMovedTo(std::clamp(mouseDriver.x + dx, 0, kScreenWidth - 1),
                         std::clamp(mouseDriver.y + dy, 0, kScreenHeight - 1));
        }
        break;
      }
      case kButton:
        if (event[2]) action = true;
        if (!untilAction) buttonChanged(event[1], event[2] != 0);
        break;
      default:
        break;
    }
  }
  if (any) lastActivity_ = real();
  return untilAction ? action : any;
}

bool WebBackend::yieldFor(int64_t micros) {
  if (micros >= kInputOnly) {
    potoranWait(-1);
    lastYield_ = real();
    return potoranInputWaiting() != 0;
  }
  micros = std::max<int64_t>(micros, 0);
  int64_t due = real() + micros;
  potoranWait(static_cast<int>((micros + 999) / 1000));
  lastYield_ = real();
  // Held up far beyond the wait (a hidden tab's slowed timers, a frozen tab): for the program
  // the wait took its time, wherever it was waiting.
  int64_t late = lastYield_ - due;
  if (late > kHeldUp) holdBack(late);
  return potoranInputWaiting() != 0;
}

void WebBackend::holdBack(int64_t micros) {
  lag_ += micros;
  largestCatchUp_ = std::max(largestCatchUp_, lag_);
}

// Presenting

void WebBackend::present(bool finalFrame) {
  int64_t t = real();
  bool blink = finalFrame || blinkShown(t);
  if (shown_.pictureDiffers(blink)) {
    // The page draws the arrow itself; it is handed only the rows composed again.
    if (composer_.compose(frame_.data(), blink, false, false, PixelOrder::kRgba)) {
      int first = 0, end = 0;
      composer_.composedRows(first, end);
      potoranBlit(frame_.data(), first, end);
    }
  }
  bool cursor = !finalFrame && mouseCursorVisible();
  if (cursor != shown_.cursor || mouseDriver.x != shown_.x || mouseDriver.y != shown_.y) {
    potoranCursor(cursor, mouseDriver.x, mouseDriver.y);
  }
  shown_.record(blink, cursor);
  tellTextChanges();
  // Not activity: a blink or a clock on the screen would keep the reads from resting.
  lastPresent_ = t;
}

// The rows of the text plane whose characters changed since the last present, for the page's
// live region (a change of colour alone is not new text).
void WebBackend::tellTextChanges() {
  int rows = 0;
  for (int row = 0; row < kTextRows; ++row) {
    bool same = true;
    for (int column = 0; column < kTextColumns && same; ++column) {
      const TextCell& now = machine.text[row][column];
      const TextCell& told = toldText_[row][column];
      same = now.kind == told.kind && now.code == told.code;
    }
    if (same) continue;
    rows |= 1 << row;
    std::copy(std::begin(machine.text[row]), std::end(machine.text[row]), toldText_[row]);
  }
  if (rows) potoranTextChanged(rows);
}

// The services

void WebBackend::drawn() {
  // A long drawing is shown as it goes: the browser paints only when it has control.
  if (real() - lastYield_ < kFrame) return;
  if (changed()) present();
  yieldFor(0);
  pump();
}

void WebBackend::inputPoll() {
  int64_t t = real();
  if (changed()) {
    // Show it when a frame's time has passed; until then the browser has control.
    if (t - lastPresent_ < kFrame) yieldFor(lastPresent_ + kFrame - t);
    pump();
    present();
    return;
  }
  if (lag_ > 0) {
    // Behind the real clock: the read takes its time out of the lag.
    lag_ -= std::min(lag_, kIdleWait);
    pump();
    return;
  }
  int64_t wait = std::min(kIdleWait, ShownFrame::untilBlinkFlip(t));
  if (t - lastActivity_ > kRestAfter) {
    // Input ends the wait at once; else it lasts until something is due, or for good.
    int64_t at = now();
    int64_t due = nextDue(at, clockAtZero_);
    wait = due == kNothingDue ? kInputOnly : due - at;
  }
  yieldFor(wait);
  pump();
  if (changed()) present();
}

void WebBackend::sleepUntil(int64_t deadline, bool wakeOnKey) {
  int64_t entry = now();
  if (lag_ > 0 && deadline > entry) {
    int64_t spent = std::min(lag_, deadline - entry);
    lag_ -= spent;
  }
  if (changed()) present();
  pump();
  bool waited = false;
  for (;;) {
    if (wakeOnKey && !machine.keys.empty()) return;
    int64_t t = now();
    if (t >= deadline) break;
    // Until the deadline, unless there is something to present at the next frame: input ends
    // the wait anyway.
    int64_t wait = deadline - t;
    if (changed()) {
      int64_t r = real();
      if (r - lastPresent_ >= kFrame) {
        present();
      } else {
        wait = std::min(wait, lastPresent_ + kFrame - r);
      }
    }
    yieldFor(std::min(wait, ShownFrame::untilBlinkFlip(real())));
    waited = true;
    pump();
  }
  // Woken late (a hidden tab, a busy machine): for the program the wait ended at its deadline.
  int64_t late = now() - deadline;
  if (waited && late > 0) holdBack(late);
}

void WebBackend::holdAfterFatal() {
  pump(true);  // what was already waiting came before the message
  present();
  for (;;) {
    yieldFor(std::min<int64_t>(ShownFrame::untilBlinkFlip(real()), 500000));
    if (pump(true)) return;
    if (changed()) present();
  }
}

// The pointer: the page shows the driver's cursor, so the driver's position and range are all
// there is; a mouse moves it on from wherever it was put.

void WebBackend::warpPointer(int, int) {
  restX_ = restY_ = 0;
}

void WebBackend::confinePointer(int, int, int, int) {}

// Sound: rests go to the page's schedule too, which keeps the whole log for its tests.

void WebBackend::scheduleTone(int64_t start, int64_t length, int freq) {
  if (length <= 0 || freq < 0) return;
  potoranTone(start / 1000.0, length / 1000.0, freq);
}

void WebBackend::silenceFrom(int64_t t) {
  potoranSilence(t / 1000.0);
}

void WebBackend::toneComing(int64_t start, int64_t length, int freq) {
  potoranToneComing(start / 1000.0, length / 1000.0, freq);
}

void WebBackend::prompt(std::string_view text) {
  potoranPrompt(text.data(), static_cast<int>(text.size()));
}
