// The whole-lesson replay (tests/lesson_test.cpp's script: the title, a simulation run to
// completion, all ten points and both lines, both axes read, the farewell) in the replay
// runner, with the script's outputs (8 snaps, 3 texts, a dump) and without them.
//
// BM_WholeLesson/1  with its outputs, written to a folder of its own
// BM_WholeLesson/0  the same script without its outputs
// The counter RealTime is the virtual time run per second of wall-clock time (printed with an
// SI prefix: 5k is 5,000 times real time).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "app/replay.h"
#include "simulation/quake_record.h"
#include "tests/lesson_script.h"

namespace {

namespace fs = std::filesystem;

struct Lesson {
  std::string withOutputs, withoutOutputs;
  double virtualSeconds = 0;
};

// Made once, in a fresh folder holding the delivered map, which stays the current one.
const Lesson& lessonScripts() {
  static const Lesson lesson = [] {
    char folder[] = "/tmp/potoran_lesson_XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    for (const char* f : {"TIzu.SAT", "TIzu.RGB"}) {
      fs::copy_file(fs::path(POTORAN_SOURCE_DIR) / "data" / f, fs::path(folder) / f);
    }
    fs::current_path(folder);
    const std::string start = "clock 09:41:07\nwait 1500\n";
    std::ostringstream errors;
    runReplay(start + lesson::kSimulation, errors);
    Lesson l;
    l.withOutputs = start + lesson::kSimulation + lesson::graph(lesson::places(quakeRecord)) +
                    lesson::kAnalysis + lesson::kFarewell;
    std::istringstream lines(l.withOutputs);
    for (std::string line; std::getline(lines, line);) {
      std::string verb = line.substr(0, line.find(' '));
      if (verb != "snap" && verb != "text" && verb != "dump" && verb != "sound") {
        l.withoutOutputs += line + "\n";
      }
    }
    l.virtualSeconds = lesson::length(l.withOutputs) / 1000.0;
    return l;
  }();
  return lesson;
}

void BM_WholeLesson(benchmark::State& state) {
  const Lesson& lesson = lessonScripts();
  const std::string& script = state.range(0) ? lesson.withOutputs : lesson.withoutOutputs;
  std::ostringstream errors;
  for (auto _ : state) {
    if (runReplay(script, errors) != 0) state.SkipWithError("the lesson did not end with 0");
  }
  state.counters["RealTime"] =
      benchmark::Counter(lesson.virtualSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WholeLesson)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
