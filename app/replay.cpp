/*
 * Runs a lesson script on a headless backend. The script is parsed, the shared records are reset
 * and, if the script names a saved lesson, filled from it; then the main program runs. While it
 * runs, the backend calls back with the script's commands, and the output ones are written from
 * the state at that moment. Backend and colour scheme are set for the whole process, so both are
 * put back once the program has ended.
 */
#include "app/replay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

#include "app/lesson_state.h"
#include "app/main_program.h"
#include "app/pupil_record.h"
#include "app/questions.h"
#include "app/records.h"
#include "platform/backends/headless.h"
#include "platform/compose.h"
#include "platform/machine.h"
#include "platform/png_writer.h"
#include "platform/sjis.h"
#include "simulation/quake_record.h"

static_assert(kEewSecondsDefault == kDefaultEewSeconds && kEewSecondsMax == kMaxEewSeconds,
              "the script's N is the questions' N");

namespace {

// Milliseconds with a decimal only where needed (tones come in steps of 2.5 ms).
std::string milliseconds(int64_t us) {
  std::string s = std::to_string(us / 1000);
  if (int64_t rest = us % 1000) {
    // Adding 1000 keeps the leading zeros: 2500 us leaves 500, "1500" without its first digit is
    // "500", trimmed to "5", giving "2.5"; 50 us gives "0.05". The rest is not 0, so trimming
    // stops at a digit.
    std::string frac = std::to_string(1000 + rest).substr(1);
    while (frac.back() == '0') frac.pop_back();
    s += "." + frac;
  }
  return s;
}

std::string textPlane() {
  std::string out;
  for (int row = 1; row <= kTextRows; ++row) out += textPlaneRow(row) + "\n";
  return out;
}

std::string soundLog() {
  std::string out;
  for (const ToneLogEntry& e : machine.toneLog) {
    out += milliseconds(e.start) + " " + std::to_string(e.frequency) + " " +
           milliseconds(e.length) + "\n";
  }
  return out;
}

// The virtual clock's date: day 0 is Saturday 1 January 2000, and each midnight the clock passes
// is the next day; a script runs for 7 days at most, so the date stays in that January. A fixed
// date keeps a record's bytes the same from run to run.
RecordTime virtualNow() {
  Backend& b = backend();
  // Seconds since midnight of day 0: a clock starting at 86399 reads 86401 after 2.5 s, which is
  // day 2, 00:00:01.
  auto seconds = static_cast<long long>(std::floor(b.clockAtZero() + b.now() / 1e6));
  RecordTime t;
  t.day = 1 + static_cast<int>(seconds / 86400);
  t.hour = static_cast<int>(seconds / 3600 % 24);
  t.minute = static_cast<int>(seconds / 60 % 60);
  t.second = static_cast<int>(seconds % 60);
  return t;
}

bool writeText(const std::string& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary);
  file << content;
  // Checked after closing: a write that fails only when flushed (a full disk) is a failure too.
  file.close();
  return !file.fail();
}

bool writeOutput(const ScriptCommand& c) {
  switch (c.kind) {
    case ScriptCommand::kSnap: {
      std::vector<uint32_t> frame(kScreenWidth * kScreenHeight);
      composeFrame(frame.data(), true);
      return writeScreenPng(c.argument, frame.data());
    }
    case ScriptCommand::kText:
      return writeText(c.argument, textPlane());
    case ScriptCommand::kDump:
      return writeText(c.argument, saveLesson());
    case ScriptCommand::kSound:
      return writeText(c.argument, soundLog());
    case ScriptCommand::kRecord: {
      RecordThinking thinking;
      // An answers file that cannot be read or parsed fails the whole command before the record is
      // written. Without one, the record gets the default thinking, with N at -1.
      if (!c.answers.empty()) {
        std::string json, error;
        if (!readScriptFile(c.answers, json, error) || !parseRecordThinking(json, thinking)) {
          return false;
        }
      }
      return writeText(c.argument, pupilRecordCsv("", virtualNow(), thinking));
    }
    case ScriptCommand::kQuestions:
      return writeText(c.argument, unitQuestionsJson(c.x));
    default:
      return true;
  }
}

}  // namespace

bool readScriptFile(const std::string& path, std::string& text, std::string& error) {
  // Without blocking, so that a pipe with no writer is refused rather than waited for.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat info;
  bool ok = fstat(fd, &info) == 0;
  // Tested on the open descriptor, so the file checked is the one read.
  if (ok && !S_ISREG(info.st_mode)) {
    error = "cannot read " + path + ": not a regular file";
    ok = false;
  }
  text.clear();
  char buffer[65536];
  while (ok) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = "cannot read " + path + ": " + std::strerror(errno);
      ok = false;
    } else if (got == 0) {
      break;
    } else if (text.size() + size_t(got) > kScriptSizeLimit) {
      // Tested before appending, so `text` stays within the limit; a file of exactly that length
      // is accepted.
      error = path + " is longer than " + std::to_string(kScriptSizeLimit) + " bytes";
      ok = false;
    } else {
      text.append(buffer, size_t(got));
    }
  }
  close(fd);
  return ok;
}

std::string textPlaneRow(int row) {
  std::string line;
  // `row` counts from 1, the array from 0.
  for (const TextCell& cell : machine.text[row - 1]) {
    switch (cell.kind) {
      case TextCell::kBlank:
        line += ' ';
        break;
      case TextCell::kSingle:
        if (cell.code == 0x87) {
          line += "\xE2\x96\x88";  // the cell-filling block, as U+2588
        } else if (cell.code < 0x20 || cell.code == 0x7F || cell.code == 0x80 ||
                   cell.code >= 0xFD) {
          line += '?';
        } else {
          line += sjisToUtf8(std::string(1, static_cast<char>(cell.code)));
        }
        break;
      case TextCell::kDoubleLeft:
        // The high byte is the lead byte: 0x82A0 becomes 82 A0, which is あ.
        line += sjisToUtf8(
            std::string{static_cast<char>(cell.code >> 8), static_cast<char>(cell.code & 0xFF)});
        break;
      case TextCell::kDoubleRight:
        // The left half already wrote the whole character, so such a row has fewer characters than
        // cells.
        break;
    }
  }
  return line;
}

int runReplay(const std::string& scriptText, std::ostream& errors) {
  Script script;
  std::string error;
  if (!parseScript(scriptText, script, error)) {
    errors << "potoran-replay: " << error << "\n";
    return kBadScript;
  }
  // After parsing, so a bad script leaves the records alone, and before restoring, which it would
  // otherwise wipe out.
  resetProgramState();
  setColourScheme(script.colours);
  if (!script.restoreFile.empty()) {
    std::string saved, reason;
    bool read = readScriptFile(script.restoreFile, saved, error);
    if (!read || !restoreLesson(saved, reason)) {
      errors << "potoran-replay: line " << script.restoreLine << ": "
             << (read ? "cannot restore " + script.restoreFile + ": " + reason : error) << "\n";
      return kRestoreRefused;
    }
  }
  bool outputFailed = false;
  // The script is moved away here, so its colours and restore file are used above. A failed output
  // is noted and the run goes on.
  HeadlessBackend headless(std::move(script), [&](const ScriptCommand& c) {
    if (!writeOutput(c)) {
      errors << "potoran-replay: line " << c.line << ": cannot write " << c.argument << "\n";
      outputFailed = true;
    }
  });
  setBackend(&headless);
  int status = 0;
  try {
    runMainProgram();
  } catch (const ProgramEnd& end) {
    status = end.status;
  }
  headless.finish();
  // `headless` is a local, so the global pointer must not outlast it.
  setBackend(nullptr);
  setColourScheme(ColourScheme::kStandard);
  if (outputFailed) return kOutputFailed;
  // A failed output outranks the rest; after that, a script that ended gives 0 whatever status the
  // program ended with.
  return headless.scriptEnded() ? 0 : status;
}
