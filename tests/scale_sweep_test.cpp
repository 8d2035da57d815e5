// Every recorded arrival on the graph: a sweep of hypocentres and origin seconds through whole
// simulation runs, and whole lessons of the cases that once left a point off the graph (every
// point placed at the first click, one in the panel's margin right of the 900-km axis).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <map>

#include "graph/graph_frame.h"
#include "graph/graph_records.h"
#include "platform/machine.h"
#include "simulation/quake_record.h"
#include "tests/lesson_script.h"
#include "tests/replay_support.h"

namespace {

std::string at(int x, int y) {
  return std::to_string(x) + " " + std::to_string(y);
}

// A simulation from the menu: the hypocentre clicked at (x, y) after resting there, `lead` ms
// after the clock reads `clock`; the waves run to completion, then " 終　了".
std::string simulation(const std::string& clock, int lead, int x, int y) {
  return "clock " + clock + "\nwait " + std::to_string(1500 + lead) + "\n" +
         lesson::simulation(x, y, 290000);
}

// The record as the same run makes it with its clock `k` seconds later: the run's pace is the
// virtual clock's, never the time of day, so every clock text moves by k.
QuakeRecord later(const QuakeRecord& q, int k) {
  QuakeRecord s = q;
  for (std::string& t : s.quakeTimes) {
    if (!t.empty()) t = clockAfter(t, k);
  }
  return s;
}

// Where the graph puts each recorded arrival of `q`, on the scale the program chooses for it.
struct Placed {
  bool wide;
  float left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;  // the points' extremes
};
Placed place(const QuakeRecord& q) {
  Placed p{wideGraphScale(q)};
  float start = axisStartFor(q.quakeTimes[0]);
  for (int i = 1; i <= 10; ++i) {
    if (q.quakeTimes[i].empty()) continue;
    float x = timeToX(arrivalSeconds(q.quakeTimes[i], q.quakeTimes[0]), start, p.wide);
    float y = distanceToY(q.quakeKm[i <= 5 ? i : i - 5], p.wide);
    p.left = std::min(p.left, x), p.right = std::max(p.right, x);
    p.top = std::min(p.top, y), p.bottom = std::max(p.bottom, y);
  }
  return p;
}

class ScaleSweep : public Replay {
 protected:
  void SetUp() override {
    Replay::SetUp();
    copyDeliveredMap();
  }
};

}  // namespace

TEST_F(ScaleSweep, EveryArrivalOfEveryHypocentreAndOriginSecondLiesOnTheGraph) {
  // A grid over the cross-section (POTORAN_SWEEP=full: every 12 columns and 6 rows, the
  // figures' sweep), each hypocentre clicked at two places in the second, each run taken at
  // all 30 seconds of the half minute its origin can fall on.
  bool full = std::getenv("POTORAN_SWEEP") && std::string(std::getenv("POTORAN_SWEEP")) == "full";
  int dx = full ? 12 : 65, dy = full ? 6 : 48;
  struct Case {
    int x, y;
  };
  std::vector<Case> grid;
  for (int x = 50; x <= 635; x += dx) {
    for (int y = 201; y <= 393; y += dy) grid.push_back({x, y});
  }
  // The hypocentre that stranded pupils (28 km deep between Gifu and Matsumoto) and the corner
  // whose S wave comes latest.
  grid.push_back({254, 219});
  grid.push_back({50, 393});
  long lessons = 0, wide = 0, wideByTime = 0, inMargin = 0;
  float margin = 0;
  // Per hypocentre, which scales its lessons took: 1 the 600-km one, 2 the 900-km one.
  std::map<std::pair<int, int>, int> scales;
  for (const Case& c : grid) {
    for (int lead : {0, 500}) {
      SCOPED_TRACE(at(c.x, c.y) + " lead " + std::to_string(lead));
      ASSERT_EQ(run(simulation("10:00:00", lead, c.x, c.y)), 0) << errors_.str();
      const QuakeRecord first = quakeRecord;
      ASSERT_EQ(first.simulationDone, 1);
      for (int i = 1; i <= 10; ++i) ASSERT_FALSE(first.quakeTimes[i].empty()) << i;
      for (int k = 0; k < 30; ++k) {
        QuakeRecord q = later(first, k);
        Placed p = place(q);
        float x0 =
            timeToX(clockTextSeconds(q.quakeTimes[0]), axisStartFor(q.quakeTimes[0]), p.wide);
        ++lessons;
        wide += p.wide;
        scales[{c.x, c.y}] |= p.wide ? 2 : 1;
        wideByTime += p.wide && q.farthestKm <= 600;
        // Every point right of the origin, inside the rows, and left of the axis's end, or on
        // the 900-km scale within the panel's margin, where the pointer can reach it.
        EXPECT_GE(p.left, x0) << q.quakeTimes[0];
        EXPECT_GE(p.top, 30);
        EXPECT_LE(p.bottom, 240);
        EXPECT_LE(p.right, p.wide ? 526 : 510) << q.quakeTimes[0];
        if (p.right > 510) {
          ++inMargin;
          scales[{c.x, c.y}] |= 4;
          margin = std::max(margin, p.right - 510);
          EXPECT_TRUE(p.wide) << q.quakeTimes[0];
        }
      }
    }
  }
  // The sweep holds lessons the farthest station alone would have put on the 600-km scale with
  // a point off its end.
  EXPECT_GT(wideByTime, 0);
  std::cout << "scale sweep: " << lessons << " lessons, " << wide << " on the 900-km scale ("
            << 100.0 * wide / lessons << " %), " << wideByTime
            << " of them for an arrival past the 600-km axis (" << 100.0 * wideByTime / lessons
            << " %), " << inMargin << " with a point in the margin, at most " << margin
            << " columns past the axis\n";
  if (full) {
    // The cross-section as the guide's advice reads it: a row per depth, a column per
    // hypocentre column; "6" always the 600-km scale, "9" always the 900-km one, "*" either,
    // "M" a point in the margin at some second.
    for (int y = 201; y <= 393; y += dy) {
      std::string line;
      for (int x = 50; x <= 635; x += dx) line += "-69*--M-"[scales[{x, y}]];
      std::cout << std::setw(4) << std::lround((y - 201) * 50 / 32.0) << " km " << line << "\n";
    }
  }
  RecordProperty("lessons", std::to_string(lessons));
  RecordProperty("wide", std::to_string(wide));
  RecordProperty("wide_by_time", std::to_string(wideByTime));
  RecordProperty("in_margin", std::to_string(inMargin));
}

TEST_F(ScaleSweep, LessonsThatLeftAPointOffTheGraphPlaceEveryPointAtTheFirstClick) {
  const struct {
    const char* what;
    const char* clock;  // the clock 1.5 s before the menu's click
    int x, y;           // the hypocentre
    const char* origin;
    int lastStation;  // the entry of the latest arrival
    const char* last;
    bool margin;  // a point right of the 900-km axis
  } cases[] = {
      {"28 km deep between Gifu and Matsumoto", "09:27:24", 254, 219, "09:27:27", 10, "09:30:02",
       false},
      {"on the surface east of Aizu, across noon", "11:59:54", 470, 201, "11:59:57", 6, "12:02:42",
       false},
      {"the deepest and farthest, 856 km from Ishinomaki", "10:00:26", 50, 393, "10:00:29", 10,
       "10:05:03", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string start = std::string("clock ") + c.clock + "\nwait 1500\n";
    std::string sim = start + lesson::simulation(c.x, c.y, 290000);
    ASSERT_EQ(run(sim), 0) << errors_.str();
    const QuakeRecord first = quakeRecord;
    ASSERT_EQ(first.quakeTimes[0], c.origin);
    EXPECT_EQ(first.quakeTimes[c.lastStation], c.last);
    EXPECT_TRUE(wideGraphScale(first));
    lesson::Places places = lesson::places(first);
    int right = *std::max_element(places.x + 1, places.x + 11);
    EXPECT_EQ(right > 510, c.margin) << right;
    std::string script =
        sim + lesson::graph(places) + "click 430 350\nwait 300\nsnap analysis.png\n";
    ASSERT_EQ(run(script), 0) << errors_.str();
    // Ten jingles and no low tone: every point placed where it belongs at the first click.
    int jingles = 0, low = 0;
    for (const ToneLogEntry& e : machine.toneLog) {
      jingles += e.frequency == 262;
      low += e.frequency == 100;
    }
    EXPECT_EQ(jingles, 10);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(graphDone, 1);
    for (int i = 1; i <= 10; ++i) {
      EXPECT_FLOAT_EQ(arrivalPoints.expectedX[i], timeToX(arrivalPoints.arrivalSeconds[i]));
    }
    // The analysis redraw shows the latest point too, in the S colour, where it was placed.
    auto analysis = snap("analysis.png");
    int s = places.farS;
    EXPECT_EQ(::at(analysis, places.x[s], places.y[s]), kRed) << places.x[s];
  }
}
