// The screen, input, clock and sound services: the 640x400 sixteen-colour screen with two pages
// and a palette, the 80x25 text plane laid over it, the viewport, the drawing primitives, the
// keyboard buffer, the time of day, the tone generator and the fatal stop.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/numbers.h"

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 400;
constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;

// One character cell of the text plane. A double-byte character fills two cells: the left one
// holds the code, the right one only marks that it is taken.
struct TextCell {
  enum Kind : uint8_t { kBlank, kSingle, kDoubleLeft, kDoubleRight };
  Kind kind = kBlank;
  uint8_t attribute = 0;
  uint16_t code = 0;  // the byte, or lead * 256 + trail for a double-byte character
  bool operator==(const TextCell&) const = default;
};

struct Viewport {
  int x1 = 0, y1 = 0, x2 = kScreenWidth - 1, y2 = kScreenHeight - 1;
  bool relative = false;
};

struct ToneLogEntry {
  int64_t start;   // microseconds of the back end's clock
  int frequency;   // Hz, 0 for a rest
  int64_t length;  // microseconds
};

// The machine's whole state, one program-wide record.
struct Machine {
  uint8_t pages[2][kScreenWidth * kScreenHeight] = {};
  uint8_t palette[16][3] = {};  // red, green, blue, 0-15 each
  int colourMode = 0;           // 0 until the first setScreen
  int activePage = 0;
  int displayPage = 0;
  TextCell text[kTextRows][kTextColumns] = {};
  int textRow = 1, textColumn = 1, textAttribute = 7;
  Viewport viewport;
  bool viewportSet = false;
  std::deque<std::string> keys;
  bool waitingForKey = false;         // in a wait that only a key ends in practice (a notice)
  int64_t toneBusyUntil = 0;          // when the last queued tone or rest ends
  std::vector<ToneLogEntry> toneLog;  // every tone and rest started, while keepToneLog
  bool keepToneLog = true;            // the window has no use for it
  bool pictureChanged = true;         // since the back end last presented
  // When the program last read the time of day and the clock in milliseconds (next_due.h).
  int64_t timeOfDayReadAt = INT64_MIN / 2;
  int64_t clockReadAt = INT64_MIN / 2;
};

extern Machine machine;

// Back to the state at program start (the runner and the tests start every run from it).
void resetMachine();

// Screen and pages
void setScreen(int colourMode, int activePage, int displayPage);
void copyPage(int source, int destination);
void setPaletteEntry(int index, int32_t value);
void clearScreen();
void clearText();
// A prompt drawn as graphics, for a screen reader where the back end has one (the page).
void sayPrompt(std::string_view text);
void setViewport(Coord x1, Coord y1, Coord x2, Coord y2, bool screenCoordinates);

// Drawing, clipped to the viewport
void drawLine(Coord x1, Coord y1, Coord x2, Coord y2, int colour, int style = -1);
void drawBox(Coord x1, Coord y1, Coord x2, Coord y2, int colour);
void fillBox(Coord x1, Coord y1, Coord x2, Coord y2, int colour);
void setPixel(Coord x, Coord y, int colour);
int getPixel(Coord x, Coord y);
void drawCircle(Coord x, Coord y, float radius, int colour);
void floodFill(Coord x, Coord y, int fillColour, int borderColour);
// The widest instructions floodFill's scans use: -1 the widest the processor has, 0 none, 1
// SSE2, 2 AVX2 (the tests run each).
extern int floodFillVectors;
// `image` starts with its width and height as 16-bit words, then the planar pixel rows.
void putImage(Coord x, Coord y, const uint8_t* image, size_t imageBytes);

// A character cell of `width` (8 or 16) x 16 pixels at screen position (x, y), whatever the
// viewport's origin, clipped to the viewport: set bits in `foreground`, the rest in `background`.
// `rows` holds 16 rows of width / 8 bytes, bit 7 leftmost; nullptr paints a blank cell.
void drawCharacterCell(int x, int y, const uint8_t* rows, int width, int foreground,
                       int background);
// Complements the colour-index bits in `planeMask` along a line in screen coordinates, where the
// 16-bit pattern has a 1 (most significant bit first). The viewport does not apply.
void complementLine(int x1, int y1, int x2, int y2, int planeMask, int pattern);

// Text plane
void locate(int row, int column);
void setTextColour(int code);
void printText(std::string_view text, bool lineBreak);
void printUsing(std::string_view format, double value);

// Keyboard and clock
std::string readKey();
void waitKeyOrTimeout(int32_t seconds);
// A wait of this many seconds or more is a wait for a key to answer a notice.
constexpr int32_t kKeyAnswerSeconds = 60;
std::string timeOfDay();

// The back end's clock in milliseconds (for the farewell's stay on screen).
int64_t clockMilliseconds();

// Sound
void playTone(int frequency, float duration);
void playMusic(std::string_view music);
// The length of a tone of `duration` ticks of 1/18.2 s, in microseconds.
int64_t toneLength(float duration);

// A fixed pause standing in for one of the program's empty counting loops.
void pauseMs(int milliseconds);

[[noreturn]] void stopWithError(int code);
std::string_view errorMessage(int code);

// Input from the back end. The buffer holds kKeyBufferSize keys, as the old machine's did; a key
// pressed while it is full is dropped, so keys nothing reads cannot fill the memory.
constexpr size_t kKeyBufferSize = 16;
void keyboardPush(std::string code);
