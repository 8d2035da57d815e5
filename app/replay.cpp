#include "app/replay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

#include "app/main_program.h"
#include "app/pupil_record.h"
#include "app/questions.h"
#include "app/records.h"
#include "graph/graph_records.h"
#include "platform/backends/headless.h"
#include "platform/compose.h"
#include "platform/machine.h"
#include "platform/png_writer.h"
#include "platform/sjis.h"
#include "simulation/quake_record.h"

static_assert(kEewSecondsDefault == kDefaultEewSeconds && kEewSecondsMax == kMaxEewSeconds,
              "the script's N is the questions' N");

namespace {

// The shortest text that reads back as the same single-precision value.
std::string real(float v) {
  char buffer[32];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
  return std::string(buffer, end);
}

// Milliseconds with a decimal only where needed (tones come in steps of 2.5 ms).
std::string milliseconds(int64_t us) {
  std::string s = std::to_string(us / 1000);
  if (int64_t rest = us % 1000) {
    std::string frac = std::to_string(1000 + rest).substr(1);
    while (frac.back() == '0') frac.pop_back();
    s += "." + frac;
  }
  return s;
}

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

template <typename T, typename F>
std::string list(const T* values, int first, int last, F f) {
  std::string out = "[";
  for (int i = first; i <= last; ++i) out += (i > first ? ", " : "") + f(values[i]);
  return out + "]";
}

std::string dumpRecords() {
  const QuakeRecord& q = quakeRecord;
  const ArrivalPoints& a = arrivalPoints;
  const TravelTimeLines& t = travelTimeLines;
  auto r = [](float v) { return real(v); };
  std::string j = "{\n";
  j += "  \"simulationDone\": " + real(q.simulationDone) + ",\n";
  j += "  \"farthestKm\": " + real(q.farthestKm) + ",\n";
  j += "  \"quakeTimes\": " + list(q.quakeTimes, 0, 10, jsonString) + ",\n";
  j += "  \"quakeKm\": " + list(q.quakeKm, 0, 5, [](int16_t v) { return std::to_string(v); }) +
       ",\n";
  j += "  \"originSeconds\": " + real(graphAxes.originSeconds) + ",\n";
  j += "  \"axisStartSeconds\": " + real(graphAxes.axisStartSeconds) + ",\n";
  j += "  \"arrivalSeconds\": " + list(a.arrivalSeconds, 1, 10, r) + ",\n";
  j += "  \"expectedX\": " + list(a.expectedX, 1, 10, r) + ",\n";
  j += "  \"expectedY\": " + list(a.expectedY, 1, 10, r) + ",\n";
  j += "  \"pEndX\": " + std::to_string(t.pEndX) + ",\n";
  j += "  \"pEndY\": " + std::to_string(t.pEndY) + ",\n";
  j += "  \"sEndX\": " + std::to_string(t.sEndX) + ",\n";
  j += "  \"sEndY\": " + std::to_string(t.sEndY) + ",\n";
  j += "  \"pSlope\": " + real(t.pSlope) + ",\n";
  j += "  \"sSlope\": " + real(t.sSlope) + ",\n";
  j += "  \"graphDone\": " + real(graphDone) + "\n}\n";
  return j;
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
      return writeText(c.argument, dumpRecords());
    case ScriptCommand::kSound:
      return writeText(c.argument, soundLog());
    case ScriptCommand::kRecord:
      return writeText(c.argument, pupilRecordCsv("", virtualNow()));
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
        line += sjisToUtf8(
            std::string{static_cast<char>(cell.code >> 8), static_cast<char>(cell.code & 0xFF)});
        break;
      case TextCell::kDoubleRight:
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
  resetProgramState();
  setColourScheme(script.colours);
  bool outputFailed = false;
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
  setBackend(nullptr);
  setColourScheme(ColourScheme::kStandard);
  if (outputFailed) return kOutputFailed;
  return headless.scriptEnded() ? 0 : status;
}
