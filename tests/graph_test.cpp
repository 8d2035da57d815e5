// The graph section: its frame and mapping, the plotting turns and the line tool, run in-process
// on the headless back end with the records set as a simulation leaves them.
#include <gtest/gtest.h>

#include <cstring>

#include "graph/arrival_points.h"
#include "graph/graph_frame.h"
#include "graph/graph_records.h"
#include "graph/graph_section.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "simulation/quake_record.h"
#include "simulation/station_table.h"
#include "tests/test_support.h"
#include "ui/graphic_text.h"

namespace {

// The buttons' centres: P points, S points, lines, start again, menu.
const char* const kP = "585 110";
const char* const kS = "585 155";
const char* const kLines = "585 200";
const char* const kAgain = "585 245";
const char* const kMenu = "585 287";

class GraphTest : public Headless {
 protected:
  void SetUp() override {
    Headless::SetUp();
    setScreen(3, 0, 0);
    clearScreen();
  }

  // An earthquake at `origin`; station 1 at 100 km with its P wave 17 s and its S wave 31 s
  // after it (10:00:20 and 10:00:34 for the origin 10:00:03), so that on the 600-km scale its
  // points lie on whole pixels.
  void quake(const std::string& origin = "10:00:03", float farthest = 388) {
    QuakeRecord& q = quakeRecord;
    q.simulationDone = 1;
    q.farthestKm = farthest;
    const int16_t km[6] = {77, 100, 161, 77, 228, 388};
    const char* times[11] = {"",         "10:00:20", "10:00:33", "10:00:17", "10:00:45", "",
                             "10:00:34", "10:00:54", "10:00:27", "10:01:16", ""};
    for (int i = 0; i < 6; ++i) q.quakeKm[i] = km[i];
    // The arrivals keep their times after the origin, whatever the origin.
    int shift = static_cast<int>(clockTextSeconds(origin) - clockTextSeconds("10:00:03"));
    for (int i = 1; i <= 10; ++i) {
      q.quakeTimes[i] = *times[i] ? clockAfter(times[i], shift) : "";
    }
    q.quakeTimes[0] = origin;
  }

  // Runs the section under `script` until the script ends or the section returns.
  bool run(const std::string& script) {
    useScript(script);
    try {
      runGraphSection();
    } catch (const ProgramEnd&) {
      return false;
    }
    return true;
  }

  // True when GraphicText would paint what is at (x, y) on the active page, where no pixel of
  // the origin marker's colour 1 was drawn over it later.
  // Only the first `rows` rows are compared (a text drawn later may cover the rest).
  bool textAt(int x, int y, std::string_view text, int fg = 0, int bg = 7, int rows = 16) {
    std::vector<uint8_t> before(machine.pages[0], machine.pages[0] + 640 * 400);
    GraphicText(x, y, text, fg, bg);
    int differ = 0;
    for (int i = 0; i < 640 * 400; ++i) {
      if (before[i] != machine.pages[0][i] && i / 640 < y + rows) {
        if (before[i] != 1 || fg == 1 || bg == 1) {
          if (differ++ < 3)
            ADD_FAILURE() << "at " << i % 640 << "," << i / 640 << ": " << int(before[i]);
        }
      }
    }
    std::memcpy(machine.pages[0], before.data(), before.size());
    return differ == 0;
  }
};

}  // namespace

TEST_F(GraphTest, ScaleFollowsTheFarthestStation) {
  quake("10:00:03", 600);
  EXPECT_FALSE(wideGraphScale());
  EXPECT_FLOAT_EQ(distanceToY(500), 65);
  quakeRecord.farthestKm = 601;
  EXPECT_TRUE(wideGraphScale());
  EXPECT_FLOAT_EQ(distanceToY(900), 240 - 900 * 23.33f / 100);
}

TEST_F(GraphTest, TheReadingsInvertTheMapping) {
  const struct {
    int y;
    bool wide;
    int km;
  } rows[] = {{240, false, 0}, {30, false, 600}, {205, false, 100}, {239, false, 3},
              {240, true, 0},  {30, true, 900},  {100, true, 600},  {239, true, 4}};
  for (const auto& r : rows) {
    EXPECT_EQ(roundHalfEven(distanceAtRow(r.y, r.wide)), r.km) << r.y << " " << r.wide;
  }
  const struct {
    float columns, k, seconds;
  } spans[] = {{75, 2.5f, 30}, {450, 2.5f, 180}, {1, 2.5f, 0.4f},
               {45, 1.5f, 30}, {450, 1.5f, 300}, {1, 1.5f, 2 / 3.0f}};
  for (const auto& c : spans) {
    EXPECT_FLOAT_EQ(secondsAcross(c.columns, c.k), c.seconds) << c.columns << " " << c.k;
  }
  // Every distance read back from the row it is drawn on lies within half a row of it.
  for (bool wide : {false, true}) {
    for (int km = 0; km <= (wide ? 900 : 600); ++km) {
      int y = roundHalfEven(distanceToY(km, wide));
      float halfRow = (wide ? 100 / 23.33f : 200 / 70.0f) / 2;
      EXPECT_NEAR(distanceAtRow(y, wide), km, halfRow + 0.01f) << km << " " << wide;
    }
  }
  // The time axis likewise: a clock time's column, read back from the axis start.
  for (bool wide : {false, true}) {
    for (int s = 0; s <= (wide ? 300 : 180); ++s) {
      float x = timeToX(36000.0f + s, 36000, wide);
      EXPECT_NEAR(secondsAcross(x - 60, timeScale(wide)), s, 1e-3) << s << " " << wide;
    }
  }
}

TEST_F(GraphTest, TimeLabelsFollowTheOrigin) {
  const struct {
    const char* origin;
    float farthest;
    const char* labels[4];
  } cases[] = {
      {"10:23:29", 500, {"10:23:00", "10:24:00", "10:25:00", "10:26:00"}},
      {"10:23:30", 500, {"10:23:30", "10:24:30", "10:25:30", "10:26:30"}},
      {"10:59:45", 600, {"10:59:30", "11:00:30", "11:01:30", "11:02:30"}},
      {"09:58:10", 601, {"09:58:00", "10:00:00", "10:02:00", "10:03:00"}},
      {"09:59:40", 856, {"09:59:30", "10:01:30", "10:03:30", "10:04:30"}},
      {"23:59:50", 300, {"23:59:30", "24:00:30", "24:01:30", "24:02:30"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin);
    quake(c.origin, c.farthest);
    drawGraphFrame();
    bool wide = c.farthest > 600;
    const int columns[2][4] = {{35, 185, 335, 465}, {35, 215, 390, 465}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_TRUE(textAt(columns[wide][i], 246, c.labels[i])) << c.origin << " " << c.labels[i];
    }
    EXPECT_TRUE(textAt(29, 24, wide ? "900" : "600"));
    EXPECT_TRUE(textAt(29, 232, "  0", 0, 7, 14));  // the first time label covers its foot
  }
}

TEST_F(GraphTest, OriginMarkerAndAxes) {
  quake("10:23:41", 500);
  drawGraphFrame();
  EXPECT_FLOAT_EQ(graphAxes.originSeconds, 10 * 3600 + 23 * 60 + 41);
  EXPECT_FLOAT_EQ(graphAxes.axisStartSeconds, 10 * 3600 + 23 * 60 + 30);
  EXPECT_FLOAT_EQ(timeToX(graphAxes.originSeconds), 87.5f);
  // Drawn at column 88; its caption at 48 and its time at 58 (57.5 to the even neighbour).
  EXPECT_EQ(pixelAt(88, 250), 1);
  EXPECT_EQ(pixelAt(88, 240), 1);
  EXPECT_EQ(pixelAt(85, 240), 1);  // the circle; its seeds here all fall on colour 1
  EXPECT_TRUE(textAt(48, 265, "地震発生時刻", 7, 1));
  EXPECT_TRUE(textAt(58, 281, "10:23:41"));
  quake("10:23:30", 500);  // on the half minute: the marker stands on column 60
  drawGraphFrame();
  EXPECT_EQ(pixelAt(60, 255), 1);
}

TEST_F(GraphTest, GridFamilies) {
  quake("10:00:03", 500);
  drawGraphFrame();
  EXPECT_EQ(countColour(135, 30, 135, 240, 0), 211);  // solid every 30 s
  std::string dotted;
  for (int y = 30; y < 46; ++y) dotted += pixelAt(85, y) == 0 ? '1' : '0';
  EXPECT_EQ(dotted.substr(0, 7), "1100110");          // every 10 s, two on, two off from row 30
  EXPECT_EQ(countColour(60, 205, 510, 205, 0), 451);  // every 100 km
  EXPECT_EQ(pixelAt(61, 233), 0);                     // dotted every 20 km: the last at row 233
  EXPECT_EQ(pixelAt(62, 240 - 7 * 31), 7);
  EXPECT_EQ(pixelAt(300, 150), 7);
  quake("10:00:15", 700);  // the origin marker at column 82, clear of the lines below
  drawGraphFrame();
  for (int row : {30, 53, 77, 100, 123, 147, 170, 193, 217}) {
    EXPECT_EQ(countColour(60, row, 510, row, 0), 451) << row;
  }
  EXPECT_EQ(countColour(61, 30, 61, 240, 0), 211);  // the minute lines doubled
  EXPECT_EQ(countColour(511, 30, 511, 240, 0), 211);
  EXPECT_EQ(pixelAt(60, 42), 0);  // dotted every 50 km from row 42
  EXPECT_EQ(pixelAt(62, 42), 7);
}

TEST_F(GraphTest, FrameIsTheSameEveryTime) {
  quake("10:00:03", 500);
  drawGraphFrame();
  std::vector<uint8_t> first(machine.pages[0], machine.pages[0] + 640 * 400);
  GraphAxes axes = graphAxes;
  drawGraphFrame();
  EXPECT_EQ(std::memcmp(first.data(), machine.pages[0], first.size()), 0);
  EXPECT_EQ(axes.originSeconds, graphAxes.originSeconds);
  EXPECT_EQ(axes.axisStartSeconds, graphAxes.axisStartSeconds);
}

TEST_F(GraphTest, StationTableCells) {
  quake();
  fillBox(0, 0, 639, 399, 2);
  drawStationTable(35, 310);
  EXPECT_EQ(countColour(21, 307, 595, 394, 2), 0);  // covers 21-595 x 307-394
  EXPECT_EQ(pixelAt(20, 307), 2);
  EXPECT_EQ(pixelAt(596, 394), 2);
  EXPECT_TRUE(textAt(35 + 177, 310 + 23, " 100", 7, 1));
  EXPECT_TRUE(textAt(35 + 159, 310 + 43, "10:00:20", 7, 1));
  // Ishinomaki has no P time: its cell is empty, blue between the rules.
  EXPECT_EQ(countColour(35 + 474, 310 + 41, 35 + 551, 310 + 59, 1), 78 * 19);
  EXPECT_TRUE(textAt(31, 310 + 43, "Ｐ波到着時間:時分秒", 7, 1));
}

TEST_F(GraphTest, NoticeBeforeAnySimulation) {
  quakeRecord.simulationDone = 0;
  EXPECT_TRUE(run("wait 500\nsnap s.png\nkey esc\nwait 1000\n"));
  ASSERT_EQ(snaps.size(), 1u);
  machine.pages[0][0] = 0;
  std::memcpy(machine.pages[0], snaps[0].data(), snaps[0].size());
  EXPECT_TRUE(textAt(160, 140, "      先にシミュレーションをしよう！"));
  EXPECT_TRUE(textAt(180, 200, " *** 何かキーを押してください。***", 4, 7));
  EXPECT_EQ(graphDone, 0);
  EXPECT_TRUE(machine.keys.empty());  // the key that answered the notice is used up
  EXPECT_EQ(mouseDriver.driverCalls, 0);
}

TEST_F(GraphTest, CorrectPointsKeepTheirDotsAndPlayTheJingle) {
  quake();
  // P of station 1 at (110, 205); then S of station 1 at (145, 205) clicked 3 px off both ways.
  EXPECT_FALSE(run(std::string("wait 20\nclick ") + kP + "\nwait 300\nclick 110 205\nwait 2000\n" +
                   "click " + kS + "\nwait 300\nclick 148 208\nwait 2000\nsnap s.png\n"));
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_EQ(snaps[0][205 * 640 + 110], 0);
  EXPECT_EQ(snaps[0][208 * 640 + 148], 4);
  EXPECT_EQ(countColour(210, 4, 260, 28, 15), 0);  // no "訂正"
  const int jingle[6][2] = {{262, 125}, {330, 125}, {392, 125}, {523, 250}, {392, 125}, {523, 500}};
  ASSERT_EQ(machine.toneLog.size(), 12u);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(machine.toneLog[i].frequency, jingle[i % 6][0]) << i;
    EXPECT_EQ(machine.toneLog[i].length, jingle[i % 6][1] * 1000) << i;
  }
  EXPECT_FLOAT_EQ(arrivalPoints.expectedX[6], 145);
  EXPECT_FLOAT_EQ(arrivalPoints.expectedY[6], 205);
  EXPECT_FLOAT_EQ(arrivalPoints.arrivalSeconds[1], 36020);
  EXPECT_EQ(arrivalPoints.expectedX[10], 0);  // Ishinomaki has no S time: no point
}

TEST_F(GraphTest, APointFourPixelsOffIsWrongAndCorrectionRestoresTheScreen) {
  quake();
  EXPECT_FALSE(run(std::string("wait 20\nsnap before.png\nclick ") + kP +
                   "\nwait 300\nclick 114 205\nwait 400\nsnap wrong.png\nclick 230 15\n"
                   "wait 500\nsnap after.png\n"));
  ASSERT_EQ(snaps.size(), 3u);
  const auto& wrong = snaps[1];
  EXPECT_EQ(wrong[205 * 640 + 114], 0);  // the dot is there ...
  EXPECT_EQ(wrong[15 * 640 + 235], 15);  // ... with "訂正" beside it
  ASSERT_GE(machine.toneLog.size(), 1u);
  EXPECT_EQ(machine.toneLog[0].frequency, 100);
  EXPECT_EQ(machine.toneLog[0].length, 165000);
  // After "訂正" the picture is the one before the click, but for the pressed P button.
  int differ = 0;
  for (int i = 0; i < 640 * 400; ++i) {
    int x = i % 640, y = i / 640;
    bool button = x >= 540 && x <= 631 && y >= 90 && y <= 131;
    if (!button) differ += snaps[0][i] != snaps[2][i];
  }
  EXPECT_EQ(differ, 0);
  for (auto [x, y] : {std::pair{110, 209}, std::pair{106, 205}}) {  // 4 off on one axis
    quake();
    EXPECT_FALSE(run(std::string("wait 20\nclick ") + kP + "\nwait 300\nclick " +
                     std::to_string(x) + " " + std::to_string(y) + "\nwait 400\nsnap w.png\n"));
    EXPECT_EQ(snaps[0][15 * 640 + 235], 15) << x << "," << y;
  }
}

TEST_F(GraphTest, RightClickBeforeAnyClickEndsTheTurnWithNothingDrawn) {
  quake();
  EXPECT_FALSE(run(std::string("wait 20\nsnap a.png\nclick ") + kP +
                   "\nwait 300\nrclick 300 100\nwait 500\nsnap b.png\n"));
  EXPECT_TRUE(machine.toneLog.empty());
  EXPECT_EQ(snaps[0], snaps[1]);  // the button has sprung back, nothing else changed
  // After a P turn the cursor was sent to row 580, column 200, inside the turn's range (rows
  // 4-28, columns 140-270): it lands on the range's edge, and stays until moved.
  EXPECT_EQ(pointers[1], std::make_pair(200, 28));
}

TEST_F(GraphTest, TheLinesAreDrawnTakenBackAndConfirmed) {
  quake();  // origin column 67.5, handed to the line tool as 68
  std::string script = std::string("wait 20\nsnap zero.png\nclick ") + kLines +
                       "\nwait 300\nsnap first.png\n"
                       "mouse 203 103\nwait 100\nclick 203 103\nwait 500\nrclick 150 15\n"
                       "wait 200\nsnap back.png\n"
                       "mouse 250 120\nwait 100\nclick 250 120\nwait 500\nclick 150 15\n"
                       "wait 1500\nmouse 400 150\nwait 100\nclick 400 150\nwait 500\n"
                       "click 150 15\nwait 1500\nsnap done.png\nclick " +
                       kAgain + "\nwait 400\nsnap again.png\n";
  EXPECT_FALSE(run(script));
  ASSERT_EQ(snaps.size(), 5u);
  // The first rubber band runs from the origin point (68, 240) to the top right corner, every
  // pixel on it complemented in the three planes.
  int changed = 0;
  for (int i = 0; i < 640 * 400; ++i) {
    if (i % 640 < 535 && snaps[1][i] != snaps[0][i]) {  // left of the (pressed) buttons
      ++changed;
      EXPECT_EQ(snaps[1][i], snaps[0][i] ^ 7);
    }
  }
  EXPECT_EQ(changed, 443);
  EXPECT_EQ(snaps[1][240 * 640 + 68], snaps[0][240 * 640 + 68] ^ 7);
  EXPECT_EQ(snaps[1][30 * 640 + 510], 7);  // the black frame line complemented: white
  // Taken back: nothing of the line is left but the next rubber band, from the origin point to
  // the pointer, which the plot area's limits hold at (150, 30); "決定" stays.
  int left = 0;
  for (int i = 0; i < 640 * 400; ++i) {
    int x = i % 640, y = i / 640;
    if (x < 535 && !(x >= 130 && x <= 181 && y >= 4 && y <= 29)) {
      left += snaps[2][i] != snaps[0][i];
    }
  }
  EXPECT_EQ(left, 211);
  EXPECT_EQ(snaps[2][103 * 640 + 203], snaps[0][103 * 640 + 203]);
  EXPECT_EQ(snaps[2][15 * 640 + 132], 7);  // the raised button's white bevel
  const TravelTimeLines& l = travelTimeLines;
  EXPECT_EQ(l.pEndX, 250);
  EXPECT_EQ(l.pEndY, 120);
  EXPECT_EQ(l.sEndX, 400);
  EXPECT_EQ(l.sEndY, 150);
  EXPECT_FLOAT_EQ(l.pSlope, 120.0f / 182);
  EXPECT_FLOAT_EQ(l.sSlope, 90.0f / 332);
  EXPECT_EQ(graphDone, 1);
  const auto& done = snaps[3];
  EXPECT_EQ(done[120 * 640 + 250], 0);  // the P line's end, black
  EXPECT_EQ(done[150 * 640 + 400], 4);  // the S line's end, red
  int white = 0;
  for (int y = 4; y <= 28; ++y) {
    for (int x = 130; x <= 180; ++x) white += done[y * 640 + x] == 7;
  }
  EXPECT_EQ(white, 51 * 25);  // "決定" removed
  // " やり直し" empties the graph but keeps graphDone.
  EXPECT_EQ(snaps[4][120 * 640 + 250], 7);
  EXPECT_EQ(graphDone, 1);
}

TEST_F(GraphTest, MidnightArrivalsCountOnTheNextDay) {
  quake("23:59:50", 388);
  quakeRecord.quakeTimes[1] = "00:00:20";
  drawGraphFrame();
  computeExpectedPoints(Wave::P);
  EXPECT_FLOAT_EQ(arrivalPoints.arrivalSeconds[1], 86420);
  EXPECT_FLOAT_EQ(arrivalPoints.expectedX[1], (86420 - 86370) * 2.5f + 60);
  EXPECT_FLOAT_EQ(arrivalSeconds("23:59:55"), 86395);
}

TEST_F(GraphTest, MenuLeavesThroughTheWipe) {
  quake();
  EXPECT_TRUE(run(std::string("wait 20\nclick ") + kMenu + "\nwait 2000\n"));
  EXPECT_EQ(countColour(0, 0, 639, 399, 0), 640 * 400);
  EXPECT_FALSE(mouseCursorVisible());
}
