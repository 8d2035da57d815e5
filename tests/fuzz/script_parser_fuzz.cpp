// Feeds arbitrary text to the replay script parser and holds its answer against the README's
// table, read line by line here: the parser refuses exactly the scripts whose lines the README
// refuses, naming the first bad line; an accepted script's commands are the ones its lines
// mean, at the virtual time its waits and clicks add up to, within the documented bounds; and
// the commands, written back as a script, parse to the same commands again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backends/headless.h"
#include "platform/keys.h"

using namespace std::string_literals;

namespace {

[[noreturn]] void fail(const std::string& why, const std::string& detail = {}) {
  std::fprintf(stderr, "script parser: %s\n%s\n", why.c_str(), detail.c_str());
  std::abort();
}

// The lines as the README counts them: split at '\n', a last line without one counts.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  return lines;
}

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The words of a line before its comment.
std::vector<std::string> words(std::string_view line) {
  line = line.substr(0, line.find('#'));
  std::vector<std::string> out;
  for (size_t i = 0; i < line.size();) {
    if (blank(line[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < line.size() && !blank(line[j])) ++j;
    out.emplace_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

// Plain decimal digits, at most `max`.
bool number(const std::string& s, int64_t max, int64_t& v) {
  if (s.empty()) return false;
  v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    if (v > max) return false;
  }
  return true;
}

// The keys whose names may take "shift-", which point while the pointer keys are on.
const struct {
  const char* name;
  const std::string& code;
} kPointerKeyNames[] = {
    {"space", " "s}, {"up", kKeyUp}, {"down", kKeyDown}, {"left", kKeyLeft}, {"right", kKeyRight}};

// A key's name as a script writes it, with Shift.
std::string keyName(const std::string& code, bool shift) {
  for (const auto& k : kPointerKeyNames) {
    if (code == k.code) return (shift ? "shift-" : "") + std::string(k.name);
  }
  if (shift) fail("Shift with a key that takes none");
  if (code == kKeyEsc) return "esc";
  if (code == kKeyF10) return "f10";
  if (code == kKeyEnter) return "enter";
  return code;
}

bool isPointerKey(const std::string& code) {
  for (const auto& k : kPointerKeyNames) {
    if (code == k.code) return true;
  }
  return false;
}

// A key's name read: its code and Shift; false for no name of a key.
bool readKeyName(std::string name, std::string& code, bool& shift) {
  shift = name.rfind("shift-", 0) == 0;
  if (shift) name = name.substr(6);
  for (const auto& k : kPointerKeyNames) {
    if (name == k.name) {
      code = k.code;
      return true;
    }
  }
  if (shift) return false;
  code = name == "esc" ? kKeyEsc : name == "f10" ? kKeyF10 : name == "enter" ? kKeyEnter : name;
  bool printable = name.size() == 1 && name[0] >= 0x21 && name[0] <= 0x7E;
  return code != name || printable;
}

const char* buttonName(int button) {
  return button == 0 ? "left" : "right";
}

const ScriptCommand::Kind kOutputs[] = {ScriptCommand::kSnap, ScriptCommand::kText,
                                        ScriptCommand::kDump, ScriptCommand::kSound,
                                        ScriptCommand::kRecord};

const char* outputVerb(ScriptCommand::Kind kind) {
  return kind == ScriptCommand::kSnap    ? "snap"
         : kind == ScriptCommand::kText  ? "text"
         : kind == ScriptCommand::kDump  ? "dump"
         : kind == ScriptCommand::kSound ? "sound"
                                         : "record";
}

std::string twoDigits(int v) {
  return std::string{char('0' + v / 10), char('0' + v % 10)};
}

// What the README's table says a script means, read line by line.
struct Reading {
  int refusedAt = 0;  // the first line the README refuses, or 0
  Script script;
};

// The commands of one line as the README says it means them, appended to `script` at virtual
// time `at`, which the line moves on; false when the README refuses the line.
bool readLine(const std::vector<std::string>& w, int line, int64_t& at, bool& waited,
              bool& pointerKeys, Script& script) {
  auto command = [&](ScriptCommand::Kind kind, int x = 0, int y = 0, std::string arg = {}) {
    script.commands.push_back(ScriptCommand{kind, at, line, x, y, std::move(arg), {}});
  };
  const std::string& verb = w[0];
  const std::string arg = w.size() > 1 ? w[1] : "";
  const bool one = w.size() == 2;
  int64_t a = 0, b = 0, c = 0;
  if (verb == "clock") {
    if (!one || arg.size() != 8 || arg[2] != ':' || arg[5] != ':' ||
        !number(arg.substr(0, 2), 23, a) || !number(arg.substr(3, 2), 59, b) ||
        !number(arg.substr(6, 2), 59, c) || waited) {
      return false;
    }
    script.clockAtZero = double(a * 3600 + b * 60 + c);
  } else if (verb == "no-mouse") {
    if (w.size() != 1 || waited) return false;
    script.noMouse = true;
  } else if (verb == "colours") {
    if (!one || (arg != "cud" && arg != "standard") || waited) return false;
    script.colours = arg == "cud" ? ColourScheme::kCud : ColourScheme::kStandard;
  } else if (verb == "restore") {
    if (!one || arg.find('\0') != std::string::npos || waited || script.restoreLine) return false;
    script.restoreFile = arg;
    script.restoreLine = line;
  } else if (verb == "mouse" || verb == "click" || verb == "rclick") {
    if (w.size() != 3 || !number(w[1], 639, a) || !number(w[2], 399, b)) return false;
    command(ScriptCommand::kMouse, int(a), int(b));
    if (verb != "mouse") {
      int button = verb == "click" ? 0 : 1;
      command(ScriptCommand::kDown, button);
      at += 100000;
      if (at > kScriptTimeLimit) return false;
      command(ScriptCommand::kUp, button);
    }
  } else if (verb == "down" || verb == "up") {
    if (!one || (arg != "left" && arg != "right")) return false;
    command(verb == "down" ? ScriptCommand::kDown : ScriptCommand::kUp, arg == "left" ? 0 : 1);
  } else if (verb == "key" || verb == "press" || verb == "release") {
    std::string code;
    bool shift;
    if (!one || !readKeyName(arg, code, shift)) return false;
    // A press; a release; or a key, which in pointer-keys mode also lets a pointer key go, Space
    // after a click's 100 ms.
    if (verb != "release") command(ScriptCommand::kKey, shift, 0, code);
    if (verb == "release" || (verb == "key" && pointerKeys && isPointerKey(code))) {
      if (verb == "key" && code == " ") at += 100000;
      if (at > kScriptTimeLimit) return false;
      command(ScriptCommand::kKeyUp, 0, 0, code);
    }
  } else if (verb == "pointer-keys") {
    if (!one || (arg != "on" && arg != "off")) return false;
    pointerKeys = arg == "on";
    command(ScriptCommand::kPointerKeys, pointerKeys);
  } else if (verb == "wait") {
    if (!one || !number(arg, 2147483647, a)) return false;
    at += a * 1000;
    if (at > kScriptTimeLimit) return false;
    waited = true;
  } else if (verb == "questions") {
    // N seconds from the first P detection to the warning, 0-30, 5 when left out.
    int64_t seconds = 5;
    if (w.size() < 2 || w.size() > 3 || arg.find('\0') != std::string::npos ||
        (w.size() == 3 && !number(w[2], 30, seconds))) {
      return false;
    }
    command(ScriptCommand::kQuestions, int(seconds), 0, arg);
  } else {
    for (auto kind : kOutputs) {
      if (verb != outputVerb(kind)) continue;
      bool answers = kind == ScriptCommand::kRecord && w.size() == 3;
      if ((!one && !answers) || arg.find('\0') != std::string::npos ||
          (answers && w[2].find('\0') != std::string::npos)) {
        return false;
      }
      command(kind, 0, 0, arg);
      if (answers) script.commands.back().answers = w[2];
      return true;
    }
    return false;
  }
  return true;
}

Reading readScript(std::string_view text) {
  Reading r;
  int64_t at = 0;
  bool waited = false, pointerKeys = false;
  std::vector<std::string_view> lines = splitLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string> w = words(lines[i]);
    if (w.empty()) continue;
    if (!readLine(w, int(i + 1), at, waited, pointerKeys, r.script)) {
      r.refusedAt = int(i + 1);
      return r;
    }
  }
  r.script.end = at;
  return r;
}

bool same(const ScriptCommand& a, const ScriptCommand& b) {
  return a.kind == b.kind && a.at == b.at && a.x == b.x && a.y == b.y && a.argument == b.argument &&
         a.answers == b.answers;
}

std::string describe(const ScriptCommand& c) {
  return "kind " + std::to_string(c.kind) + " at " + std::to_string(c.at) + " line " +
         std::to_string(c.line) + " x " + std::to_string(c.x) + " y " + std::to_string(c.y) +
         " argument of " + std::to_string(c.argument.size()) + " bytes";
}

// The parser's answer against the README's reading of the same text.
void checkAgainstReading(std::string_view text, bool accepted, const Script& script,
                         const std::string& error) {
  Reading r = readScript(text);
  if (!accepted) {
    std::string named = "line " + std::to_string(r.refusedAt) + ": ";
    if (r.refusedAt == 0) fail("refused a script the README accepts: " + error);
    if (error.compare(0, named.size(), named) != 0 || error.size() == named.size()) {
      fail("refused with \"" + error + "\", but the first bad line is " +
           std::to_string(r.refusedAt));
    }
    return;
  }
  if (r.refusedAt) fail("accepted a script whose line " + std::to_string(r.refusedAt) + " is bad");
  const auto& expected = r.script.commands;
  if (script.commands.size() != expected.size()) {
    fail("accepted script has " + std::to_string(script.commands.size()) + " commands, its lines " +
         std::to_string(expected.size()));
  }
  for (size_t i = 0; i < expected.size(); ++i) {
    if (!same(script.commands[i], expected[i]) || script.commands[i].line != expected[i].line) {
      fail("command " + std::to_string(i) + " differs from its line's meaning",
           describe(script.commands[i]) + "\nexpected " + describe(expected[i]));
    }
  }
  if (script.end != r.script.end) fail("the script's end is not the sum of its waits and clicks");
  if (script.clockAtZero != r.script.clockAtZero || script.noMouse != r.script.noMouse ||
      script.colours != r.script.colours) {
    fail("the clock, the mouse or the colours setting differs from the script's lines");
  }
  if (script.restoreFile != r.script.restoreFile || script.restoreLine != r.script.restoreLine) {
    fail("the lesson to restore differs from the script's lines");
  }
}

// The commands written back as a script, one line each (a click, and a pointer key pressed and
// released, as one line).
std::string render(const Script& script) {
  int seconds = int(script.clockAtZero);
  std::string out = "clock " + twoDigits(seconds / 3600) + ":" + twoDigits(seconds / 60 % 60) +
                    ":" + twoDigits(seconds % 60) + "\n";
  if (script.noMouse) out += "no-mouse\n";
  if (script.colours == ColourScheme::kCud) out += "colours cud\n";
  if (script.restoreLine) out += "restore " + script.restoreFile + "\n";
  int64_t t = 0;
  auto waitUntil = [&](int64_t when) {
    if (when < t || (when - t) % 1000 != 0) fail("a command's time is not a whole wait away");
    if (when > t) out += "wait " + std::to_string((when - t) / 1000) + "\n";
    t = when;
  };
  const auto& c = script.commands;
  bool pointerKeys = false;
  for (size_t i = 0; i < c.size(); ++i) {
    waitUntil(c[i].at);
    // A key and its release from one line: a pointer key in pointer-keys mode.
    if (c[i].kind == ScriptCommand::kKey && i + 1 < c.size() && c[i + 1].line == c[i].line) {
      int64_t held = c[i].argument == " " ? 100000 : 0;
      if (c[i + 1].kind != ScriptCommand::kKeyUp || c[i + 1].argument != c[i].argument ||
          !pointerKeys || !isPointerKey(c[i].argument) || c[i + 1].at != c[i].at + held) {
        fail("two commands of one line that are no pointer key");
      }
      out += "key " + keyName(c[i].argument, c[i].x != 0) + "\n";
      t = c[i + 1].at;
      ++i;
      continue;
    }
    bool click = c[i].kind == ScriptCommand::kMouse && i + 2 < c.size() &&
                 c[i + 1].line == c[i].line && c[i + 2].line == c[i].line;
    if (click) {
      if (c[i + 1].kind != ScriptCommand::kDown || c[i + 2].kind != ScriptCommand::kUp ||
          c[i + 1].x != c[i + 2].x || c[i + 1].at != c[i].at || c[i + 2].at != c[i].at + 100000) {
        fail("three commands of one line that are no click");
      }
      out += std::string(c[i + 1].x == 0 ? "click " : "rclick ") + std::to_string(c[i].x) + " " +
             std::to_string(c[i].y) + "\n";
      t = c[i + 2].at;
      i += 2;
      continue;
    }
    if (i + 1 < c.size() && c[i + 1].line == c[i].line) fail("two commands of one line");
    switch (c[i].kind) {
      case ScriptCommand::kMouse:
        out += "mouse " + std::to_string(c[i].x) + " " + std::to_string(c[i].y) + "\n";
        break;
      case ScriptCommand::kDown:
      case ScriptCommand::kUp:
        out += std::string(c[i].kind == ScriptCommand::kDown ? "down " : "up ") +
               buttonName(c[i].x) + "\n";
        break;
      case ScriptCommand::kKey:
        // Alone, in pointer-keys mode a pointer key's press needs its own line.
        out += std::string(pointerKeys && isPointerKey(c[i].argument) ? "press " : "key ") +
               keyName(c[i].argument, c[i].x != 0) + "\n";
        break;
      case ScriptCommand::kKeyUp:
        out += "release " + keyName(c[i].argument, false) + "\n";
        break;
      case ScriptCommand::kPointerKeys:
        pointerKeys = c[i].x != 0;
        out += std::string("pointer-keys ") + (pointerKeys ? "on" : "off") + "\n";
        break;
      case ScriptCommand::kQuestions:
        out += "questions " + c[i].argument + " " + std::to_string(c[i].x) + "\n";
        break;
      default:
        out += std::string(outputVerb(c[i].kind)) + " " + c[i].argument +
               (c[i].answers.empty() ? "" : " " + c[i].answers) + "\n";
        break;
    }
  }
  waitUntil(script.end);
  return out;
}

void checkRoundTrip(const Script& script) {
  std::string canonical = render(script);
  Script again;
  std::string error;
  if (!parseScript(canonical, again, error)) fail("its rendering is refused: " + error, canonical);
  if (again.commands.size() != script.commands.size() || again.end != script.end ||
      again.clockAtZero != script.clockAtZero || again.noMouse != script.noMouse ||
      again.colours != script.colours || again.restoreFile != script.restoreFile ||
      !again.restoreLine != !script.restoreLine) {
    fail("its rendering parses to another script", canonical);
  }
  for (size_t i = 0; i < script.commands.size(); ++i) {
    if (!same(again.commands[i], script.commands[i])) {
      fail("its rendering parses to another command " + std::to_string(i), canonical);
    }
  }
  if (render(again) != canonical) fail("the rendering is not stable", canonical);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Script script;
  std::string error;
  bool accepted = parseScript(text, script, error);
  checkAgainstReading(text, accepted, script, error);
  if (accepted) checkRoundTrip(script);
  return 0;
}
