// The headless back end: a virtual clock that moves only when the program waits, and input
// from a script. A mouse or key read takes 1 ms, a pause its length; drawing takes no time.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/compose.h"

struct ScriptCommand {
  enum Kind {
    kMouse,
    kDown,
    kUp,
    kKey,
    kKeyUp,
    kPointerKeys,
    kSnap,
    kText,
    kDump,
    kSound,
    kRecord,
    kQuestions
  };
  Kind kind;
  int64_t at;  // microseconds of virtual time
  int line;
  // kMouse: the position; kDown/kUp: x is the button (0 left, 1 right); kKey: x is 1 with Shift
  // held; kPointerKeys: x is 1 for on, 0 for off; kQuestions: x is the seconds from the first P
  // detection to the warning.
  int x = 0, y = 0;
  std::string argument;  // kKey/kKeyUp: the key's code; an output's file
  std::string answers;   // kRecord: a file of what the page adds to the record, or empty
  bool isOutput() const { return kind >= kSnap; }
};

// A script's virtual time is bounded, so that no sum of waits can overflow the clock: a week.
constexpr int64_t kScriptTimeLimit = int64_t{7} * 24 * 3600 * 1000000;
// `questions FILE [N]`: N seconds from the first P detection to the warning, 0-30, 5 by default
// (the runner holds them to the questions' own bounds).
constexpr int kEewSecondsDefault = 5;
constexpr int kEewSecondsMax = 30;

struct Script {
  double clockAtZero = 10 * 3600;  // seconds since midnight at virtual 0
  bool noMouse = false;
  ColourScheme colours = ColourScheme::kStandard;  // what the snaps show
  std::string restoreFile;  // a saved lesson or a record to start from, or empty
  int restoreLine = 0;
  std::vector<ScriptCommand> commands;
  int64_t end = 0;  // virtual time at the end of the last wait
};

// Parses a script; on a malformed line returns false with "line N: reason" in `error`.
bool parseScript(std::string_view text, Script& script, std::string& error);

class HeadlessBackend : public Backend {
 public:
  using Output = std::function<void(const ScriptCommand&)>;
  HeadlessBackend(Script script, Output output);

  int64_t now() override { return now_; }
  double clockAtZero() override { return script_.clockAtZero; }
  void inputPoll() override;
  void sleepUntil(int64_t deadline, bool wakeOnKey) override;
  void drawn() override {}
  bool hasMouse() override { return !script_.noMouse; }
  void warpPointer(int, int) override {}
  void confinePointer(int, int, int, int) override {}
  void scheduleTone(int64_t, int64_t, int) override {}
  void silenceFrom(int64_t) override {}
  void holdAfterFatal() override {}

  // After the program has ended: the remaining output commands write the final state.
  void finish();
  bool scriptEnded() const { return scriptEnded_; }

 private:
  void advanceTo(int64_t t);
  void execute(const ScriptCommand& c);

  Script script_;
  Output output_;
  size_t next_ = 0;
  int64_t now_ = 0;
  bool scriptEnded_ = false;
};
