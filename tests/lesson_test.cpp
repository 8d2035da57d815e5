// Whole lessons in one replay: the title, a simulation run to completion on the delivered map,
// all ten points plotted, both lines drawn, both axes read, the farewell; and a hundred of them
// in one run, with the memory flat.
#include <gtest/gtest.h>
#include <malloc.h>
#include <time.h>

#include <iostream>

#include "app/main_program.h"
#include "app/records.h"
#include "graph/graph_records.h"
#include "platform/backends/headless.h"
#include "platform/font.h"
#include "platform/machine.h"
#include "simulation/quake_record.h"
#include "tests/lesson_script.h"
#include "tests/replay_support.h"

#if defined(__SANITIZE_ADDRESS__)
// From the AddressSanitizer runtime, whose allocator mallinfo2 does not see.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Wall-clock seconds (<chrono> has literals the Shift-JIS execution charset cannot hold).
double wallSeconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// Heap bytes in use.
size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;  // small blocks and mmapped ones
#endif
}

const std::string kStart = "clock 09:41:07\nwait 1500\n";

class Lesson : public Replay {
 protected:
  void SetUp() override {
    Replay::SetUp();
    copyDeliveredMap();
    run(kStart + lesson::kSimulation);
    first_ = quakeRecord;
    ASSERT_EQ(first_.simulationDone, 1);
    for (int i = 1; i <= 10; ++i) ASSERT_FALSE(first_.quakeTimes[i].empty()) << i;
    places_ = lesson::places(first_);
  }
  QuakeRecord first_;
  lesson::Places places_;
};

}  // namespace

TEST_F(Lesson, FromTheFirstClickToTheFarewell) {
  std::string script =
      kStart + lesson::kSimulation + lesson::graph(places_) + lesson::kAnalysis + lesson::kFarewell;
  std::ofstream("lesson.txt") << script;
  uint64_t missedBefore = missedGlyphLookups();
  double start = wallSeconds();
  int status = run(script);
  double wall = wallSeconds() - start;
  EXPECT_EQ(status, 0);
  // Every character drawn, and every one on the text plane at the snaps, has its glyph.
  EXPECT_EQ(missedGlyphLookups() - missedBefore, 0u);
  const QuakeRecord& q = quakeRecord;
  for (int i = 0; i <= 10; ++i) EXPECT_EQ(q.quakeTimes[i], first_.quakeTimes[i]) << i;
  // Every point was right the first time: ten jingles, no low tone.
  int jingles = 0, low = 0;
  for (const ToneLogEntry& e : machine.toneLog) {
    jingles += e.frequency == 262;
    low += e.frequency == 100;
  }
  EXPECT_EQ(jingles, 10);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(graphDone, 1);
  EXPECT_EQ(travelTimeLines.pEndX, places_.x[places_.farP]);
  EXPECT_EQ(travelTimeLines.sEndY, places_.y[places_.farS]);
  EXPECT_GT(travelTimeLines.pSlope, travelTimeLines.sSlope);
  auto time = lines("time.txt");
  EXPECT_EQ(cells(time[20], 45, 22), U8(u8"地震発生からの経過時間"));
  auto distance = lines("distance.txt");
  EXPECT_EQ(cells(distance[20], 45, 8), U8(u8"震源距離"));
  EXPECT_NE(cells(distance[22], 43, 30).find(U8(u8"初期微動継続時間")), std::string::npos);
  auto bye = lines("bye.txt");
  EXPECT_NE(bye[10].find(U8(u8"おつかれさまでした")), std::string::npos);
  double virtualSeconds = lesson::length(script) / 1000.0;
  std::cout << "whole lesson: " << virtualSeconds << " s of virtual time in " << wall
            << " s of wall-clock time\n";
  RecordProperty("virtual_seconds", std::to_string(virtualSeconds));
  RecordProperty("wall_seconds", std::to_string(wall));
}

TEST_F(Lesson, AHundredLessonsInOneRunKeepTheMemoryFlat) {
  // Each lesson lasts a whole number of half minutes, so every origin falls at the same place
  // in its half minute and the points' places repeat.
  std::string one = lesson::kSimulation + lesson::graph(places_) + lesson::kAnalysis;
  int64_t pad = 30000 - lesson::length(one) % 30000;
  one += "wait " + std::to_string(pad) + "\ndump lesson-end\n";
  std::string script = kStart;
  for (int i = 0; i < 100; ++i) script += one;
  script += lesson::kFarewell;

  Script parsed;
  std::string error;
  ASSERT_TRUE(parseScript(script, parsed, error)) << error;
  resetProgramState();
  std::vector<size_t> heap;
  std::vector<int> jingles;
  heap.reserve(100);  // the measurement itself must not allocate as it goes
  jingles.reserve(100);
  machine.toneLog.reserve(200000);  // the runner's record of every tone, kept by design
  HeadlessBackend headless(std::move(parsed), [&](const ScriptCommand& c) {
    if (c.kind != ScriptCommand::kDump || c.argument != "lesson-end") return;
    heap.push_back(heapInUse());
    int n = 0;
    for (const ToneLogEntry& e : machine.toneLog) n += e.frequency == 262;
    jingles.push_back(n);
  });
  setBackend(&headless);
  int status = -1;
  try {
    runMainProgram();
  } catch (const ProgramEnd& end) {
    status = end.status;
  }
  setBackend(nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(headless.scriptEnded());
  ASSERT_EQ(heap.size(), 100u);
  EXPECT_EQ(jingles[99], 1000);  // every lesson plotted its ten points right
  EXPECT_EQ(graphDone, 1);
  long growth = static_cast<long>(heap[99]) - static_cast<long>(heap[9]);
  std::cout << "soak: heap in use after lesson 10 " << heap[9] << " B, after lesson 100 "
            << heap[99] << " B\n";
  EXPECT_LE(std::labs(growth), 1024);
  EXPECT_EQ(machine.toneLog.capacity(), 200000u);  // the log never moved while measured
}
