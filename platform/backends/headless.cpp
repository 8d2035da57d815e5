/*
 * Replays a text script against the machine on a virtual clock. parseScript turns the lines into
 * commands stamped with ascending times, and HeadlessBackend runs them as the program's own reads
 * and waits move the clock through advanceTo. Input commands go to the mouse and keyboard
 * functions, output commands to the callback given at construction. Once time passes the script's
 * end, ProgramEnd is thrown; finish, called after the program has ended, writes the outputs still
 * pending.
 */
#include "platform/backends/headless.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "platform/keys.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/pointer_keys.h"

namespace {

// Decimal digits only: no sign, so a field can never come out negative.
bool parseCount(std::string_view s, int& v) {
  if (s.empty() || s[0] < '0' || s[0] > '9') return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole field must be consumed and fit an int, so "12a" and a number that is too large both
  // fail.
  return ec == std::errc() && p == s.data() + s.size();
}

// A key's name in a script: its code, and whether Shift is held.
bool keyCode(std::string_view name, std::string& code, bool& shift) {
  shift = name.starts_with("shift-");
  if (shift) name.remove_prefix(6);
  if (name == "space") {
    code = " ";
  } else if (name == "up") {
    code = kKeyUp;
  } else if (name == "down") {
    code = kKeyDown;
  } else if (name == "left") {
    code = kKeyLeft;
  } else if (name == "right") {
    code = kKeyRight;
  } else if (shift) {
    // Shift goes only with space and the arrows tested above; "shift-esc" or "shift-a" ends here.
    return false;
  } else if (name == "esc") {
    code = kKeyEsc;
  } else if (name == "f10") {
    code = kKeyF10;
  } else if (name == "enter") {
    code = kKeyEnter;
  } else if (name.size() == 1 && name[0] > 0x20 && name[0] < 0x7F) {
    code = std::string(name);
  } else {
    return false;
  }
  return true;
}

// The keys that point while the pointer keys are on.
bool isPointerKey(const std::string& code) {
  return code == " " || code == kKeyUp || code == kKeyDown || code == kKeyLeft || code == kKeyRight;
}

const char kPastTimeLimit[] = "the script runs past 7 days of virtual time";

}  // namespace

// The running time `at` moves only forward, through waits and held buttons or keys, and every
// command is stamped with its current value. The commands are therefore in time order, which
// advanceTo relies on. On failure, script keeps what was parsed before the bad line.
bool parseScript(std::string_view text, Script& script, std::string& error) {
  script = Script{};
  int64_t at = 0;
  bool waited = false;
  bool pointerKeys = false;
  std::istringstream in{std::string(text)};
  std::string line;
  // Blank and comment lines are counted too, so errors give the line's place in the file.
  for (int number = 1; std::getline(in, line); ++number) {
    // A # cuts the line wherever it stands, so neither a file name nor a key can contain one.
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    auto fail = [&](std::string_view why) {
      error = "line " + std::to_string(number) + ": " + std::string(why);
      return false;
    };
    auto add = [&](ScriptCommand::Kind kind, int x = 0, int y = 0, std::string arg = {}) {
      script.commands.push_back(ScriptCommand{kind, at, number, x, y, std::move(arg), {}});
    };
    const std::string& verb = w[0];
    size_t args = w.size() - 1;
    int x = 0, y = 0;
    if (verb == "clock") {
      int h, m, s;
      // The length and the colons are checked first, so the three two-character fields exist; h, m
      // and s are compared only after parseCount has set them.
      if (args != 1 || w[1].size() != 8 || w[1][2] != ':' || w[1][5] != ':' ||
          !parseCount(std::string_view(w[1]).substr(0, 2), h) ||
          !parseCount(std::string_view(w[1]).substr(3, 2), m) ||
          !parseCount(std::string_view(w[1]).substr(6, 2), s) || h > 23 || m > 59 || s > 59) {
        return fail("clock needs HH:MM:SS");
      }
      if (waited) return fail("clock must come before the first wait");
      // For example, 09:05:30 gives 32400 + 300 + 30 = 32730.
      script.clockAtZero = h * 3600 + m * 60 + s;
    } else if (verb == "no-mouse") {
      if (args != 0) return fail("no-mouse takes no argument");
      if (waited) return fail("no-mouse must come before the first wait");
      script.noMouse = true;
    } else if (verb == "colours") {
      if (args != 1 || (w[1] != "cud" && w[1] != "standard")) {
        return fail("colours needs cud or standard");
      }
      if (waited) return fail("colours must come before the first wait");
      script.colours = w[1] == "cud" ? ColourScheme::kCud : ColourScheme::kStandard;
    } else if (verb == "restore") {
      if (args != 1 || w[1].find('\0') != std::string::npos) {
        return fail("restore needs one file name");
      }
      if (waited) return fail("restore must come before the first wait");
      // restoreLine doubles as the mark that a restore was seen, since line numbers start at 1.
      if (script.restoreLine) return fail("restore comes once");
      script.restoreFile = w[1];
      script.restoreLine = number;
    } else if (verb == "mouse" || verb == "click" || verb == "rclick") {
      if (args != 2 || !parseCount(w[1], x) || !parseCount(w[2], y) || x > 639 || y > 399) {
        return fail(verb + " needs X 0-639 and Y 0-399");
      }
      add(ScriptCommand::kMouse, x, y);
      if (verb != "mouse") {
        int button = verb == "click" ? 0 : 1;
        add(ScriptCommand::kDown, button);
        // The button is held for 100 ms: a click at time 0 moves and presses at 0 and releases at
        // 100000, where the next command is stamped as well.
        at += 100000;
        if (at > kScriptTimeLimit) return fail(kPastTimeLimit);
        add(ScriptCommand::kUp, button);
      }
    } else if (verb == "down" || verb == "up") {
      if (args != 1 || (w[1] != "left" && w[1] != "right"))
        return fail(verb + " needs left or right");
      add(verb == "down" ? ScriptCommand::kDown : ScriptCommand::kUp, w[1] == "left" ? 0 : 1);
    } else if (verb == "key" || verb == "press" || verb == "release") {
      std::string code;
      bool shift;
      if (args != 1 || !keyCode(w[1], code, shift)) {
        return fail(verb +
                    " needs esc, f10, enter, [shift-]space, [shift-]up, down, left or right, or "
                    "one printable character");
      }
      if (verb != "release") add(ScriptCommand::kKey, shift, 0, code);
      // "press" leaves the key down and "release" only lets it go. "key" adds its own release only
      // for a pointer key while the script has pointer keys on; an arrow's release has the same
      // time as its press.
      if (verb == "release" || (verb == "key" && pointerKeys && isPointerKey(code))) {
        // Space is held as long as a click's button.
        if (verb == "key" && code == " ") {
          at += 100000;
          if (at > kScriptTimeLimit) return fail(kPastTimeLimit);
        }
        add(ScriptCommand::kKeyUp, 0, 0, code);
      }
    } else if (verb == "pointer-keys") {
      if (args != 1 || (w[1] != "on" && w[1] != "off")) return fail("pointer-keys needs on or off");
      pointerKeys = w[1] == "on";
      add(ScriptCommand::kPointerKeys, pointerKeys);
    } else if (verb == "wait") {
      int ms;
      if (args != 1 || !parseCount(w[1], ms)) return fail("wait needs milliseconds");
      // Widened before multiplying, as a large count of milliseconds times 1000 would overflow an
      // int.
      at += int64_t{ms} * 1000;
      if (at > kScriptTimeLimit) return fail(kPastTimeLimit);
      waited = true;
    } else if (verb == "snap" || verb == "text" || verb == "dump" || verb == "sound" ||
               verb == "record") {
      // A name with a NUL in it would be written under its first part. A record may take the
      // page's answers from a second file.
      bool answers = verb == "record" && args == 2;
      if ((args != 1 && !answers) || w[1].find('\0') != std::string::npos ||
          (answers && w[2].find('\0') != std::string::npos)) {
        return fail(verb == "record" ? "record needs a file name and perhaps an answers file"
                                     : verb + " needs one file name");
      }
      ScriptCommand::Kind kind = verb == "snap"    ? ScriptCommand::kSnap
                                 : verb == "text"  ? ScriptCommand::kText
                                 : verb == "dump"  ? ScriptCommand::kDump
                                 : verb == "sound" ? ScriptCommand::kSound
                                                   : ScriptCommand::kRecord;
      add(kind, 0, 0, w[1]);
      // add has no parameter for the answers file, so it is set on the command just appended.
      if (answers) script.commands.back().answers = w[2];
    } else if (verb == "questions") {
      int seconds = kEewSecondsDefault;
      if (args < 1 || args > 2 || w[1].find('\0') != std::string::npos ||
          (args == 2 && (!parseCount(w[2], seconds) || seconds > kEewSecondsMax))) {
        return fail("questions needs one file name and N 0-30");
      }
      add(ScriptCommand::kQuestions, seconds, 0, w[1]);
    } else {
      return fail("unknown command " + verb);
    }
  }
  script.end = at;
  return true;
}

HeadlessBackend::HeadlessBackend(Script script, Output output)
    : script_(std::move(script)), output_(std::move(output)) {}

void HeadlessBackend::execute(const ScriptCommand& c) {
  switch (c.kind) {
    case ScriptCommand::kMouse:
      pointerMovedTo(c.x, c.y);
      break;
    case ScriptCommand::kDown:
    case ScriptCommand::kUp:
      buttonChanged(c.x, c.kind == ScriptCommand::kDown);
      break;
    case ScriptCommand::kKey:
      keyPressed(c.argument, c.x != 0);
      break;
    case ScriptCommand::kKeyUp:
      keyReleased(c.argument);
      break;
    case ScriptCommand::kPointerKeys:
      setPointerKeys(c.x != 0);
      break;
    default:
      // Everything without a case above goes to the callback, so a new input kind needs its own
      // case here and a place before kSnap in the enum.
      output_(c);
      break;
  }
}

// Runs the commands due up to t in order, each with the clock at its own time. From 0 to 8000 with
// a command at 5000, that command sees now() as 5000, and the clock then goes on to 8000.
void HeadlessBackend::advanceTo(int64_t t) {
  const auto& commands = script_.commands;
  while (next_ < commands.size() && commands[next_].at <= t) {
    now_ = std::max(now_, commands[next_].at);
    // next_ moves on before the command runs, so one that throws is not repeated by finish.
    execute(commands[next_++]);
  }
  // The end itself still belongs to the script; only a step beyond it stops the program, after the
  // last commands have run.
  if (t > script_.end) {
    scriptEnded_ = true;
    throw ProgramEnd{0};
  }
  now_ = std::max(now_, t);
}

void HeadlessBackend::inputPoll() {
  // Each read costs time, so a loop that does nothing but poll still reaches the script's end.
  advanceTo(now_ + 1000);
}

void HeadlessBackend::sleepUntil(int64_t deadline, bool wakeOnKey) {
  // Delivers what is already due without moving the clock, even when the deadline has passed.
  advanceTo(now_);
  while (now_ < deadline && !(wakeOnKey && !machine.keys.empty())) {
    int64_t t = deadline;
    if (wakeOnKey) {
      // Stop at the next scripted event, which may be the key that ends the wait.
      int64_t event =
          next_ < script_.commands.size() ? script_.commands[next_].at : script_.end + 1;
      // Steps at least one microsecond, so the loop cannot stand still. With a deadline of 500000
      // and a key scripted at 200000, the first step ends at 200000, and the wait is over there if
      // the key reached machine.keys. With no command left, the step aims just past the script's
      // end.
      t = std::min(t, std::max(event, now_ + 1));
    }
    advanceTo(t);
  }
}

void HeadlessBackend::finish() {
  for (; next_ < script_.commands.size(); ++next_) {
    // Calls the callback directly, skipping input, so the remaining outputs all find the clock
    // where the program stopped.
    if (script_.commands[next_].isOutput()) output_(script_.commands[next_]);
  }
}
