// Timings of the drawing primitives and of presenting a frame, each beside the plain memory
// operation that bounds it.
//
// BM_MemsetPage          memset of one 640x400 page of colour indexes: the limit for page fills.
// BM_FillBoxFullScreen   fillBox(0, 0, 639, 399) over the whole page; compare with BM_MemsetPage.
// BM_FloodFillEmptyPage  floodFill from the centre of an empty page, border colour absent, the
//                        fill colour alternating so every pass repaints; compare with
//                        BM_MemsetPage.
// BM_FloodFillDot        a station dot as the program draws one: drawCircle of radius 3 and
//                        floodFill inside it, the colour its own border, alternating.
// BM_DrawCircleClipped   drawCircle of radius 300 at the centre, clipped to the screen.
// BM_MemcpyFrame         memcpy of one 640x400 ARGB frame: the limit for presenting.
// BM_ComposeFrame/0      composeFrame of the displayed page, text plane empty; vs BM_MemcpyFrame.
// BM_ComposeFrame/1      composeFrame with every text cell holding a character; vs BM_MemcpyFrame.
// BM_UploadFrame         SDL_UpdateTexture of a composed frame to a streaming texture (software
//                        renderer, dummy or offscreen video driver); vs BM_MemcpyFrame.
// BM_PresentFrame        a present's conversion and upload as the window did them: the texture
//                        locked, the frame composed into it, unlocked; vs BM_MemcpyFrame.
// BM_PresentStretched/k  a whole present at scale k (1-4) as the window did it: that, then the
//                        window cleared and the texture stretched onto it by the software
//                        renderer, and presented (dummy video driver).
// BM_PresentRowCopy/k    the same as the window does it now: the frame composed, each row
//                        repeated k times a pixel and copied k times into the window's surface.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/records.h"
#include "platform/backends/headless.h"
#include "platform/compose.h"
#include "platform/machine.h"
#include "platform/scaled_frame.h"

namespace {

constexpr size_t kPageBytes = size_t{kScreenWidth} * kScreenHeight;
constexpr size_t kFrameBytes = kPageBytes * sizeof(uint32_t);

// The primitives report to a back end: a headless one whose script never ends.
HeadlessBackend& headless() {
  static HeadlessBackend* b = [] {
    Script script;
    std::string error;
    if (!parseScript("wait 100000000\n", script, error)) std::abort();
    return new HeadlessBackend(std::move(script), [](const ScriptCommand&) {});
  }();
  return *b;
}

void freshMachine() {
  setBackend(&headless());
  resetProgramState();
  setScreen(3, 0, 0);
}

void BM_MemsetPage(benchmark::State& state) {
  static uint8_t page[kPageBytes];
  int c = 0;
  for (auto _ : state) {
    std::memset(page, c, sizeof page);
    benchmark::DoNotOptimize(page);
    benchmark::ClobberMemory();
    c = (c + 1) & 15;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPageBytes));
}
BENCHMARK(BM_MemsetPage);

void BM_FillBoxFullScreen(benchmark::State& state) {
  freshMachine();
  int c = 0;
  for (auto _ : state) {
    fillBox(0, 0, 639, 399, c);
    benchmark::ClobberMemory();
    c = (c + 1) & 15;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPageBytes));
}
BENCHMARK(BM_FillBoxFullScreen);

void BM_FloodFillEmptyPage(benchmark::State& state) {
  freshMachine();
  int c = 1;
  for (auto _ : state) {
    floodFill(320, 200, c, 15);
    benchmark::ClobberMemory();
    c = c == 1 ? 2 : 1;
  }
  if (machine.pages[0][0] != 1 && machine.pages[0][0] != 2) {
    state.SkipWithError("floodFill did not cover the page");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPageBytes));
}
BENCHMARK(BM_FloodFillEmptyPage);

void BM_FloodFillDot(benchmark::State& state) {
  freshMachine();
  fillBox(0, 0, 639, 399, 7);
  int c = 1;
  for (auto _ : state) {
    drawCircle(140, 201, 3.0f, c);
    floodFill(140, 201, c, c);
    benchmark::ClobberMemory();
    c = c == 1 ? 2 : 1;
  }
  if (machine.pages[0][201 * kScreenWidth + 140] != 3 - c) {
    state.SkipWithError("floodFill did not fill the dot");
  }
}
BENCHMARK(BM_FloodFillDot);

void BM_DrawCircleClipped(benchmark::State& state) {
  freshMachine();
  int c = 1;
  for (auto _ : state) {
    drawCircle(320, 200, 300.0f, c);
    benchmark::ClobberMemory();
    c = (c & 15) + 1;
  }
}
BENCHMARK(BM_DrawCircleClipped);

// A page with every colour on it, so the palette lookup sees no single repeated index.
void stripedPage() {
  freshMachine();
  for (int i = 0; i < 16; ++i) fillBox(i * 40, 0, i * 40 + 39, 399, i);
}

void fullTextPlane() {
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      TextCell& cell = machine.text[row][column];
      cell.kind = TextCell::kSingle;
      cell.attribute = static_cast<uint8_t>(1 + (row + column) % 7);
      cell.code = static_cast<uint16_t>('A' + (row * kTextColumns + column) % 26);
    }
  }
}

void BM_MemcpyFrame(benchmark::State& state) {
  std::vector<uint32_t> from(kPageBytes, 0xFF123456u), to(kPageBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kFrameBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}
BENCHMARK(BM_MemcpyFrame);

// Argument 1: every text cell holds a character.
void BM_ComposeFrame(benchmark::State& state) {
  stripedPage();
  if (state.range(0)) fullTextPlane();
  std::vector<uint32_t> frame(kPageBytes);
  for (auto _ : state) {
    composeFrame(frame.data(), true);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}
BENCHMARK(BM_ComposeFrame)->Arg(0)->Arg(1);

// A window with a software renderer and a streaming texture as the window back end had; opened
// once, on the first benchmark that needs it, with a video driver that needs no display.
struct Screen {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  std::string error;

  Screen() {
    for (const char* driver : {"dummy", "offscreen"}) {
      SDL_setenv("SDL_VIDEODRIVER", driver, 1);
      if (open()) return;
      error += std::string(driver) + ": " + SDL_GetError() + "; ";
      close();
    }
  }
  ~Screen() { close(); }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  bool open() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    window = SDL_CreateWindow("bench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                              kScreenWidth, kScreenHeight, SDL_WINDOW_HIDDEN);
    if (!window) return false;
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) return false;
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                kScreenWidth, kScreenHeight);
    return texture != nullptr;
  }
  void close() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    SDL_Quit();
  }
  bool ready() const { return texture != nullptr; }
};

Screen& screen() {
  static Screen s;
  return s;
}

void BM_UploadFrame(benchmark::State& state) {
  Screen& s = screen();
  if (!s.ready()) {
    state.SkipWithError(("no SDL texture: " + s.error).c_str());
    return;
  }
  stripedPage();
  std::vector<uint32_t> frame(kPageBytes);
  composeFrame(frame.data(), true);
  for (auto _ : state) {
    SDL_UpdateTexture(s.texture, nullptr, frame.data(), kScreenWidth * 4);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}
BENCHMARK(BM_UploadFrame);

void BM_PresentFrame(benchmark::State& state) {
  Screen& s = screen();
  if (!s.ready()) {
    state.SkipWithError(("no SDL texture: " + s.error).c_str());
    return;
  }
  stripedPage();
  for (auto _ : state) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(s.texture, nullptr, &pixels, &pitch) != 0 || pitch != kScreenWidth * 4) {
      state.SkipWithError("the texture's rows are not the frame's");
      break;
    }
    composeFrame(static_cast<uint32_t*>(pixels), true);
    SDL_UnlockTexture(s.texture);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}
BENCHMARK(BM_PresentFrame);

// A whole present at scale `state.range(0)` into a window of that size, the two ways: through
// the software renderer as the window did (the frame composed into a streaming texture, the
// window cleared, the texture stretched onto it, presented), and as it does now (the frame
// composed, each row repeated and copied into the window's surface, the surface handed over).
// The dummy video driver's surface stands for the window's; the X server's share is not in it.
struct ScaledWindow {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  explicit ScaledWindow(int scale, bool withRenderer) {
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    window = SDL_CreateWindow("bench", 0, 0, kScreenWidth * scale, kScreenHeight * scale,
                              SDL_WINDOW_HIDDEN);
    if (!window || !withRenderer) return;
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) return;
    SDL_RenderSetLogicalSize(renderer, kScreenWidth, kScreenHeight);
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                kScreenWidth, kScreenHeight);
  }
  ~ScaledWindow() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  ScaledWindow(const ScaledWindow&) = delete;
  ScaledWindow& operator=(const ScaledWindow&) = delete;
};

void BM_PresentStretched(benchmark::State& state) {
  ScaledWindow w(static_cast<int>(state.range(0)), true);
  if (!w.texture) {
    state.SkipWithError("no software renderer on the dummy driver");
    return;
  }
  stripedPage();
  for (auto _ : state) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(w.texture, nullptr, &pixels, &pitch) != 0 || pitch != kScreenWidth * 4) {
      state.SkipWithError("the texture's rows are not the frame's");
      break;
    }
    composeFrame(static_cast<uint32_t*>(pixels), true);
    SDL_UnlockTexture(w.texture);
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
    SDL_RenderPresent(w.renderer);
  }
}
BENCHMARK(BM_PresentStretched)->DenseRange(1, 4)->Unit(benchmark::kMicrosecond);

void BM_PresentRowCopy(benchmark::State& state) {
  int scale = static_cast<int>(state.range(0));
  ScaledWindow w(scale, false);
  SDL_Surface* surface = w.window ? SDL_GetWindowSurface(w.window) : nullptr;
  if (!surface || surface->format->BytesPerPixel != 4) {
    state.SkipWithError("no 32-bit window surface on the dummy driver");
    return;
  }
  stripedPage();
  std::vector<uint32_t> frame(kPageBytes);
  const Placement p = Placement::inWindow(surface->w, surface->h);
  for (auto _ : state) {
    composeFrame(frame.data(), true);
    scaleRows(frame.data(), 0, kScreenHeight, p, static_cast<uint8_t*>(surface->pixels),
              surface->pitch);
    SDL_UpdateWindowSurface(w.window);
  }
}
BENCHMARK(BM_PresentRowCopy)->DenseRange(1, 4)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
