// Hostile use through the replay runner: seeded random motion, presses, holds and keys over
// every section, then a fixed way out. The program must never crash, must still answer, and
// must leave every shared record within its range, with the pointer keys on too.
#include <gtest/gtest.h>

#include <random>

#include "graph/graph_records.h"
#include "platform/font.h"
#include "simulation/quake_record.h"
#include "tests/replay_support.h"

namespace {

// Places worth hitting: the menu entries, the sections' buttons and areas.
const int kTargets[][2] = {{100, 350}, {280, 350}, {430, 350}, {585, 110}, {585, 155},
                           {585, 200}, {585, 245}, {585, 287}, {280, 290}, {400, 290},
                           {230, 15},  {150, 15},  {300, 300}, {60, 170},  {300, 240}};

// With `pointerKeys`, the pointer keys are on (now and then off and on again), and the keys
// pressed are theirs as often as the program's.
std::string monkeyScript(unsigned seed, int events, bool pointerKeys = false) {
  std::mt19937 random(seed);
  auto pick = [&](int n) { return static_cast<int>(random() % n); };
  std::string s = "clock " + std::string(seed % 2 ? "23:58:30" : "10:00:00") + "\n";
  if (pointerKeys) s += "pointer-keys on\n";
  const char* keys[] = {"esc", "f10", "a", "z", "enter", "space", "5"};
  const char* pointer[] = {"esc",      "f10",         "enter",      "a",
                           "up",       "down",        "left",       "right",
                           "shift-up", "shift-down",  "shift-left", "shift-right",
                           "space",    "shift-space", "space",      "shift-right"};
  const char* lines[] = {"press space\n", "release space\n", "press shift-space\n",
                         "pointer-keys off\n", "pointer-keys on\n"};
  for (int i = 0; i < events; ++i) {
    // Now and then the picture is composed, looking up the glyphs of the text plane.
    if (i % 1000 == 999) s += "snap m.png\n";
    switch (pick(10)) {
      case 0:
      case 1:
      case 2:
        s += "mouse " + std::to_string(pick(640)) + " " + std::to_string(pick(400)) + "\n";
        break;
      case 3: {
        const int* t = kTargets[pick(sizeof kTargets / sizeof kTargets[0])];
        s += "click " + std::to_string(t[0]) + " " + std::to_string(t[1]) + "\n";
        break;
      }
      case 4:
        s += std::string(pick(2) ? "down" : "up") + (pick(2) ? " left\n" : " right\n");
        break;
      case 5:
        s += "rclick " + std::to_string(pick(640)) + " " + std::to_string(pick(400)) + "\n";
        break;
      case 6:
        if (!pointerKeys) {
          s += std::string("key ") + keys[pick(7)] + "\n";
        } else if (pick(8)) {
          s += std::string("key ") + pointer[pick(16)] + "\n";
        } else {
          s += lines[pick(pick(4) ? 3 : 5)];
        }
        break;
      default:
        s += "wait " + std::to_string(1 + pick(pick(8) ? 200 : 4000)) + "\n";
        break;
    }
  }
  // The way out, from any screen: leave a turn or a reader, confirm lines, answer notices and
  // panels, go back to the menu and say goodbye.
  s += "up left\nup right\nrelease space\nwait 3000\n";
  for (int i = 0; i < 16; ++i) {
    s += "key f10\nwait 300\nrclick 300 100\nwait 400\nclick 230 15\nwait 600\nclick 300 100\n"
         "wait 600\nclick 150 15\nwait 1600\nclick 400 290\nwait 2500\nclick 585 287\n"
         "wait 2600\nkey a\nwait 1200\nclick 545 350\nwait 800\n";
  }
  return s + "wait 3000\ntext end.txt\nsnap end.png\n";
}

bool isClock(const std::string& t) {
  return t.empty() || (t.size() == 8 && t[2] == ':' && t[5] == ':' && t.substr(0, 2) < "24" &&
                       t.substr(3, 2) < "60" && t.substr(6, 2) < "60");
}

class Monkey : public Replay {
 protected:
  void SetUp() override {
    Replay::SetUp();
    copyDeliveredMap();
  }
};

// Every shared record within its range.
void expectRecordsInRange() {
  {
    const QuakeRecord& q = quakeRecord;
    EXPECT_GE(q.farthestKm, 0);
    EXPECT_LE(q.farthestKm, 856);
    EXPECT_GE(q.quakeKm[0], 0);
    EXPECT_LE(q.quakeKm[0], 300);
    for (int i = 1; i <= 5; ++i) {
      EXPECT_GE(q.quakeKm[i], 0);
      EXPECT_LE(q.quakeKm[i], 856);
    }
    for (const std::string& t : q.quakeTimes) EXPECT_TRUE(isClock(t)) << t;
    const GraphAxes& a = graphAxes;
    EXPECT_LE(a.axisStartSeconds, a.originSeconds);
    EXPECT_LT(a.originSeconds - a.axisStartSeconds, 30);
    const TravelTimeLines& l = travelTimeLines;
    if (graphDone == 1) {
      EXPECT_GT(l.pSlope, 0);
      EXPECT_GT(l.sSlope, 0);
      for (int16_t x : {l.pEndX, l.sEndX}) {
        EXPECT_GT(x, 60);
        EXPECT_LE(x, 510);
      }
      for (int16_t y : {l.pEndY, l.sEndY}) {
        EXPECT_GE(y, 30);
        EXPECT_LE(y, 239);
      }
    }
    for (int i = 1; i <= 10; ++i) {
      const ArrivalPoints& p = arrivalPoints;
      if (p.expectedX[i] != 0) {
        EXPECT_GE(p.expectedX[i], 60) << i;
      }
      if (p.expectedY[i] != 0) {
        EXPECT_GE(p.expectedY[i], 30) << i;
        EXPECT_LE(p.expectedY[i], 240) << i;
      }
    }
  }
}

}  // namespace

TEST_F(Monkey, RandomUseNeverBreaksTheProgram) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    uint64_t missedBefore = missedGlyphLookups();
    EXPECT_EQ(run(monkeyScript(seed, 10000)), 0);
    EXPECT_EQ(missedGlyphLookups() - missedBefore, 0u);  // no text without its glyphs
    // It still answered: the way out reached the farewell.
    auto end = lines("end.txt");
    ASSERT_EQ(end.size(), 25u);
    EXPECT_NE(end[10].find(U8(u8"おつかれさまでした")), std::string::npos);
    // These seeds get as far as the lines, so the analysis section opens to them too.
    EXPECT_EQ(quakeRecord.simulationDone, 1);
    EXPECT_EQ(graphDone, 1);
    expectRecordsInRange();
  }
}

TEST_F(Monkey, RandomUseWithThePointerKeysNeverBreaksTheProgram) {
  for (unsigned seed : {5u, 6u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    uint64_t missedBefore = missedGlyphLookups();
    EXPECT_EQ(run(monkeyScript(seed, 10000, true)), 0);
    EXPECT_EQ(missedGlyphLookups() - missedBefore, 0u);
    auto end = lines("end.txt");
    ASSERT_EQ(end.size(), 25u);
    EXPECT_NE(end[10].find(U8(u8"おつかれさまでした")), std::string::npos);
    // With the pointer keys on these seeds too get as far as the lines.
    EXPECT_EQ(quakeRecord.simulationDone, 1);
    EXPECT_EQ(graphDone, 1);
    expectRecordsInRange();
  }
}
