// A whole lesson in one replay: the title, a simulation run to completion on the delivered map,
// all ten points plotted, both lines drawn, both axes read, the farewell.
#include <gtest/gtest.h>
#include <time.h>

#include <cmath>
#include <filesystem>
#include <iostream>

#include "graph/graph_records.h"
#include "platform/machine.h"
#include "simulation/quake_record.h"
#include "tests/replay_support.h"

namespace {

// Wall-clock seconds (<chrono> has literals the Shift-JIS execution charset cannot hold).
double wallSeconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

std::string at(int x, int y) {
  return std::to_string(x) + " " + std::to_string(y);
}

int seconds(const std::string& clock) {
  return std::stoi(clock.substr(0, 2)) * 3600 + std::stoi(clock.substr(3, 2)) * 60 +
         std::stoi(clock.substr(6, 2));
}

class Lesson : public Replay {
 protected:
  void SetUp() override {
    Replay::SetUp();
    for (const char* f : {"TIzu.SAT", "TIzu.RGB"}) {
      std::filesystem::copy_file(std::filesystem::path(POTORAN_SOURCE_DIR) / "data" / f, f);
    }
  }
};

const std::string kSimulation =
    "clock 09:41:07\nwait 1500\nclick 100 350\nwait 1200\nmouse 380 290\nwait 300\n"
    "click 380 290\nwait 150000\nclick 400 290\nwait 2500\n";

}  // namespace

TEST_F(Lesson, FromTheFirstClickToTheFarewell) {
  run(kSimulation);
  const QuakeRecord first = quakeRecord;
  ASSERT_EQ(first.simulationDone, 1);
  // Where each point belongs, from the table's values and the graph's scale.
  bool wide = first.farthestKm > 600;
  int origin = seconds(first.quakeTimes[0]);
  int axisStart = origin - origin % 30;
  float k = wide ? 1.5f : 2.5f, perKm = wide ? 0.2333f : 0.35f;
  int px[11], py[11];
  for (int i = 1; i <= 10; ++i) {
    ASSERT_FALSE(first.quakeTimes[i].empty()) << i;
    int station = i <= 5 ? i : i - 5;
    px[i] = static_cast<int>(std::lround((seconds(first.quakeTimes[i]) - axisStart) * k + 60));
    py[i] = static_cast<int>(std::lround(240 - first.quakeKm[station] * perKm));
  }
  std::string script = kSimulation + "click 280 350\nwait 700\n";
  for (int i = 1; i <= 10; ++i) {
    script += std::string("click ") + (i <= 5 ? "585 110" : "585 155") + "\nwait 300\nclick " +
              at(px[i], py[i]) + "\nwait 1500\n";
  }
  int farP = 1, farS = 6;
  for (int i = 2; i <= 5; ++i) {
    if (first.quakeKm[i] > first.quakeKm[farP]) farP = i, farS = i + 5;
  }
  script += "click 585 200\nwait 400\nmouse " + at(px[farP], py[farP]) + "\nwait 100\nclick " +
            at(px[farP], py[farP]) + "\nwait 500\nclick 150 15\nwait 1500\nmouse " +
            at(px[farS], py[farS]) + "\nwait 100\nclick " + at(px[farS], py[farS]) +
            "\nwait 500\nclick 150 15\nwait 1500\ndump graph.json\nclick 585 287\nwait 2500\n"
            "click 430 350\nwait 300\nclick 585 110\nwait 500\nmouse 300 240\nwait 100\n"
            "text time.txt\nrclick 300 240\nwait 300\nclick 585 155\nwait 500\nmouse 60 170\n"
            "wait 100\nclick 60 170\nwait 300\ntext distance.txt\nsnap distance.png\n"
            "rclick 60 170\nwait 300\nclick 585 287\nwait 2500\nclick 545 350\nwait 1000\n"
            "text bye.txt\nwait 3000\nsound lesson.sound\n";
  std::ofstream("lesson.txt") << script;

  double start = wallSeconds();
  int status = run(script);
  double wall = wallSeconds() - start;
  EXPECT_EQ(status, 0);
  const QuakeRecord& q = quakeRecord;
  for (int i = 0; i <= 10; ++i) EXPECT_EQ(q.quakeTimes[i], first.quakeTimes[i]) << i;
  // Every point was right the first time: ten jingles, no low tone.
  int jingles = 0, low = 0;
  for (const ToneLogEntry& e : machine.toneLog) {
    jingles += e.frequency == 262;
    low += e.frequency == 100;
  }
  EXPECT_EQ(jingles, 10);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(graphDone, 1);
  EXPECT_EQ(travelTimeLines.pEndX, px[farP]);
  EXPECT_EQ(travelTimeLines.sEndY, py[farS]);
  EXPECT_GT(travelTimeLines.pSlope, travelTimeLines.sSlope);
  auto time = lines("time.txt");
  EXPECT_EQ(cells(time[20], 45, 22), U8(u8"地震発生からの経過時間"));
  auto distance = lines("distance.txt");
  EXPECT_EQ(cells(distance[20], 45, 8), U8(u8"震源距離"));
  EXPECT_NE(cells(distance[22], 43, 30).find(U8(u8"初期微動継続時間")), std::string::npos);
  auto bye = lines("bye.txt");
  EXPECT_NE(bye[10].find(U8(u8"おつかれさまでした")), std::string::npos);
  int64_t virtualMs = 0;
  for (const std::string& l : lines("lesson.txt")) {
    if (l.rfind("wait ", 0) == 0) virtualMs += std::stoll(l.substr(5));
    if (l.rfind("click ", 0) == 0 || l.rfind("rclick ", 0) == 0) virtualMs += 100;
  }
  std::cout << "whole lesson: " << virtualMs / 1000.0 << " s of virtual time in " << wall
            << " s of wall-clock time\n";
  RecordProperty("virtual_seconds", std::to_string(virtualMs / 1000.0));
  RecordProperty("wall_seconds", std::to_string(wall));
}
