// The window back end: the picture in an SDL window, the desktop's keyboard and mouse, the
// performance counter as the clock and a square-wave tone generator on the sound device.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/compose.h"
#include "platform/machine.h"
#include "platform/scaled_frame.h"
#include "platform/sound_clock.h"

class SdlBackend : public Backend {
 public:
  SdlBackend() = default;
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  // Opens the window; false with a reason when there is no display to open it on. The sound
  // device, when there is one, is opened once the program first rests or plays.
  bool open(std::string& error);
  void close();

  int64_t now() override;
  double clockAtZero() override { return clockAtZero_; }
  void inputPoll() override;
  void sleepUntil(int64_t deadline, bool wakeOnKey) override;
  void drawn() override;
  bool hasMouse() override { return true; }
  void warpPointer(int x, int y) override;
  void confinePointer(int x1, int y1, int x2, int y2) override;
  void scheduleTone(int64_t start, int64_t length, int freq) override;
  void silenceFrom(int64_t t) override;
  void holdAfterFatal() override;

  bool soundOpen() const { return audio_ != 0; }

 private:
  struct Tone {
    int64_t start, end;  // microseconds of the clock
    int freq;
  };

  // Events: handle one, or all that are waiting; true when any came.
  void handle(const SDL_Event& e);
  bool pumpAll();
  // Waits at most `micros` for an event, handling it when one comes; true when one came, and
  // then the caller pumps the rest.
  bool waitEvent(int64_t micros);

  bool changed() { return shown_.differs(now()); }
  void present();
  void show(SDL_Surface* surface, bool fresh);
  void convertRows(SDL_Surface* surface, const Placement& p, int y0, int y1);
  // Where the picture stands in the window now.
  Placement placement() const;

  void toggleFullscreen();
  void applyConfinement();
  bool logicalToWindow(int x, int y, int& wx, int& wy);
  void warpTo(int x, int y);
  void pointerFromWindow();
  bool focused() const;

  void openSound();
  static void audioCallback(void* self, Uint8* stream, int bytes);
  void render(int16_t* out, int samples);

  SDL_Window* window_ = nullptr;
  std::vector<uint32_t> frame_;       // the picture composed, 640x400
  std::vector<uint32_t> shownFrame_;  // what the window's surface holds of it
  BandComposer composer_;             // what frame_ was composed from, and which bands again
  // The surface the picture was last written to: another one, or another size, is written
  // whole with its borders.
  SDL_Surface* surface_ = nullptr;
  void* surfacePixels_ = nullptr;
  int surfaceW_ = 0, surfaceH_ = 0;
  bool resized_ = true;   // the window changed size since the last present
  bool exposed_ = false;  // the window was uncovered and wants all of itself again
  std::vector<SDL_Rect> rects_;
  std::vector<uint8_t> convertBuffer_;
  bool videoUp_ = false;

  Uint64 zero_ = 0;  // performance counter at now() == 0
  Uint64 ticksPerSecond_ = 1;
  double clockAtZero_ = 0;

  int64_t lastPresent_ = 0;
  int64_t lastPump_ = -1000000;
  int64_t lastActivity_ = 0;  // the last input
  ShownFrame shown_;
  bool fullscreenToggled_ = false;  // by the Alt+Enter presses handled since the last pump

  bool confined_ = false;
  int confine_[4] = {0, 0, 639, 399};

  // Sound: the schedule is shared with the callback under the device lock.
  SDL_AudioDeviceID audio_ = 0;
  bool audioUp_ = false;
  bool soundTried_ = false;  // openSound has run
  int rate_ = 48000;
  int64_t bufferMicros_ = 0;
  std::vector<Tone> tones_;
  SoundClock soundClock_;
};
