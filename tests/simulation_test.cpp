// Whole simulation runs: the hypocentre, the announcement, and every arrival time against a
// model of the pacing (a half-second rest per step, a 55 ms beep per arrival, the 55 ms
// announcement tone before the first step).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "graph/graph_frame.h"
#include "platform/machine.h"
#include "simulation/quake_record.h"
#include "tests/replay_support.h"
#include "tests/test_support.h"

namespace {

const int kSurfaceX[6] = {0, 140, 229, 320, 458, 563};

// Menu, white wipe, section entry: the cross-section is up 1.2 s after the click.
const std::string kEnter = "clock 10:00:00\nwait 1500\nclick 100 350\nwait 1200\n";

std::string at(int x, int y) {
  return std::to_string(x) + " " + std::to_string(y);
}

std::string clockText(double seconds) {
  long s = static_cast<long>(std::floor(seconds)) % 86400;
  char t[16];
  std::snprintf(t, sizeof t, "%02ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  return t;
}

// Distances as the panel computes them: whole pixels, then km at 32 px = 50 km.
int km(int x, int y, int station) {
  double px = std::hypot(x - kSurfaceX[station], 201 - y);
  return static_cast<int>(std::nearbyint(std::nearbyint(px) * 50 / 32));
}

struct Model {
  std::string times[11];
  int64_t end;  // when the last step's rest ends
};

// The arrival times a run from the click seen at `click` (virtual microseconds) must record.
Model pacing(int64_t click, const int16_t distance[6]) {
  Model m;
  int stage[6] = {0, 1, 1, 1, 1, 1};
  int64_t rest = click + 55000;  // the announcement tone plays first
  for (int t = 0; t <= 900; ++t) {
    float rP = t * 1.72f + 1, rS = 1.0f + t;
    int beeps = 0;
    auto read = [&] { return rest + (beeps == 0 ? 0 : 500000 + 55000 * (beeps - 1)); };
    for (int i = 1; i <= 5; ++i) {
      if (stage[i] == 1 && rP * 50 / 32 > distance[i]) {
        m.times[i] = clockText(36000 + read() / 1e6);
        stage[i] = 2, ++beeps;
      }
      if (stage[i] == 2 && rS * 50 / 32 > distance[i]) {
        m.times[5 + i] = clockText(36000 + read() / 1e6);
        stage[i] = 3, ++beeps;
      }
    }
    rest += 500000 + 55000 * beeps;
    bool done = true;
    for (int i = 1; i <= 5; ++i) done = done && stage[i] == 3;
    if (done) break;
  }
  m.end = rest;
  return m;
}

int64_t announcementStart() {
  for (const ToneLogEntry& e : machine.toneLog) {
    if (e.frequency == 200) return e.start;
  }
  ADD_FAILURE() << "no announcement tone";
  return 0;
}

class Simulation : public Replay {
 protected:
  void SetUp() override {
    Replay::SetUp();
    writePlainMap();
  }
};

}  // namespace

TEST_F(Simulation, WholeRunsMatchThePacingModel) {
  const struct {
    int x, y;
    const char8_t* message;
  } cases[] = {
      {320, 201, u8"直下型の地震が発生しました。                 "},
      {458, 232, u8"直下型の地震が発生しました。                 "},   // 48 km
      {458, 233, u8"地震が発生しました。津波などに注意してください"},  // 50 km
      {600, 328, u8"地震が発生しました。津波などに注意してください"},  // 198 km
      {100, 329, u8"深いところで地震が発生しました。              "},  // 200 km
      {635, 393, u8"深いところで地震が発生しました。              "},  // the deepest
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(at(c.x, c.y));
    run(kEnter + "mouse " + at(c.x, c.y) + "\nwait 320\nclick " + at(c.x, c.y) +
        "\nwait 300\ntext announced.txt\nwait 320000\ntext done.txt\nsnap done.png\n");
    const QuakeRecord& q = quakeRecord;
    int depth = static_cast<int>(std::nearbyint((c.y - 201) * 50 / 32.0));
    EXPECT_EQ(q.quakeKm[0], depth);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(q.quakeKm[i], km(c.x, c.y, i)) << i;
    int64_t click = announcementStart();
    EXPECT_EQ(q.quakeTimes[0], clockText(36000 + (click - 1000) / 1e6));
    Model m = pacing(click, q.quakeKm);
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(q.quakeTimes[i], m.times[i]) << i;
    auto announced = lines("announced.txt");
    std::string message = U8(c.message);
    EXPECT_EQ(cells(announced[5], 22, cellWidth(message)), message);
    char readout[8];
    std::snprintf(readout, sizeof readout, "%3d(Km)", depth);
    EXPECT_EQ(cells(announced[1], 18, 7), readout);
    // The panel at the end: origin on row 4, every arrival as mm:ss in its station's column.
    auto done = lines("done.txt");
    EXPECT_EQ(cells(done[3], 2, 8), q.quakeTimes[0]);
    for (int i = 1; i <= 5; ++i) {
      EXPECT_EQ(cells(done[2], 44 + 7 * (i - 1), 5), q.quakeTimes[i].substr(3)) << i;
      EXPECT_EQ(cells(done[3], 44 + 7 * (i - 1), 5), q.quakeTimes[5 + i].substr(3)) << i;
      char distance[8];
      std::snprintf(distance, sizeof distance, "%3d", q.quakeKm[i]);
      EXPECT_EQ(cells(done[1], 45 + 7 * (i - 1), 3), distance) << i;
    }
    EXPECT_EQ(done[5], std::string(80, ' '));  // the announcement is gone
    // The result panel with its two buttons.
    auto p = snap("done.png");
    EXPECT_EQ(::at(p, 300, 253), kBlue);
    EXPECT_EQ(::at(p, 280, 271), kWhite);
    EXPECT_EQ(::at(p, 400, 312), kGrey);
    EXPECT_EQ(q.simulationDone, 0);  // not until the section is left
  }
}

TEST_F(Simulation, TheRestsPaceTheStepsAndEachArrivalBeeps) {
  run(kEnter + "mouse " + at(229, 201) + "\nwait 320\nclick " + at(229, 201) + "\nwait 4000\n");
  // Gifu lies at the hypocentre: both its times in the first step, with two beeps after the rest.
  const auto& log = machine.toneLog;
  ASSERT_GE(log.size(), 6u);
  EXPECT_EQ(log[0].frequency, 200);
  EXPECT_EQ(log[0].length, 55000);
  EXPECT_EQ(log[1].frequency, 0);
  EXPECT_EQ(log[1].length, 500000);
  EXPECT_EQ(log[1].start, log[0].start + 55000);
  for (int i : {2, 3}) {
    EXPECT_EQ(log[i].frequency, 800);
    EXPECT_EQ(log[i].length, 55000);
    EXPECT_EQ(log[i].start, log[1].start + 500000 + 55000 * (i - 2));
  }
  EXPECT_EQ(log[4].frequency, 0);
  EXPECT_EQ(log[4].start, log[3].start + 55000);
  EXPECT_EQ(log[5].start, log[4].start + 500000);
  EXPECT_EQ(quakeRecord.quakeKm[2], 0);
  EXPECT_FALSE(quakeRecord.quakeTimes[2].empty());
  EXPECT_FALSE(quakeRecord.quakeTimes[7].empty());
}

TEST_F(Simulation, StationDirectlyBelowTheCursorReadsTheDepth) {
  run(kEnter + "mouse " + at(320, 297) + "\nwait 320\ntext t.txt\nclick " + at(320, 297) +
      "\nwait 300\n");
  auto t = lines("t.txt");
  EXPECT_EQ(cells(t[1], 18, 3), "150");
  EXPECT_EQ(cells(t[1], 59, 3), "150");    // Matsumoto's distance readout
  EXPECT_EQ(quakeRecord.quakeKm[3], 150);  // taken into the record at the click
}

TEST_F(Simulation, AMoveAndTheClickInOneReadRecordTheClicksPoint) {
  // The pointer rests at `from`, then moves to `to` and clicks there in the same read (a finger
  // that moves and lifts). The run must be the one of a click that rested at `to`.
  const struct {
    int fromX, fromY, toX, toY;
  } cases[] = {
      {300, 300, 340, 233},  // 155 km deep before, 50 km where the waves start
      {600, 393, 50, 201},   // across the whole cross-section
      {140, 201, 141, 201},  // one column: Osaka's distance 0 km, then 2 km
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(at(c.fromX, c.fromY) + " to " + at(c.toX, c.toY));
    run(kEnter + "mouse " + at(c.toX, c.toY) + "\nwait 300\nclick " + at(c.toX, c.toY) +
        "\nwait 300000\n");
    QuakeRecord rested = quakeRecord;
    run(kEnter + "mouse " + at(c.fromX, c.fromY) + "\nwait 300\nclick " + at(c.toX, c.toY) +
        "\nwait 300\ntext announced.txt\nwait 299700\n");
    const QuakeRecord& q = quakeRecord;
    int depth = static_cast<int>(std::nearbyint((c.toY - 201) * 50 / 32.0));
    EXPECT_EQ(q.quakeKm[0], depth);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(q.quakeKm[i], km(c.toX, c.toY, i)) << i;
    for (int i = 0; i <= 10; ++i) EXPECT_EQ(q.quakeTimes[i], rested.quakeTimes[i]) << i;
    // The panel shows the click's depth and distances too.
    auto announced = lines("announced.txt");
    char readout[8];
    std::snprintf(readout, sizeof readout, "%3d", depth);
    EXPECT_EQ(cells(announced[1], 18, 3), readout);
    for (int i = 1; i <= 5; ++i) {
      std::snprintf(readout, sizeof readout, "%3d", km(c.toX, c.toY, i));
      EXPECT_EQ(cells(announced[1], 45 + 7 * (i - 1), 3), readout) << i;
    }
  }
}

TEST_F(Simulation, ARunStoppedByEscAfterRetryHoldsOnlyItsOwnArrivals) {
  // A first run under Osaka to completion, then "やり直し", a second run under Matsumoto stopped
  // by Esc after 5 s (only Matsumoto, at the hypocentre, reached), " 終　了" and the graph.
  run(kEnter + "mouse " + at(140, 201) + "\nwait 320\nclick " + at(140, 201) +
      "\nwait 240000\ntext first.txt\nclick 280 290\nwait 500\nmouse " + at(320, 201) +
      "\nwait 320\ntext waiting.txt\nclick " + at(320, 201) + "\nwait 200\ntext started.txt\n" +
      "wait 4800\nkey esc\nwait 2000\ntext second.txt\nsnap second.png\nclick 400 290\n" +
      "wait 2500\nclick 280 350\nwait 700\n");
  const QuakeRecord& q = quakeRecord;
  auto first = lines("first.txt"), waiting = lines("waiting.txt");
  auto started = lines("started.txt"), second = lines("second.txt");
  for (int i = 1; i <= 5; ++i) {
    SCOPED_TRACE(i);
    int column = 44 + 7 * (i - 1);
    // Until the new click the first run's times stay on the panel, ...
    EXPECT_EQ(cells(waiting[2], column, 5), cells(first[2], column, 5));
    EXPECT_EQ(cells(waiting[3], column, 5), cells(first[3], column, 5));
    EXPECT_NE(cells(first[3], column, 5), "     ");
    // ... and go, from the panel and the record, as the new fronts start.
    if (i != 3) {
      EXPECT_EQ(cells(started[2], column, 5), "     ");
      EXPECT_EQ(cells(started[3], column, 5), "     ");
      EXPECT_EQ(cells(second[2], column, 5), "     ");
      EXPECT_EQ(cells(second[3], column, 5), "     ");
      EXPECT_EQ(q.quakeTimes[i], "");
      EXPECT_EQ(q.quakeTimes[5 + i], "");
    }
  }
  EXPECT_EQ(q.quakeTimes[3].substr(3), cells(second[2], 58, 5));
  EXPECT_EQ(q.quakeTimes[8].substr(3), cells(second[3], 58, 5));
  EXPECT_EQ(::at(snap("second.png"), 280, 271), kWhite);  // the result panel came up after Esc
  // The graph of the second earthquake alone: its farthest station within 600 km, its one
  // station's points on the 600-km axis.
  EXPECT_EQ(q.farthestKm, km(320, 201, 5));
  EXPECT_FALSE(wideGraphScale());
}

TEST_F(Simulation, RetryRedrawsTheCrossSectionButNotTheMap) {
  run(kEnter + "snap entry.png\nmouse " + at(320, 201) + "\nwait 320\nclick " + at(320, 201) +
      "\nwait 3000\nkey esc\nwait 1000\nclick 280 290\nwait 500\nsnap retry.png\n"
      "text retry.txt\n");
  auto entry = snap("entry.png");
  auto retry = snap("retry.png");
  // The cross-section is as on entry (the fronts, the panel and the mark are gone) ...
  for (int y = 201; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) ASSERT_EQ(::at(retry, x, y), ::at(entry, x, y)) << x << "," << y;
  }
  // ... and so is the map above it, drawn once on entry.
  for (int y = 71; y < 201; ++y) {
    for (int x = 0; x < 640; ++x) ASSERT_EQ(::at(retry, x, y), ::at(entry, x, y)) << x << "," << y;
  }
  // The first run's arrival times stay on the text plane until the next run overwrites them.
  auto t = lines("retry.txt");
  EXPECT_EQ(cells(t[2], 58, 5), quakeRecord.quakeTimes[3].substr(3));
  EXPECT_EQ(quakeRecord.simulationDone, 0);
}

TEST_F(Simulation, F10BeforeAnyClickFinishes) {
  run(kEnter + "mouse " + at(600, 393) +
      "\nwait 320\nkey f10\nwait 200\nsnap s.png\n"
      "text t.txt\nwait 3000\n");
  const QuakeRecord& q = quakeRecord;
  EXPECT_EQ(q.simulationDone, 1);
  EXPECT_EQ(q.farthestKm, km(600, 393, 1));  // Osaka is the farthest from the east
  EXPECT_EQ(q.quakeTimes[0], "10:00:03");
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(q.quakeTimes[i], "") << i;
  EXPECT_EQ(::at(snap("s.png"), 300, 5), kBlue);  // back on the title screen
  EXPECT_EQ(machine.colourMode, 3);
  EXPECT_EQ(machine.palette[5][1], 0);  // index 5 is magenta again
}

TEST_F(Simulation, F10BeforeTheClickOfALaterVisitLeavesNoEarlierArrivals) {
  // A run to completion left through " 終　了", then the section again and F10 before a click:
  // the record holds that visit's origin and none of the first run's arrivals.
  run(kEnter + "mouse " + at(320, 201) + "\nwait 320\nclick " + at(320, 201) +
      "\nwait 240000\nclick 400 290\nwait 2500\nclick 100 350\nwait 1200\nmouse " + at(600, 393) +
      "\nwait 320\nkey f10\nwait 3000\n");
  const QuakeRecord& q = quakeRecord;
  EXPECT_EQ(q.simulationDone, 1);
  EXPECT_GT(q.quakeTimes[0], "10:04:00");
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(q.quakeTimes[i], "") << i;
  EXPECT_EQ(q.quakeKm[1], km(600, 393, 1));
}

TEST_F(Simulation, F10DuringTheRunFinishesAtOnce) {
  run(kEnter + "mouse " + at(320, 201) + "\nwait 320\nclick " + at(320, 201) +
      "\nwait 3000\nkey f10\nwait 700\nsnap s.png\nwait 2000\n");
  const QuakeRecord& q = quakeRecord;
  EXPECT_EQ(q.simulationDone, 1);
  EXPECT_FALSE(q.quakeTimes[3].empty());  // Matsumoto, at the hypocentre
  EXPECT_TRUE(q.quakeTimes[5].empty());   // Ishinomaki not reached
  int farthest = 0;
  for (int i = 1; i <= 5; ++i) farthest = std::max(farthest, km(320, 201, i));
  EXPECT_EQ(q.farthestKm, farthest);
  EXPECT_EQ(::at(snap("s.png"), 300, 5), kBlue);  // back on the title screen
}

TEST_F(Simulation, FinishButtonLeavesTheSection) {
  run(kEnter + "mouse " + at(229, 201) + "\nwait 320\nclick " + at(229, 201) +
      "\nwait 240000\nclick 400 290\nwait 700\nsnap s.png\n");
  EXPECT_EQ(quakeRecord.simulationDone, 1);
  EXPECT_EQ(quakeRecord.farthestKm, km(229, 201, 5));
  EXPECT_EQ(::at(snap("s.png"), 300, 5), kBlue);
}

TEST_F(Simulation, MissingMapStopsBeforeTheCrossSection) {
  std::filesystem::remove("TIzu.SAT");
  EXPECT_EQ(run(kEnter + "snap s.png\n"), 53);
  auto p = snap("s.png");
  // The screen's background is filled, but no map and nothing of the cross-section.
  EXPECT_EQ(count(p, 96, 141, 639, 200, kCyan), 544 * 60);
  EXPECT_EQ(count(p, 0, 202, 639, 383, kGreen), 640 * 182);
}
