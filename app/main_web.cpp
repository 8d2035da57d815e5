// potoran.html: the program on a web page.
#include <emscripten.h>

#include <string>

#include "app/lesson_state.h"
#include "app/main_program.h"
#include "app/pupil_record.h"
#include "app/questions.h"
#include "app/records.h"
#include "platform/backends/web_backend.h"
#include "platform/compose.h"
#include "platform/machine.h"
#include "platform/pointer_keys.h"

namespace {

WebBackend page;
std::string recordName;          // what the page last wrote for the hand-in
std::string recordThinking;      // ... and of the pupil's answers and 振り返り (JSON)
std::string lessonText;          // a saved lesson or a record the page hands back
std::string restoreReason;       // why the last restore was refused
bool pointerKeysWanted = false;  // the page's switch, which it may set before the program starts

}  // namespace

// What the page's tests read besides the canvas: a row of the text plane (1-25) as its
// Windows-31J bytes, a blank for an empty cell and for a block that is no character; the time of
// day at the clock's zero; the longest catch-up of the clock, in milliseconds; the keys waiting in
// the keyboard buffer.
extern "C" {
EMSCRIPTEN_KEEPALIVE const char* potoranTextRow(int row) {
  static std::string line;
  line.clear();
  if (row < 1 || row > kTextRows) return line.c_str();
  for (const TextCell& cell : machine.text[row - 1]) {
    switch (cell.kind) {
      case TextCell::kBlank:
        line += ' ';
        break;
      case TextCell::kSingle:
        // A byte that is no character of its own in Windows-31J (the title's masking block
        // 0x87, a lead byte) would join the next cell's in the page's decoding: it is no text.
        line += cell.code >= 0x20 && cell.code != 0x7F &&
                        (cell.code < 0x80 || (cell.code >= 0xA1 && cell.code <= 0xDF))
                    ? static_cast<char>(cell.code)
                    : ' ';
        break;
      case TextCell::kDoubleLeft:
        line += static_cast<char>(cell.code >> 8);
        line += static_cast<char>(cell.code & 0xFF);
        break;
      case TextCell::kDoubleRight:
        break;
    }
  }
  return line.c_str();
}
EMSCRIPTEN_KEEPALIVE double potoranClockAtZero() {
  return page.clockAtZero();
}
EMSCRIPTEN_KEEPALIVE double potoranLargestCatchUpMs() {
  return page.largestCatchUp() / 1000.0;
}

// The page's hand-in: it writes the typed name (UTF-8) into the `bytes` bytes this gives, then
// takes the record as UTF-8 ending in a NUL (the record holds no control character but its line
// ends). Called between the program's waits; writing the record never waits.
EMSCRIPTEN_KEEPALIVE char* potoranRecordName(int bytes) {
  recordName.assign(bytes > 0 ? bytes : 0, '\0');
  return recordName.data();
}
// The questions' part of the record, written the same way before potoranRecord: UTF-8 JSON
// {"n": N, "answers": [{"id": ..., "answer": ..., "mark": "○" | "×" | ""}], "reflection": ...}
// (app/pupil_record.h); none written, or a text that is not that, gives an empty N, no rows
// and no 振り返り. It stays until written again.
EMSCRIPTEN_KEEPALIVE char* potoranRecordThinking(int bytes) {
  recordThinking.assign(bytes > 0 ? bytes : 0, '\0');
  return recordThinking.data();
}
EMSCRIPTEN_KEEPALIVE const char* potoranRecord(int year, int month, int day, int hour, int minute,
                                               int second) {
  static std::string record;
  RecordThinking thinking;
  if (!recordThinking.empty()) parseRecordThinking(recordThinking, thinking);
  record = pupilRecordCsv(recordName, RecordTime{year, month, day, hour, minute, second}, thinking);
  return record.c_str();
}
// The pupil's questions on the last earthquake as UTF-8 JSON, `n` the seconds from the first P
// detection to the warning (0-30; anything else takes the default). Never waits, like the record.
EMSCRIPTEN_KEEPALIVE const char* potoranQuestions(int n) {
  static std::string questions;
  questions = unitQuestionsJson(n);
  return questions.c_str();
}

// The lesson kept on the device: the shared records as text (app/lesson_state.h), taken as each
// section ends; the program never waits in these. The text to restore is a NUL-ended UTF-8
// string, which the page may write into the `bytes` + 1 bytes potoranLessonBuffer gives.
// Restoring works on the title screen only; 0 when restored, otherwise 1 (refused: damaged, of
// another kind, or not matching its own numbers) or 2 (not on the title screen), with the reason
// in Japanese from potoranRestoreReason.
EMSCRIPTEN_KEEPALIVE const char* potoranSaveLesson() {
  static std::string saved;
  saved = saveLesson();
  return saved.c_str();
}
EMSCRIPTEN_KEEPALIVE char* potoranLessonBuffer(int bytes) {
  lessonText.assign(bytes > 0 ? bytes + 1 : 1, '\0');
  return lessonText.data();
}
EMSCRIPTEN_KEEPALIVE int potoranRestoreLesson(const char* text) {
  if (!onTitleMenu()) {
    restoreReason = reinterpret_cast<const char*>(u8"タイトル画面でだけ再開できます。");
    return 2;
  }
  return restoreLesson(text ? text : "", restoreReason) ? 0 : 1;
}
EMSCRIPTEN_KEEPALIVE const char* potoranRestoreReason() {
  return restoreReason.c_str();
}
// 1 while the menu waits on the title screen: a section has just ended (or none has started),
// the moment to keep the lesson and the only one to restore it.
EMSCRIPTEN_KEEPALIVE int potoranOnTitleScreen() {
  return onTitleMenu() ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int potoranKeysWaiting() {
  return static_cast<int>(machine.keys.size());
}

// The page's switch "キーボードで操作": the pointer keys on (nonzero) or off, at once.
EMSCRIPTEN_KEEPALIVE void potoranSetPointerKeys(int on) {
  pointerKeysWanted = on != 0;
  setPointerKeys(pointerKeysWanted);
}

// The page's switch "色覚に配慮した色": 1 the colour-vision-safe colours, 0 (or anything else)
// the standard ones. Only the canvas changes, at once; the saved picture is the canvas's.
EMSCRIPTEN_KEEPALIVE void potoranSetColours(int scheme) {
  setColourScheme(scheme == 1 ? ColourScheme::kCud : ColourScheme::kStandard);
  page.showAgain();
}
}

int main() {
  resetProgramState();
  setPointerKeys(pointerKeysWanted);
  machine.keepToneLog = false;  // the page keeps its own schedule of what it played
  page.open();
  setBackend(&page);
  int status = 0;
  try {
    runMainProgram();
  } catch (const ProgramEnd& end) {
    status = end.status;
  } catch (...) {
    // Anything else that escapes the program stops it where it stood.
    page.failed();
    setBackend(nullptr);
    return 1;
  }
  page.ended(status);
  setBackend(nullptr);
  return status;
}
