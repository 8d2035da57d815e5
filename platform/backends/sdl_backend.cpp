#include "platform/backends/sdl_backend.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "platform/compose.h"
#include "platform/keys.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/next_due.h"
#include "platform/pointer_keys.h"

namespace {

constexpr int64_t kFrame = 16000;    // microseconds between presents
constexpr int64_t kIdleWait = 4000;  // longest block of an idle input read
// Once nothing has happened for kRestAfter, the read waits until input comes or until something
// is due (next_due.h).
constexpr int64_t kRestAfter = 250000;
// A tone scheduled this late is still heard whole: more than the sound clock may run ahead of
// the clock before it follows, plus a late wake-up.
constexpr int64_t kLead = 30000;
static_assert(kLead > SoundClock::kDriftLimit);
constexpr int kAmplitude = 2400;

// The codes of the keys that type no character, as the keyboard buffer holds them.
std::string keyCode(SDL_Keycode key, Uint16 mod) {
  if (key >= SDLK_F1 && key <= SDLK_F10) return functionKey(key - SDLK_F1 + 1, mod & KMOD_SHIFT);
  switch (key) {
    case SDLK_ESCAPE:
      return kKeyEsc;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return kKeyEnter;
    case SDLK_BACKSPACE:
      return kKeyBackspace;
    case SDLK_TAB:
      return kKeyTab;
    case SDLK_UP:
      return kKeyUp;
    case SDLK_DOWN:
      return kKeyDown;
    case SDLK_LEFT:
      return kKeyLeft;
    case SDLK_RIGHT:
      return kKeyRight;
    default:
      return {};
  }
}

// The video drivers that show a window to someone: not the off-screen ones, which would let the
// program run unseen, nor Wayland where it cannot be reached (it would complain on stderr).
std::string displayDrivers() {
  const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  bool waylandReachable = (runtime && *runtime) || (wayland && wayland[0] == '/');
  std::string list;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    std::string name = SDL_GetVideoDriver(i);
    if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
    if (name == "wayland" && !waylandReachable) continue;
    list += (list.empty() ? "" : ",") + name;
  }
  return list;
}

// The X server went away: say so in one line and end at once (Xlib would print its own lines and
// run the exit handlers while the sound thread still plays).
int displayLost(::Display*) {
  static const char message[] = "potoran: the connection to the display was lost\n";
  ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
  (void)written;
  _exit(1);
}

// The window's title as UTF-8 in both WM_NAME and _NET_WM_NAME. SDL writes WM_NAME as a Latin-1
// STRING converted through the locale, which every reader of WM_NAME shows as mojibake.
void setX11Title(SDL_Window* window, std::string_view title) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  ::Display* display = info.info.x11.display;
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
  for (Atom name : {Atom{XA_WM_NAME}, XInternAtom(display, "_NET_WM_NAME", False)})
    XChangeProperty(display, info.info.x11.window, name, utf8, 8, PropModeReplace, bytes,
                    static_cast<int>(title.size()));
}

// Runs f with standard error sent to /dev/null: the sound library reports a missing card in
// many lines of its own, and the program runs silently then anyway.
template <typename F>
void quietly(F f) {
  int saved = dup(STDERR_FILENO);
  int null = ::open("/dev/null", O_WRONLY);
  if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
  f();
  if (saved >= 0) {
    dup2(saved, STDERR_FILENO);
    ::close(saved);
  }
  if (null >= 0) ::close(null);
}

}  // namespace

SdlBackend::~SdlBackend() {
  close();
}

bool SdlBackend::open(std::string& error) {
  // The window's own surface (shared memory on X11), not a GPU texture behind it: that would
  // load OpenGL.
  // Nothing of the desktop's session services is used before the first frame: the screen saver
  // is the desktop's to manage, and where no session bus is advertised none is looked for
  // (the bus library would start a helper to find one).
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
  // Nor does it compose characters: it reads printable ASCII alone, and the input method's
  // table of compose sequences took longer to parse than the rest of the start-up.
  setenv("XCOMPOSEFILE", "/dev/null", 0);
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
  if (!chosen || !*chosen) SDL_SetHint(SDL_HINT_VIDEODRIVER, displayDrivers().c_str());
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("no display to open a window on (") + SDL_GetError() + ")";
    return false;
  }
  videoUp_ = true;
  if (std::string_view(SDL_GetCurrentVideoDriver()) == "x11") XSetIOErrorHandler(displayLost);

  // The largest whole scale that fits the desktop.
  SDL_Rect usable{0, 0, kScreenWidth, kScreenHeight};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, kScreenWidth, kScreenHeight};
  int scale = std::max(1, std::min(usable.w / kScreenWidth, usable.h / kScreenHeight));

  const char* title = reinterpret_cast<const char*>(u8"ポトラン");
  // Shown only once its title is right, so that no reader sees another one.
  window_ =
      SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth * scale,
                       kScreenHeight * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  if (!window_) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    close();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kScreenWidth / 2, kScreenHeight / 2);
  // The picture is written straight into the window's surface at a whole scale, row by row (no
  // renderer: its stretch goes a pixel at a time, and a GPU one would load OpenGL).
  if (!SDL_GetWindowSurface(window_)) {
    error = std::string("cannot draw in the window: ") + SDL_GetError();
    close();
    return false;
  }
  setX11Title(window_, title);
  SDL_ShowWindow(window_);
  frame_.assign(size_t{kScreenWidth} * kScreenHeight, 0xFF000000u);
  shownFrame_.assign(frame_.size(), 0);
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();

  // The clock starts here; the time of day is read at the same instant.
  ticksPerSecond_ = SDL_GetPerformanceFrequency();
  timespec wall{};
  clock_gettime(CLOCK_REALTIME, &wall);
  zero_ = SDL_GetPerformanceCounter();
  tm local{};
  time_t seconds = wall.tv_sec;
  localtime_r(&seconds, &local);
  clockAtZero_ = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + wall.tv_nsec / 1e9;
  lastPresent_ = -kFrame;

  // The sound device is opened later, when the program first rests or queues a tone: the
  // first frame need not wait for it.
  return true;
}

// Sound when there is a device; without one the program runs silently, and the sound library
// is shut at once (it would go on looking for a card ten times a second).
void SdlBackend::openSound() {
  if (soundTried_) return;
  soundTried_ = true;
  int audioInit = -1;
  quietly([&] { audioInit = SDL_InitSubSystem(SDL_INIT_AUDIO); });
  if (audioInit != 0) return;
  SDL_AudioSpec want{}, have{};
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;
  want.callback = &SdlBackend::audioCallback;
  want.userdata = this;
  quietly([&] {
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                 SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  });
  if (audio_ == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  audioUp_ = true;
  rate_ = have.freq;
  soundClock_ = SoundClock(rate_);
  bufferMicros_ = int64_t{have.samples} * 1000000 / rate_;
  SDL_PauseAudioDevice(audio_, 0);
}

void SdlBackend::close() {
  if (audio_ != 0) SDL_CloseAudioDevice(audio_);
  audio_ = 0;
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
  if (videoUp_ || audioUp_) SDL_Quit();
  videoUp_ = audioUp_ = false;
}

int64_t SdlBackend::now() {
  Uint64 ticks = SDL_GetPerformanceCounter() - zero_;
  return static_cast<int64_t>(ticks / ticksPerSecond_ * 1000000 +
                              ticks % ticksPerSecond_ * 1000000 / ticksPerSecond_);
}

// Events

bool SdlBackend::focused() const {
  return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void SdlBackend::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      throw ProgramEnd{0};
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          throw ProgramEnd{0};
        case SDL_WINDOWEVENT_EXPOSED:
          shown_.redraw = exposed_ = true;
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
          shown_.redraw = resized_ = true;
          applyConfinement();
          pointerFromWindow();
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
          shown_.redraw = true;
          applyConfinement();
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN: {
      SDL_Keycode key = e.key.keysym.sym;
      Uint16 mod = e.key.keysym.mod;
      if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && (mod & KMOD_ALT)) {
        if (!e.key.repeat) fullscreenToggled_ = !fullscreenToggled_;
        break;
      }
      // Space types its character as text input; as a pointer key its press and release count.
      std::string code = key == SDLK_SPACE && pointerKeysOn() ? " " : keyCode(key, mod);
      if (!code.empty()) keyPressed(code, mod & KMOD_SHIFT, e.key.repeat != 0);
      break;
    }
    case SDL_KEYUP:
      if (e.key.keysym.sym == SDLK_SPACE) keyReleased(" ");
      break;
    case SDL_TEXTINPUT:
      for (const char* p = e.text.text; *p; ++p) {
        if (*p == ' ' && pointerKeysOn()) continue;  // the key press has it
        if (*p >= 0x20 && *p < 0x7F) keyboardPush(std::string(1, *p));
      }
      break;
    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      int mx, my;
      placement().toScreen(e.motion.x, e.motion.y, mx, my);
      pointerMovedTo(std::clamp(mx, 0, kScreenWidth - 1), std::clamp(my, 0, kScreenHeight - 1));
      if (confined_ && focused()) {
        // Where the mouse rectangle does not hold, back inside the range.
        int cx = std::clamp(mx, confine_[0], confine_[2]);
        int cy = std::clamp(my, confine_[1], confine_[3]);
        if (cx != mx || cy != my) warpTo(cx, cy);
      }
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      if (e.button.button == SDL_BUTTON_LEFT) buttonChanged(0, e.type == SDL_MOUSEBUTTONDOWN);
      if (e.button.button == SDL_BUTTON_RIGHT) buttonChanged(1, e.type == SDL_MOUSEBUTTONDOWN);
      break;
    default:
      break;
  }
}

bool SdlBackend::pumpAll() {
  bool any = false;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    any = true;
    handle(e);
  }
  // Once for all the Alt+Enter presses that were waiting, by their parity: switching for each
  // of a pile of them only redraws the window at every size in between.
  if (fullscreenToggled_) {
    fullscreenToggled_ = false;
    toggleFullscreen();
  }
  lastPump_ = now();
  if (any) lastActivity_ = lastPump_;
  return any;
}

bool SdlBackend::waitEvent(int64_t micros) {
  if (micros <= 0) return false;
  if (micros < 1500) {
    // Below the event wait's millisecond steps.
    timespec pause{0, static_cast<long>(micros * 1000)};
    nanosleep(&pause, nullptr);
    return false;
  }
  // Pumps first, and returns at once when an event is already waiting. Beyond a day the wait
  // is for input alone (-1): the display's connection wakes it for input, a resize, an exposure
  // or the display's loss.
  int ms = micros >= int64_t{86400} * 1000000 ? -1 : static_cast<int>(micros / 1000);
  SDL_Event e;
  bool got = SDL_WaitEventTimeout(&e, ms) != 0;
  lastPump_ = now();
  if (got) {
    lastActivity_ = lastPump_;
    handle(e);
  }
  return got;
}

// Presenting

Placement SdlBackend::placement() const {
  int w = kScreenWidth, h = kScreenHeight;
  if (window_) SDL_GetWindowSize(window_, &w, &h);
  return Placement::inWindow(w, h);
}

void SdlBackend::present() {
  int64_t t = now();
  bool blink = blinkShown(t);
  bool cursor = mouseCursorVisible();
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  const bool fresh = !surface || resized_ || surface != surface_ ||
                     surface->pixels != surfacePixels_ || surface->w != surfaceW_ ||
                     surface->h != surfaceH_;
  if (surface && fresh) {
    surface_ = surface;
    surfacePixels_ = surface->pixels;
    surfaceW_ = surface->w;
    surfaceH_ = surface->h;
    resized_ = false;
  }
  // A new surface holds nothing of the picture.
  composer_.compose(frame_.data(), blink, cursor, fresh, PixelOrder::kArgb);
  if (surface) show(surface, fresh);
  shown_.record(blink, cursor);
  lastPresent_ = t;
}

// Writes the rows of the frame that differ from what the surface holds, and hands the window
// only those. A surface made anew (the window resized) gets every row and its borders cleared.
void SdlBackend::show(SDL_Surface* surface, bool fresh) {
  const Placement p = Placement::inWindow(surface->w, surface->h);
  const SDL_PixelFormat* format = surface->format;
  // Where the surface's pixels are 0x..RRGGBB words the frame goes in as it is; any other
  // layout, through a row converted on the way.
  const bool direct = format->BytesPerPixel == 4 && format->Rmask == 0xFF0000u &&
                      format->Gmask == 0xFF00u && format->Bmask == 0xFFu;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  if (fresh) {
    const Uint32 black = SDL_MapRGB(format, 0, 0, 0);
    const SDL_Rect borders[4] = {{0, 0, surface->w, p.y},
                                 {0, p.y + p.h, surface->w, surface->h - p.y - p.h},
                                 {0, p.y, p.x, p.h},
                                 {p.x + p.w, p.y, surface->w - p.x - p.w, p.h}};
    for (const SDL_Rect& r : borders) {
      if (r.w > 0 && r.h > 0) SDL_FillRect(surface, &r, black);
    }
  }
  rects_.clear();
  auto windowRow = [&](int y) { return p.y + (p.scale ? y * p.scale : y * p.h / kScreenHeight); };
  for (int y = 0; y < kScreenHeight;) {
    // Only the bands composed again can differ.
    auto rowDiffers = [&](int r) {
      return fresh || (composer_.composed(r / 16) &&
                       std::memcmp(&frame_[r * kScreenWidth], &shownFrame_[r * kScreenWidth],
                                   kScreenWidth * 4) != 0);
    };
    if (!rowDiffers(y)) {
      ++y;
      continue;
    }
    int end = y + 1;
    while (end < kScreenHeight && rowDiffers(end)) ++end;
    std::memcpy(&shownFrame_[y * kScreenWidth], &frame_[y * kScreenWidth],
                size_t{4} * kScreenWidth * (end - y));
    if (direct) {
      scaleRows(frame_.data(), y, end, p, static_cast<uint8_t*>(surface->pixels), surface->pitch);
    } else {
      convertRows(surface, p, y, end);
    }
    int top = windowRow(y), bottom = end == kScreenHeight ? p.y + p.h : windowRow(end);
    if (bottom > top) rects_.push_back({p.x, top, p.w, bottom - top});
    y = end;
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (fresh || exposed_) {
    // Uncovered, the window wants all of itself again, borders too.
    SDL_UpdateWindowSurface(window_);
  } else if (!rects_.empty()) {
    SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
  }
  exposed_ = false;
}

// Rows [y0, y1) scaled into a window-wide row of 0xAARRGGBB pixels, converted into the surface.
void SdlBackend::convertRows(SDL_Surface* surface, const Placement& p, int y0, int y1) {
  const int pitch = 4 * surface->w;
  convertBuffer_.resize(size_t{4} * surface->w * surface->h);
  scaleRows(frame_.data(), y0, y1, p, convertBuffer_.data(), pitch);
  int top = p.y + (p.scale ? y0 * p.scale : 0), bottom = p.scale ? p.y + y1 * p.scale : p.y + p.h;
  auto* out = static_cast<uint8_t*>(surface->pixels);
  SDL_ConvertPixels(
      p.w, bottom - top, SDL_PIXELFORMAT_ARGB8888,
      convertBuffer_.data() + ptrdiff_t{top} * pitch + ptrdiff_t{p.x} * 4, pitch,
      surface->format->format,
      out + ptrdiff_t{top} * surface->pitch + ptrdiff_t{p.x} * surface->format->BytesPerPixel,
      surface->pitch);
}

// The services

void SdlBackend::drawn() {
  int64_t t = now();
  if (t - lastPump_ >= kFrame) pumpAll();
  if (t - lastPresent_ >= kFrame && changed()) present();
}

void SdlBackend::inputPoll() {
  if (changed()) {
    pumpAll();
  } else {
    // Any input still wakes the wait at once; a menu left alone rests until something is due.
    int64_t t = now();
    if (t - lastActivity_ > kRestAfter && !soundTried_) {
      openSound();
      t = now();
    }
    int64_t due = nextDue(t, clockAtZero_);
    int64_t wait = due == kNothingDue ? kNothingDue : due - t;
    if (t - lastActivity_ <= kRestAfter) wait = std::min(wait, kIdleWait);
    if (waitEvent(wait)) {
      pumpAll();
    } else if (!textHasBlinking()) {
      return;  // nothing came, so nothing changed
    }
  }
  if (changed() && now() - lastPresent_ >= kFrame) present();
}

void SdlBackend::sleepUntil(int64_t deadline, bool wakeOnKey) {
  if (changed()) present();
  pumpAll();
  for (;;) {
    if (wakeOnKey && !machine.keys.empty()) return;
    int64_t t = now();
    if (t >= deadline) return;
    // Input ends the wait at once; only a change waiting for its frame, or a blink, sooner.
    int64_t wait = deadline - t;
    if (changed()) {
      if (t - lastPresent_ >= kFrame) {
        present();
      } else {
        wait = std::min(wait, lastPresent_ + kFrame - t);
      }
    }
    if (waitEvent(std::min(wait, ShownFrame::untilBlinkFlip(t)))) pumpAll();
  }
}

void SdlBackend::holdAfterFatal() {
  if (!window_) return;
  // What was already waiting came before the message.
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT ||
        (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
      return;
    }
  }
  present();
  for (;;) {
    int64_t t = now();
    int64_t wait = std::min<int64_t>(ShownFrame::untilBlinkFlip(t), 1000000);
    if (SDL_WaitEventTimeout(&e, static_cast<int>(wait / 1000) + 1)) {
      switch (e.type) {
        case SDL_QUIT:
        case SDL_MOUSEBUTTONDOWN:
          return;
        case SDL_KEYDOWN: {
          SDL_Keycode key = e.key.keysym.sym;
          if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT)) {
            if (!e.key.repeat) toggleFullscreen();
            break;
          }
          bool modifier = key == SDLK_LSHIFT || key == SDLK_RSHIFT || key == SDLK_LCTRL ||
                          key == SDLK_RCTRL || key == SDLK_LALT || key == SDLK_RALT ||
                          key == SDLK_LGUI || key == SDLK_RGUI || key == SDLK_CAPSLOCK ||
                          key == SDLK_NUMLOCKCLEAR || key == SDLK_MODE;
          if (!modifier) return;
          break;
        }
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_CLOSE) return;
          shown_.redraw = resized_ = true;
          break;
        case SDL_MOUSEMOTION:
          if (e.motion.which != SDL_TOUCH_MOUSEID) {
            pointerMovedTo(std::clamp(e.motion.x, 0, kScreenWidth - 1),
                           std::clamp(e.motion.y, 0, kScreenHeight - 1));
          }
          break;
        default:
          break;
      }
    }
    if (changed()) present();
  }
}

// The desktop pointer

bool SdlBackend::logicalToWindow(int x, int y, int& wx, int& wy) {
  if (!window_) return false;
  placement().toWindow(x, y, wx, wy);
  return true;
}

void SdlBackend::warpTo(int x, int y) {
  // The middle of the logical pixel, so that it reads back as the same pixel.
  int wx, wy, nx, ny;
  if (!logicalToWindow(x, y, wx, wy) || !logicalToWindow(x + 1, y + 1, nx, ny)) return;
  // SDL does not warp while the pointer barrier of a mouse rectangle stands.
  bool barrier = SDL_GetWindowMouseRect(window_) != nullptr;
  if (barrier) SDL_SetWindowMouseRect(window_, nullptr);
  SDL_WarpMouseInWindow(window_, (wx + nx) / 2, (wy + ny) / 2);
  if (barrier) applyConfinement();
}

// A motion that came with a resize was converted at the old scale: the pointer again, at the
// new one.
void SdlBackend::pointerFromWindow() {
  if (!window_ || SDL_GetMouseFocus() != window_) return;
  int mx, my, lx, ly;
  SDL_GetMouseState(&mx, &my);
  placement().toScreen(mx, my, lx, ly);
  pointerMovedTo(std::clamp(lx, 0, kScreenWidth - 1), std::clamp(ly, 0, kScreenHeight - 1));
}

void SdlBackend::warpPointer(int x, int y) {
  if (!window_ || (!focused() && SDL_GetMouseFocus() != window_)) return;
  warpTo(x, y);
}

void SdlBackend::confinePointer(int x1, int y1, int x2, int y2) {
  const int range[4] = {std::clamp(std::min(x1, x2), 0, kScreenWidth - 1),
                        std::clamp(std::min(y1, y2), 0, kScreenHeight - 1),
                        std::clamp(std::max(x1, x2), 0, kScreenWidth - 1),
                        std::clamp(std::max(y1, y2), 0, kScreenHeight - 1)};
  // Screens set their range on every pass: the same range again changes nothing, and setting
  // it anew on the desktop (pointer barriers, on X) kept the program from ever resting.
  if (std::equal(range, range + 4, confine_)) return;
  std::copy(range, range + 4, confine_);
  // The whole screen is no confinement: the pointer may leave the window.
  confined_ = confine_[0] > 0 || confine_[1] > 0 || confine_[2] < kScreenWidth - 1 ||
              confine_[3] < kScreenHeight - 1;
  applyConfinement();
}

void SdlBackend::applyConfinement() {
  if (!window_) return;
  int wx1, wy1, wx2, wy2;
  if (!confined_ || !focused() || !logicalToWindow(confine_[0], confine_[1], wx1, wy1) ||
      !logicalToWindow(confine_[2] + 1, confine_[3] + 1, wx2, wy2)) {
    SDL_SetWindowMouseRect(window_, nullptr);
    return;
  }
  SDL_Rect r{wx1, wy1, std::max(1, wx2 - wx1), std::max(1, wy2 - wy1)};
  SDL_SetWindowMouseRect(window_, &r);
}

void SdlBackend::toggleFullscreen() {
  bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
              SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  shown_.redraw = resized_ = true;
  applyConfinement();
}

// Sound

void SdlBackend::scheduleTone(int64_t start, int64_t length, int freq) {
  if (!soundTried_ && length > 0 && freq > 0) openSound();
  if (audio_ == 0 || length <= 0 || freq <= 0 || freq >= rate_ / 2) return;
  SDL_LockAudioDevice(audio_);
  Tone tone{start, start + length, freq};
  auto at = std::upper_bound(tones_.begin(), tones_.end(), start,
                             [](int64_t s, const Tone& t) { return s < t.start; });
  tones_.insert(at, tone);
  SDL_UnlockAudioDevice(audio_);
}

void SdlBackend::silenceFrom(int64_t t) {
  if (audio_ == 0) return;
  SDL_LockAudioDevice(audio_);
  std::erase_if(tones_, [t](const Tone& tone) { return tone.start >= t; });
  for (Tone& tone : tones_) tone.end = std::min(tone.end, t);
  SDL_UnlockAudioDevice(audio_);
}

void SdlBackend::audioCallback(void* self, Uint8* stream, int bytes) {
  static_cast<SdlBackend*>(self)->render(reinterpret_cast<int16_t*>(stream),
                                         bytes / static_cast<int>(sizeof(int16_t)));
}

// Runs on the sound thread with the device locked. The buffer being filled is given the clock's
// time a buffer and a little more ago, so that a tone scheduled as it starts is heard whole.
void SdlBackend::render(int16_t* out, int samples) {
  soundClock_.startBuffer(now() - bufferMicros_ - kLead);
  int64_t first = soundClock_.sampleTime(0);
  std::erase_if(tones_, [first](const Tone& tone) { return tone.end <= first; });
  size_t k = 0;
  for (int i = 0; i < samples; ++i) {
    int64_t t = soundClock_.sampleTime(i);
    while (k < tones_.size() && tones_[k].end <= t) ++k;
    int16_t v = 0;
    if (k < tones_.size() && tones_[k].start <= t) {
      const Tone& tone = tones_[k];
      int64_t phase = (t - tone.start) * tone.freq % 1000000;
      v = phase < 500000 ? kAmplitude : -kAmplitude;
    }
    out[i] = v;
  }
  soundClock_.finishBuffer(samples);
}
