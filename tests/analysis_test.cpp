// The analysis section and its two reading tools, run in-process on the headless back end
// with the records set as the graph section leaves them.
#include <gtest/gtest.h>

#include <cstring>

#include "analysis/analysis_section.h"
#include "graph/graph_frame.h"
#include "graph/graph_records.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "simulation/quake_record.h"
#include "tests/test_support.h"

namespace {

const char* const kTimeAxis = "585 110";
const char* const kDistanceAxis = "585 155";
const char* const kRedraw = "585 200";
const char* const kErase = "585 245";

class AnalysisTest : public Headless {
 protected:
  void SetUp() override {
    Headless::SetUp();
    setScreen(3, 0, 0);
    clearScreen();
  }

  // The origin on the half minute puts the origin point on column 60 (600-km scale); the P line
  // through (x0 + 70, 170) and the S line through (x0 + 140, 170): slopes 1 and 0.5.
  void finishedGraph(const std::string& origin = "10:00:00", float farthest = 388) {
    QuakeRecord& q = quakeRecord;
    q.simulationDone = 1;
    q.farthestKm = farthest;
    const int16_t km[6] = {30, 100, 161, 77, 228, 388};
    const char* times[11] = {"",         "10:00:20", "10:00:33", "10:00:17", "10:00:45", "",
                             "10:00:34", "10:00:54", "10:00:27", "10:01:16", ""};
    for (int i = 0; i < 6; ++i) q.quakeKm[i] = km[i];
    // The arrivals keep their times after the origin, whatever the origin.
    int shift = static_cast<int>(clockTextSeconds(origin) - clockTextSeconds("10:00:00"));
    for (int i = 1; i <= 10; ++i) {
      q.quakeTimes[i] = *times[i] ? clockAfter(times[i], shift) : "";
    }
    q.quakeTimes[0] = origin;
    travelTimeLines = TravelTimeLines{130, 170, 200, 170, 1.0f, 0.5f};
    graphDone = 1;
  }

  bool run(const std::string& script) {
    useScript(script);
    clearText();  // as the title screen leaves it, whatever an earlier run left
    try {
      runAnalysisSection();
    } catch (const ProgramEnd&) {
      return false;
    }
    return true;
  }

  // Cells `n` from `column` of text row `row` in the last `text` capture.
  std::string readout(int row, int column, int n) {
    return cells(texts.back()[row - 1], column, n);
  }
};

}  // namespace

TEST_F(AnalysisTest, NoticeUntilTheLinesAreDrawn) {
  finishedGraph();
  graphDone = 0;
  EXPECT_TRUE(run("wait 200\nsnap s.png\nkey a\nwait 1000\n"));
  EXPECT_EQ(snaps[0][150 * 640 + 300], 7);  // the notice's white face
  EXPECT_EQ(mouseDriver.driverCalls, 0);
  EXPECT_EQ(countColour(0, 0, 639, 399, 0), 640 * 400);  // wiped
}

TEST_F(AnalysisTest, RedrawShowsTheStoredLinesAndPointsOnBothScales) {
  for (float farthest : {388.0f, 700.0f}) {
    finishedGraph("10:00:00", farthest);
    EXPECT_FALSE(run("wait 100\nsnap s.png\n"));
    const auto& p = snaps[0];
    // Station 1's points: P (10:00:20, 100 km) black, S (10:00:34) red.
    float yRow = distanceToY(100);
    float k = timeScale();
    int xP = roundHalfEven(20 * k + 60), xS = roundHalfEven(34 * k + 60), y = roundHalfEven(yRow);
    EXPECT_EQ(p[y * 640 + xP], 0) << farthest;
    EXPECT_EQ(p[y * 640 + xS], 4) << farthest;
    // The lines from the origin point (60, 240): P rises a row a column, S half a row.
    EXPECT_EQ(p[(240 - 100) * 640 + 60 + 100], 0) << farthest;
    EXPECT_EQ(p[(240 - 50) * 640 + 60 + 100], 4) << farthest;
    EXPECT_FLOAT_EQ(arrivalPoints.arrivalSeconds[5], 0);  // Ishinomaki has no P time
    EXPECT_FLOAT_EQ(arrivalPoints.arrivalSeconds[1], 36020);
  }
}

TEST_F(AnalysisTest, PSTimeAtADistance) {
  finishedGraph();
  // Row 205 is 100 km; the marks land at columns 95 and 130, 35 pixels or 14 s apart.
  EXPECT_FALSE(run(std::string("wait 20\nclick ") + kDistanceAxis +
                   "\nwait 400\nmouse 60 205\nwait 50\nclick 60 205\nwait 200\ntext t.txt\n"
                   "snap s.png\n"));
  EXPECT_EQ(readout(21, 45, 8), U8(u8"震源距離"));
  EXPECT_EQ(readout(21, 55, 4), " 100");
  EXPECT_EQ(readout(21, 60, 2), "Km");
  EXPECT_EQ(readout(23, 43, 30), U8(u8"  初期微動継続時間        14秒"));
  const auto& p = snaps[0];
  EXPECT_EQ(p[205 * 640 + 95], 1);
  EXPECT_EQ(p[205 * 640 + 130], 1);
  EXPECT_EQ(p[206 * 640 + 115], 1);  // the bar, two pixels high
  EXPECT_EQ(p[207 * 640 + 115], 7);
}

TEST_F(AnalysisTest, NegativePSTimeAndEvenDistancesOnly) {
  finishedGraph();
  travelTimeLines.pSlope = 0.5f;  // the S line steeper than the P line
  travelTimeLines.sSlope = 1.0f;
  EXPECT_FALSE(run(std::string("wait 20\nclick ") + kDistanceAxis +
                   "\nwait 400\nmouse 60 205\nwait 50\nclick 60 205\nwait 200\n"
                   "mouse 60 239\nwait 50\ntext t.txt\n"));
  EXPECT_EQ(readout(23, 43, 30), U8(u8"  初期微動継続時間       -14秒"));
  // Row 239 reads 2.857 km, 3 after rounding: odd, so the earlier 100 stays.
  EXPECT_EQ(readout(21, 55, 4), " 100");
}

TEST_F(AnalysisTest, LeavingAReaderClearsItsReadouts) {
  finishedGraph();
  EXPECT_FALSE(run(std::string("wait 20\nclick ") + kDistanceAxis +
                   "\nwait 400\nmouse 60 205\nwait 50\nrclick 60 205\nwait 300\ntext t.txt\n"
                   "snap s.png\n"));
  for (int row = 20; row <= 24; ++row) EXPECT_EQ(texts[0][row - 1], std::string(80, ' ')) << row;
  EXPECT_EQ(countColour(11, 311, 299, 389, 7), 289 * 79);  // the hint box blank again
}

TEST_F(AnalysisTest, TimeAxisReadings) {
  const struct {
    const char* origin;
    int column;
    const char8_t* elapsed;
    const char8_t* clock;
  } cases[] = {
      {"10:00:00", 60, u8" 0分 0秒", u8" 10時 0分 0秒"},     // on the origin point
      {"10:00:00", 510, u8" 3分 0秒", u8" 10時 3分 0秒"},    // the right end
      {"10:00:00", 209, u8" 1分 0秒", u8" 10時 1分 0秒"},    // 59.6 s
      {"10:04:45", 323, u8" 1分 30秒", u8" 10時 6分 15秒"},  // x0 = 97.5
      {"23:59:50", 160, u8" 0分 20秒", u8" 24時 0分 10秒"},  // past midnight
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin + std::string(" ") + std::to_string(c.column));
    finishedGraph(c.origin);
    EXPECT_FALSE(run(std::string("wait 20\nclick ") + kTimeAxis + "\nwait 400\nmouse " +
                     std::to_string(c.column) + " 300\nwait 50\ntext t.txt\n"));
    std::string elapsed = U8(u8"地震発生からの経過時間") + U8(c.elapsed);
    EXPECT_EQ(readout(21, 45, cellWidth(elapsed)), elapsed);
    std::string clock = U8(u8"  時     刻        ") + U8(c.clock);
    EXPECT_EQ(readout(23, 43, cellWidth(clock)), clock);
    EXPECT_EQ(mouseDriver.y, 241);  // held on the time axis
  }
}

// A reading two cells shorter than the one before leaves nothing of it (a double-byte character
// overwritten by half takes its other half with it, so one cell shorter never showed a tail):
// each readout line is blank from its end to the readout box's right edge (column 79).
TEST_F(AnalysisTest, ShorterReadingsLeaveNoTail) {
  auto line = [](int column, const std::string& text) {
    return text + std::string(80 - column - cellWidth(text), ' ');
  };
  for (float farthest : {388.0f, 700.0f}) {
    SCOPED_TRACE(farthest);
    bool wide = farthest > 600;
    // The time axis: 65 s after an origin at 10:09:05 (10:10:10), then on the origin point.
    finishedGraph("10:09:05", farthest);
    EXPECT_FALSE(run(std::string("wait 20\nclick ") + kTimeAxis + "\nwait 400\nmouse " +
                     (wide ? "165" : "235") + " 300\nwait 50\ntext long.txt\nmouse 60 300\n" +
                     "wait 50\ntext short.txt\n"));
    ASSERT_EQ(texts.size(), 2u);
    std::string elapsed = U8(u8"地震発生からの経過時間"), clock = U8(u8"  時     刻        ");
    EXPECT_EQ(cells(texts[0][20], 45, 35), line(45, elapsed + U8(u8" 1分 5秒")));
    EXPECT_EQ(cells(texts[0][22], 43, 37), line(43, clock + U8(u8" 10時 10分 10秒")));
    EXPECT_EQ(cells(texts[1][20], 45, 35), line(45, elapsed + U8(u8" 0分 0秒")));
    EXPECT_EQ(cells(texts[1][22], 43, 37), line(43, clock + U8(u8" 10時 9分 5秒")));
    // The distance axis: the P-S time at 600 km, 126 s (210 s on the 900-km scale) between a P
    // line of slope 1 and an S line of slope 0.4, then at the origin point, 0 s.
    finishedGraph("10:00:00", farthest);
    travelTimeLines.sSlope = 0.4f;
    EXPECT_FALSE(run(std::string("wait 20\nclick ") + kDistanceAxis +
                     "\nwait 400\nmouse 60 30\nwait 50\nclick 60 30\nwait 200\n"
                     "text long.txt\nmouse 60 240\nwait 50\nclick 60 240\nwait 200\n"
                     "text short.txt\n"));
    ASSERT_EQ(texts.size(), 2u);
    std::string psTime = U8(u8"  初期微動継続時間       ");
    EXPECT_EQ(cells(texts[0][22], 43, 37),
              line(43, psTime + (wide ? " 210" : " 126") + U8(u8"秒")));
    EXPECT_EQ(cells(texts[1][22], 43, 37), line(43, psTime + " 0" + U8(u8"秒")));
    EXPECT_EQ(cells(texts[1][20], 45, 35), line(45, U8(u8"震源距離     0 Km")));
  }
}

TEST_F(AnalysisTest, RedrawingTheLinesReplacesThemAndEraseRemovesTheMarks) {
  finishedGraph();
  EXPECT_FALSE(run(std::string("wait 20\nclick ") + kDistanceAxis +
                   "\nwait 400\nmouse 60 205\nwait 50\nclick 60 205\nwait 200\nrclick 60 205\n"
                   "wait 300\nclick " +
                   kErase + "\nwait 300\nsnap erased.png\nclick " + kRedraw +
                   "\nwait 800\nmouse 250 120\nwait 100\nclick 250 120\nwait 500\nclick 150 15\n"
                   "wait 1500\nmouse 400 150\nwait 100\nclick 400 150\nwait 500\nclick 150 15\n"
                   "wait 1500\nsnap redrawn.png\n"));
  EXPECT_EQ(snaps[0][203 * 640 + 95], 7);           // the marks are gone after "ＰＳ線消去"
  EXPECT_EQ(snaps[0][(240 - 100) * 640 + 160], 0);  // the lines are still there
  const TravelTimeLines& l = travelTimeLines;
  EXPECT_EQ(l.pEndX, 250);
  EXPECT_EQ(l.sEndY, 150);
  EXPECT_FLOAT_EQ(l.pSlope, 120.0f / 190);
  EXPECT_EQ(graphDone, 1);
  EXPECT_EQ(snaps[1][(240 - 100) * 640 + 160], 7);  // the old P line is gone
  int hint = 0;
  for (int y = 311; y <= 389; ++y) {
    for (int x = 11; x <= 299; ++x) hint += snaps[1][y * 640 + x] != 7;
  }
  EXPECT_EQ(hint, 0);  // the hint box ends blank
}

TEST_F(AnalysisTest, RightButtonDoesNothingOnTheButtonScreen) {
  finishedGraph();
  EXPECT_FALSE(
      run("wait 20\nsnap a.png\nrclick 585 110\nwait 300\nrclick 585 287\nwait 300\n"
          "snap b.png\n"));
  EXPECT_EQ(snaps[0], snaps[1]);
}

TEST_F(AnalysisTest, TypedHintFillsSixteenCharactersALine) {
  finishedGraph();
  EXPECT_FALSE(run(std::string("wait 20\nclick ") + kTimeAxis + "\nwait 400\nsnap s.png\n"));
  const auto& p = snaps[0];
  // The third line (row 358) starts with a character; typed in three 20 ms line pauses.
  int ink = 0;
  for (int y = 358; y < 374; ++y) {
    for (int x = 17; x < 33; ++x) ink += p[y * 640 + x] == 0;
  }
  EXPECT_GT(ink, 10);
  int beyond = 0;
  for (int y = 316; y < 374; ++y) {
    for (int x = 17 + 16 * 17; x < 300; ++x) beyond += p[y * 640 + x] == 0;
  }
  EXPECT_EQ(beyond, 0);  // nothing past the sixteenth column
}
