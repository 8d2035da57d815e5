// The pupil's record (the runner's `record`, the page's hand-in): whole lessons on both scales
// and past midnight against what `dump` writes of the same moment, the record before any
// simulation byte for byte, a record without lines, the typed name and the page's other texts,
// the questions' rows, and the speeds' exact rounding.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/pupil_record.h"
#include "app/records.h"
#include "graph/graph_records.h"
#include "platform/numbers.h"
#include "tests/lesson_script.h"
#include "tests/replay_support.h"

namespace {

// The line before the first station's row.
constexpr size_t kStationRows = 12;
// Lines of a record with no answers: the header block, the station table, the 問題 heading and
// the 再開 block, with the empty lines between them.
constexpr size_t kRecordLines = 47;

// A record as its lines (without their CRLF): the header's values by key, the station rows.
struct Csv {
  std::string bytes;
  std::vector<std::string> lines;
  std::string value(const std::string& key) const {
    for (const std::string& l : lines) {
      if (l.compare(0, key.size() + 1, key + ",") == 0) return l.substr(key.size() + 1);
    }
    ADD_FAILURE() << "no " << key;
    return {};
  }
  std::vector<std::string> row(int station) const {
    std::vector<std::string> cells;
    std::string l = lines.at(kStationRows + station) + ",";
    for (size_t i = 0, j; (j = l.find(',', i)) != std::string::npos; i = j + 1) {
      cells.push_back(l.substr(i, j - i));
    }
    return cells;
  }
};

Csv parseCsv(const std::string& bytes) {
  Csv c{bytes, {}};
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  std::string body = bytes.substr(3);
  for (size_t i = 0, j; (j = body.find("\r\n", i)) != std::string::npos; i = j + 2) {
    std::string l = body.substr(i, j - i);
    EXPECT_EQ(l.find_first_of("\r\n"), std::string::npos) << "a bare CR or LF in " << l;
    c.lines.push_back(l);
  }
  return c;
}

// One value of the dump (its text up to the line's end), and an array of it as its items.
std::string dumped(const std::string& json, const std::string& key) {
  size_t at = json.find("\"" + key + "\": ");
  if (at == std::string::npos) {
    ADD_FAILURE() << "no " << key << " in the dump";
    return {};
  }
  at += key.size() + 4;
  std::string v = json.substr(at, json.find('\n', at) - at);
  if (!v.empty() && v.back() == ',') v.pop_back();
  return v;
}

std::vector<std::string> dumpedList(const std::string& json, const std::string& key) {
  std::string v = dumped(json, key);
  std::vector<std::string> items;
  v = v.substr(1, v.size() - 2) + ", ";
  for (size_t i = 0, j; (j = v.find(", ", i)) != std::string::npos; i = j + 2) {
    std::string item = v.substr(i, j - i);
    if (!item.empty() && item[0] == '"') item = item.substr(1, item.size() - 2);
    items.push_back(item);
  }
  return items;
}

int seconds(const std::string& clock) {
  return std::stoi(clock.substr(0, 2)) * 3600 + std::stoi(clock.substr(3, 2)) * 60 +
         std::stoi(clock.substr(6, 2));
}

std::string twoDecimals(long double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2Lf", v);
  return text;
}

// What the record must say of the moment the dump was written, from the dump alone: the speeds
// from the slopes through the scale's km per row and columns per second, in long double.
void expectRecordOfDump(const Csv& csv, const std::string& json, bool lines) {
  auto times = dumpedList(json, "quakeTimes");
  auto km = dumpedList(json, "quakeKm");
  ASSERT_EQ(times.size(), 11u);
  ASSERT_EQ(km.size(), 6u);
  EXPECT_EQ(csv.value(U8(u8"発生時刻")), times[0]);
  EXPECT_EQ(csv.value(U8(u8"震源の深さ (km)")), km[0]);
  // The 900-km scale for a station beyond 600 km or an arrival past the 600-km axis's 180 s.
  bool wide = std::stof(dumped(json, "farthestKm")) > 600;
  int axisStart = seconds(times[0]) - seconds(times[0]) % 30;
  for (int i = 1; i <= 10; ++i) {
    if (times[i].empty()) continue;
    int t = seconds(times[i]) + (seconds(times[i]) < seconds(times[0]) ? 86400 : 0);
    wide = wide || t - axisStart > 180;
  }
  long double kmPerRow = wide ? 100.0L / 23.33L : 200.0L / 70.0L;
  long double columnsPerSecond = wide ? 1.5L : 2.5L;
  if (lines) {
    long double vp =
        std::strtof(dumped(json, "pSlope").c_str(), nullptr) * kmPerRow * columnsPerSecond;
    long double vs =
        std::strtof(dumped(json, "sSlope").c_str(), nullptr) * kmPerRow * columnsPerSecond;
    EXPECT_EQ(csv.value(U8(u8"P 波の速さ (km/s)")), twoDecimals(vp));
    EXPECT_EQ(csv.value(U8(u8"S 波の速さ (km/s)")), twoDecimals(vs));
    EXPECT_EQ(csv.value(U8(u8"大森定数 k (km/s)")), twoDecimals(1 / (1 / vs - 1 / vp)));
    EXPECT_GT(vp, 4);  // lines through the points: near the waves' 5.4 and 3.1 km/s
    EXPECT_LT(vs, 4);
  } else {
    for (auto key : {u8"P 波の速さ (km/s)", u8"S 波の速さ (km/s)", u8"大森定数 k (km/s)"}) {
      EXPECT_EQ(csv.value(U8(key)), "");
    }
  }
  int origin = seconds(times[0]);
  for (int i = 1; i <= 5; ++i) {
    auto row = csv.row(i);
    ASSERT_EQ(row.size(), 7u) << i;
    EXPECT_EQ(row[1], km[i]) << i;
    EXPECT_EQ(row[2], times[i]) << i;
    EXPECT_EQ(row[3], times[i + 5]) << i;
    int after[2] = {-1, -1};
    for (int wave = 0; wave < 2; ++wave) {
      const std::string& t = times[i + 5 * wave];
      if (t.empty()) {
        EXPECT_EQ(row[4 + wave], "") << i;
        continue;
      }
      after[wave] = seconds(t) - origin + (seconds(t) < origin ? 86400 : 0);
      EXPECT_EQ(row[4 + wave], std::to_string(after[wave])) << i;
    }
    EXPECT_EQ(row[6], after[0] >= 0 && after[1] >= 0 ? std::to_string(after[1] - after[0]) : "")
        << i;
  }
}

const std::u8string_view kStationsAndHeader[] = {
    u8"観測点,震源からの距離 (km),P 波の到着時刻,S 波の到着時刻,P 波が届くまで (s),S 波が届くまで "
    u8"(s),初期微動継続時間 (s)",
    u8"大阪",
    u8"岐阜",
    u8"松本",
    u8"会津",
    u8"石巻"};

void expectLayout(const Csv& csv) {
  ASSERT_EQ(csv.lines.size(), kRecordLines);
  EXPECT_EQ(csv.lines[0], U8(u8"ポトラン記録,2"));
  const std::u8string_view keys[] = {u8"名前,",
                                     u8"保存日時,",
                                     u8"状態,",
                                     u8"発生時刻,",
                                     u8"震源の深さ (km),",
                                     u8"P 波の速さ (km/s),",
                                     u8"S 波の速さ (km/s),",
                                     u8"大森定数 k (km/s),",
                                     u8"P 波検知から速報まで (s),",
                                     u8"振り返り,"};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(csv.lines[1 + i].rfind(U8(keys[i]), 0), 0u) << i;
  EXPECT_EQ(csv.lines[11], "");
  EXPECT_EQ(csv.lines[kStationRows], U8(kStationsAndHeader[0]));
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(csv.row(i)[0], U8(kStationsAndHeader[i])) << i;
  EXPECT_EQ(csv.lines[18], "");
  EXPECT_EQ(csv.lines[19], U8(u8"問題,解答,正誤"));
  EXPECT_EQ(csv.lines[20], "");
  EXPECT_EQ(csv.lines[21], U8(u8"再開,値"));
}

// The 再開 block's rows after its heading, from the dump of the same moment: the records as
// integers and clock texts.
std::vector<std::string> expectedResumeRows(const std::string& json) {
  auto times = dumpedList(json, "quakeTimes");
  auto km = dumpedList(json, "quakeKm");
  bool graphed = dumped(json, "graphDone") == "1";
  int origin = static_cast<int>(std::stof(dumped(json, "originSeconds")));
  char axis[16];
  std::snprintf(axis, sizeof axis, "%02d:%02d:%02d", origin / 3600, origin / 60 % 60, origin % 60);
  // The origin column the lines start from, as the graph section hands it to the line tool.
  // The 900-km scale also where an arrival lies more than 180 s past the axis start.
  float start = std::stof(dumped(json, "axisStartSeconds"));
  bool wide = std::stof(dumped(json, "farthestKm")) > 600;
  for (int i = 1; i <= 10; ++i) {
    if (times[i].size() != 8) continue;
    int t = std::stoi(times[i].substr(0, 2)) * 3600 + std::stoi(times[i].substr(3, 2)) * 60 +
            std::stoi(times[i].substr(6, 2));
    if (t < origin) t += 86400;
    if (t - start > 180) wide = true;
  }
  int x0 = roundHalfEven((static_cast<float>(origin) - start) * (wide ? 1.5f : 2.5f) + 60);
  std::vector<std::string> rows = {U8(u8"シミュレーション済み,") + dumped(json, "simulationDone"),
                                   U8(u8"グラフ完成,") + dumped(json, "graphDone"),
                                   U8(u8"発生時刻,") + times[0], U8(u8"震源の深さ (km),") + km[0]};
  for (int i = 1; i <= 5; ++i) {
    std::string name = U8(kStationsAndHeader[i]);
    rows.push_back(name + U8(u8" 震源からの距離 (km),") + km[i]);
    rows.push_back(name + U8(u8" P 波の到着時刻,") + times[i]);
    rows.push_back(name + U8(u8" S 波の到着時刻,") + times[i + 5]);
  }
  rows.push_back(U8(u8"グラフの発生時刻,") + axis);
  rows.push_back(U8(u8"線の起点の列,") + (graphed ? std::to_string(x0) : "0"));
  rows.push_back(U8(u8"P 線の終点の列,") + dumped(json, "pEndX"));
  rows.push_back(U8(u8"P 線の終点の行,") + dumped(json, "pEndY"));
  rows.push_back(U8(u8"S 線の終点の列,") + dumped(json, "sEndX"));
  rows.push_back(U8(u8"S 線の終点の行,") + dumped(json, "sEndY"));
  return rows;
}

void expectResumeOfDump(const Csv& csv, const std::string& json) {
  std::vector<std::string> rows = expectedResumeRows(json);
  ASSERT_EQ(csv.lines.size(), 22 + rows.size());
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(csv.lines[22 + i], rows[i]) << i;
}

// The record's 保存日時 for a script's virtual time: the virtual clock's date is 1 January 2000.
std::string savedAt(int clockAtZero, int64_t ms) {
  int64_t s = clockAtZero + ms / 1000;
  char text[64];
  std::snprintf(text, sizeof text, "2000-01-%02d %02d:%02d:%02d", int(1 + s / 86400),
                int(s / 3600 % 24), int(s / 60 % 60), int(s % 60));
  text[10] = 'T';
  return text;
}

class Record : public Replay {
 protected:
  void SetUp() override {
    Replay::SetUp();
    copyDeliveredMap();
  }
};

}  // namespace

TEST_F(Record, BeforeAnySimulationEveryValueIsEmpty) {
  ASSERT_EQ(run("clock 08:15:00\nwait 2500\nrecord r.csv\n"), 0);
  EXPECT_EQ(read("r.csv"), U8(u8"\uFEFFポトラン記録,2\r\n"
                              u8"名前,\r\n"
                              u8"保存日時,2000-01-01T08:15:02\r\n"
                              u8"状態,シミュレーション前\r\n"
                              u8"発生時刻,\r\n"
                              u8"震源の深さ (km),\r\n"
                              u8"P 波の速さ (km/s),\r\n"
                              u8"S 波の速さ (km/s),\r\n"
                              u8"大森定数 k (km/s),\r\n"
                              u8"P 波検知から速報まで (s),\r\n"
                              u8"振り返り,\r\n"
                              u8"\r\n"
                              u8"観測点,震源からの距離 (km),P 波の到着時刻,S 波の到着時刻,P "
                              u8"波が届くまで (s),S 波が届くまで (s),初期微動継続時間 (s)\r\n"
                              u8"大阪,,,,,,\r\n"
                              u8"岐阜,,,,,,\r\n"
                              u8"松本,,,,,,\r\n"
                              u8"会津,,,,,,\r\n"
                              u8"石巻,,,,,,\r\n"
                              u8"\r\n"
                              u8"問題,解答,正誤\r\n"
                              u8"\r\n"
                              u8"再開,値\r\n"
                              u8"シミュレーション済み,0\r\n"
                              u8"グラフ完成,0\r\n"
                              u8"発生時刻,\r\n"
                              u8"震源の深さ (km),0\r\n"
                              u8"大阪 震源からの距離 (km),0\r\n"
                              u8"大阪 P 波の到着時刻,\r\n"
                              u8"大阪 S 波の到着時刻,\r\n"
                              u8"岐阜 震源からの距離 (km),0\r\n"
                              u8"岐阜 P 波の到着時刻,\r\n"
                              u8"岐阜 S 波の到着時刻,\r\n"
                              u8"松本 震源からの距離 (km),0\r\n"
                              u8"松本 P 波の到着時刻,\r\n"
                              u8"松本 S 波の到着時刻,\r\n"
                              u8"会津 震源からの距離 (km),0\r\n"
                              u8"会津 P 波の到着時刻,\r\n"
                              u8"会津 S 波の到着時刻,\r\n"
                              u8"石巻 震源からの距離 (km),0\r\n"
                              u8"石巻 P 波の到着時刻,\r\n"
                              u8"石巻 S 波の到着時刻,\r\n"
                              u8"グラフの発生時刻,00:00:00\r\n"
                              u8"線の起点の列,0\r\n"
                              u8"P 線の終点の列,0\r\n"
                              u8"P 線の終点の行,0\r\n"
                              u8"S 線の終点の列,0\r\n"
                              u8"S 線の終点の行,0\r\n"));
}

TEST_F(Record, AWholeLessonAgainstTheDumpOfTheSameMoment) {
  const struct {
    const char* what;
    int clock;  // seconds since midnight at virtual 0
    int x, y;   // the hypocentre
    bool wide;  // the 900-km scale
    bool pastMidnight;
  } lessons[] = {
      {"600-km scale", 9 * 3600 + 41 * 60 + 7, 380, 290, false, false},
      {"900-km scale", 13 * 3600 + 5 * 60 + 50, 100, 300, true, false},
      {"900-km scale, deepest and farthest", 10 * 3600, 50, 393, true, false},
      {"900-km scale for an arrival past the 600-km axis", 9 * 3600 + 27 * 60 + 24, 254, 219, true,
       false},
      {"past midnight", 23 * 3600 + 58 * 60 + 20, 380, 290, false, true},
  };
  for (const auto& l : lessons) {
    SCOPED_TRACE(l.what);
    char clock[64];
    std::snprintf(clock, sizeof clock, "clock %02d:%02d:%02d\nwait 1500\n", l.clock / 3600,
                  l.clock / 60 % 60, l.clock % 60);
    std::string simulation = clock + lesson::simulation(l.x, l.y, 300000);
    run(simulation);
    QuakeRecord first = quakeRecord;
    ASSERT_EQ(first.simulationDone, 1);
    for (int i = 1; i <= 10; ++i) ASSERT_FALSE(first.quakeTimes[i].empty()) << i;
    ASSERT_EQ(wideGraphScale(first), l.wide);
    std::string script = simulation + lesson::graph(lesson::places(first)) + lesson::kAnalysis;
    int64_t recordedAt = lesson::length(script);
    script += "dump d.json\nrecord r.csv\n" + lesson::kFarewell + "record end.csv\n";
    ASSERT_EQ(run(script), 0) << errors_.str();
    ASSERT_EQ(graphDone, 1);
    Csv csv = parseCsv(read("r.csv"));
    expectLayout(csv);
    EXPECT_EQ(csv.value(U8(u8"名前")), "");
    EXPECT_EQ(csv.value(U8(u8"保存日時")), savedAt(l.clock, recordedAt));
    EXPECT_EQ(csv.value(U8(u8"状態")), U8(u8"グラフ完成"));
    expectRecordOfDump(csv, read("d.json"), true);
    expectResumeOfDump(csv, read("d.json"));
    bool wrapped = false;
    for (int i = 1; i <= 10; ++i) wrapped |= first.quakeTimes[i] < first.quakeTimes[0];
    EXPECT_EQ(wrapped, l.pastMidnight);
    // Written after the program ended, at its end, the record is still the same lesson's.
    Csv end = parseCsv(read("end.csv"));
    EXPECT_GT(end.value(U8(u8"保存日時")), csv.value(U8(u8"保存日時")));
    ASSERT_EQ(end.lines.size(), csv.lines.size());
    for (size_t i = 3; i < csv.lines.size(); ++i) EXPECT_EQ(end.lines[i], csv.lines[i]) << i;
  }
}

TEST_F(Record, WithoutLinesTheSpeedsAreEmptyAndAStationNotReachedHasNoTimes) {
  // The waves stopped with Esc before the S wave reaches the far stations; the graph section
  // visited without drawing the lines.
  std::string script = "clock 10:20:00\nwait 1500\n" + lesson::simulation(380, 290, 0);
  script.replace(script.find("wait 0\n"), 7, "wait 60000\nkey esc\nwait 2000\n");
  script += "click 280 350\nwait 1500\ndump d.json\nrecord r.csv\n";
  ASSERT_EQ(run(script), 0) << errors_.str();
  ASSERT_EQ(quakeRecord.simulationDone, 1);
  ASSERT_EQ(graphDone, 0);
  Csv csv = parseCsv(read("r.csv"));
  expectLayout(csv);
  EXPECT_EQ(csv.value(U8(u8"状態")), U8(u8"シミュレーション済み"));
  std::string json = read("d.json");
  expectRecordOfDump(csv, json, false);
  expectResumeOfDump(csv, json);
  auto times = dumpedList(json, "quakeTimes");
  int empty = 0;
  for (int i = 1; i <= 10; ++i) empty += times[i].empty();
  EXPECT_GT(empty, 0);   // some station had no time ...
  EXPECT_LT(empty, 10);  // ... and some had
}

TEST_F(Record, OnTheResultPanelTheRecordHoldsTheArrivalsOnScreen) {
  // Handed in while the first run's result panel waits for " 終　了": after a run to completion,
  // and after a run stopped by Esc; before the click nothing is simulated yet.
  const struct {
    const char* what;
    const char* stop;  // what ends the waves
    bool all;          // every station reached
  } cases[] = {{"completed", "wait 300000\n", true},
               {"stopped by Esc", "wait 60000\nkey esc\nwait 2000\n", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string script =
        "clock 10:20:00\nwait 1500\nclick 100 350\nwait 1200\nmouse 380 290\n"
        "wait 300\nrecord before.csv\nclick 380 290\n" +
        std::string(c.stop) +
        "dump d.json\nrecord r.csv\ntext t.txt\nclick 400 290\nwait 2500\n"
        "record after.csv\n";
    ASSERT_EQ(run(script), 0) << errors_.str();
    Csv before = parseCsv(read("before.csv"));
    EXPECT_EQ(before.value(U8(u8"状態")), U8(u8"シミュレーション前"));
    EXPECT_EQ(before.value(U8(u8"発生時刻")), "");
    Csv csv = parseCsv(read("r.csv"));
    expectLayout(csv);
    EXPECT_EQ(csv.value(U8(u8"状態")), U8(u8"シミュレーション済み"));
    std::string json = read("d.json");
    expectRecordOfDump(csv, json, false);
    // The record's times are those the panel shows (mm:ss), station by station.
    auto text = lines("t.txt");
    int reached = 0;
    for (int i = 1; i <= 5; ++i) {
      auto row = csv.row(i);
      for (int wave = 0; wave < 2; ++wave) {
        std::string shown = cells(text[2 + wave], 44 + 7 * (i - 1), 5);
        std::string recorded = row[2 + wave];
        EXPECT_EQ(recorded.empty() ? "     " : recorded.substr(3), shown) << i << " " << wave;
        reached += !recorded.empty();
      }
    }
    EXPECT_EQ(reached == 10, c.all) << reached;
    EXPECT_GT(reached, 0);
    // " 終　了" changes nothing of the lesson the record holds.
    Csv after = parseCsv(read("after.csv"));
    for (size_t i = 3; i < 16; ++i) EXPECT_EQ(after.lines[i], csv.lines[i]) << i;
  }
}

TEST_F(Record, WhileALaterWaitForTheClickTheRecordHoldsTheLastRunWhole) {
  // Handed in while the section waits for a new click, the pointer resting elsewhere: after
  // "やり直し" (the panel still shows the run's origin and times), on a later visit after
  // " 終　了", and on a later visit after the graph. Until the click the record is the one of
  // the moment before (the result panel, the menu); then it is the new run's.
  std::string first = "clock 10:20:00\nwait 1500\n" + lesson::simulation(380, 290, 300000);
  run(first);
  std::string graphed = first + lesson::graph(lesson::places(quakeRecord));
  const std::string wait = "mouse 200 350\nwait 5000\nrecord waiting.csv\ntext waiting.txt\n";
  const std::string next = "click 200 350\nwait 300000\ndump d.json\nrecord next.csv\n";
  const std::string visit = "click 100 350\nwait 1200\n";
  const struct {
    const char* what;
    std::string script;
    std::u8string_view state;
    bool panelShowsRun;  // the run's origin and times on the panel while waiting
  } cases[] = {
      {"after やり直し",
       "clock 10:20:00\nwait 1500\n" + visit +
           "mouse 380 290\nwait 300\nclick 380 290\nwait 300000\nrecord before.csv\n"
           "click 280 290\nwait 500\n" +
           wait + next,
       u8"シミュレーション済み", true},
      {"a later visit", first + "record before.csv\n" + visit + wait + next,
       u8"シミュレーション済み", false},
      {"a later visit after the graph", graphed + "record before.csv\n" + visit + wait + next,
       u8"グラフ完成", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(run(c.script), 0) << errors_.str();
    Csv before = parseCsv(read("before.csv"));
    Csv waiting = parseCsv(read("waiting.csv"));
    expectLayout(waiting);
    EXPECT_EQ(waiting.value(U8(u8"状態")), U8(c.state));
    for (size_t i = 3; i < 16; ++i) EXPECT_EQ(waiting.lines[i], before.lines[i]) << i;
    for (int i = 1; i <= 5; ++i) EXPECT_FALSE(waiting.row(i)[3].empty()) << i;
    auto text = lines("waiting.txt");
    // The panel's readouts follow the pointer (200 350 is 233 km deep), the record does not.
    EXPECT_EQ(cells(text[1], 18, 3), "233");
    EXPECT_NE(waiting.value(U8(u8"震源の深さ (km)")), "233");
    if (c.panelShowsRun) {
      EXPECT_EQ(cells(text[3], 2, 8), waiting.value(U8(u8"発生時刻")));
      for (int i = 1; i <= 5; ++i) {
        for (int wave = 0; wave < 2; ++wave) {
          EXPECT_EQ(cells(text[2 + wave], 44 + 7 * (i - 1), 5), waiting.row(i)[2 + wave].substr(3))
              << i << " " << wave;
        }
      }
    }
    // On the new run's result panel: its origin, hypocentre and times.
    Csv after = parseCsv(read("next.csv"));
    std::string json = read("d.json");
    auto times = dumpedList(json, "quakeTimes");
    EXPECT_EQ(after.value(U8(u8"発生時刻")), times[0]);
    EXPECT_GT(times[0], waiting.value(U8(u8"発生時刻")));
    EXPECT_EQ(after.value(U8(u8"震源の深さ (km)")), "233");
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(after.row(i)[3], times[5 + i]) << i;
  }
}

TEST_F(Record, TheTypedNameIsOneFieldThatASpreadsheetTakesAsText) {
  resetProgramState();
  const struct {
    std::u8string_view typed, written;
  } names[] = {
      {u8"", u8""},
      {u8"3年2組 12番 山田花子", u8"3年2組 12番 山田花子"},
      {u8"山田, 花子", u8"\"山田, 花子\""},
      {u8"\"はな\"", u8"\"\"\"はな\"\"\""},
      {u8"やま\r\nだ\t", u8"やまだ"},  // the page's field takes no line breaks
      {u8"=1+1", u8"'=1+1"},
      {u8"+81", u8"'+81"},
      {u8"-3", u8"'-3"},
      {u8"@SUM(A1)", u8"'@SUM(A1)"},
      {u8"a=b", u8"a=b"},
      // The C1 controls and the bidirectional formatting characters, which would turn a name
      // (and the reason beside it) the other way; a formula behind them is still one.
      {u8"山田\u0085花子\u009F", u8"山田花子"},
      {u8"\u202E子花田山", u8"子花田山"},
      {u8"\u2066=1+1\u2069", u8"'=1+1"},
      {u8"a\u061Cb\u200Ec\u200Fd\u202Ae\u202Bf\u202Cg\u202Dh\u2067i\u2068j", u8"abcdefghij"},
      {u8"\u00A0花子\u200B\u2065\u206A", u8"\u00A0花子\u200B\u2065\u206A"},  // not among them
      {u8"\u0080\u00A9", u8"\u00A9"},
  };
  for (const auto& n : names) {
    std::string csv = pupilRecordCsv(U8(n.typed), RecordTime{2026, 12, 21, 9, 5, 3});
    auto lines = parseCsv(csv).lines;
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], U8(u8"名前,") + U8(n.written)) << U8(n.typed);
    EXPECT_EQ(lines[2], U8(u8"保存日時,2026-12-21T09:05:03"));
  }
  // Malformed UTF-8 is no character that was typed.
  EXPECT_EQ(recordText("ab\xFF\xC3(cd\xE3\x81"), "ab(cd");
}

TEST_F(Record, TheQuestionsAnswersAndTheReflectionStayText) {
  resetProgramState();
  std::string long400;
  for (int i = 0; i < 40; ++i) long400 += U8(u8"あいうえおかきくけこ");
  RecordThinking thinking;
  thinking.warningSeconds = 5;
  thinking.answers = {{"vp", "5.4", U8(u8"○")},
                      {U8(u8"eew-大阪"), U8(u8"=-12, 間に合わない"), U8(u8"×")},
                      {"origin", U8(u8"\u202E9:41:08\u0085"), ""},
                      {"k", "@7", "?"}};
  thinking.reflection = U8(u8"\u2067+距離が\r\n大きいほど") + long400;
  Csv csv = parseCsv(pupilRecordCsv("", RecordTime{2026, 12, 21, 9, 5, 3}, thinking));
  EXPECT_EQ(csv.value(U8(u8"P 波検知から速報まで (s)")), "5");
  // At most 400 characters, the apostrophe before them aside.
  std::string kept = U8(u8"+距離が大きいほど") + long400;
  size_t cut = 0;
  for (int n = 0; n < 400; ++n) cut += static_cast<unsigned char>(kept[cut]) < 0x80 ? 1 : 3;
  std::string expected = "'";
  expected.append(kept, 0, cut);
  EXPECT_EQ(csv.value(U8(u8"振り返り")), expected);
  ASSERT_EQ(csv.lines.size(), kRecordLines + 4);
  EXPECT_EQ(csv.lines[19], U8(u8"問題,解答,正誤"));
  EXPECT_EQ(csv.lines[20], U8(u8"vp,5.4,○"));
  EXPECT_EQ(csv.lines[21], U8(u8"eew-大阪,\"'=-12, 間に合わない\",×"));
  EXPECT_EQ(csv.lines[22], "origin,9:41:08,");
  EXPECT_EQ(csv.lines[23], "k,'@7,");  // a mark that is neither ○ nor × is none
  EXPECT_EQ(csv.lines[24], "");
  EXPECT_EQ(csv.lines[25], U8(u8"再開,値"));
  // N outside 0-30 is no setting.
  thinking.warningSeconds = 31;
  Csv other = parseCsv(pupilRecordCsv("", RecordTime{}, thinking));
  EXPECT_EQ(other.value(U8(u8"P 波検知から速報まで (s)")), "");
}

TEST(RecordThinking, ThePagesJsonIsReadOrRefusedWhole) {
  const struct {
    std::u8string_view json;
    bool ok;
    int n;
    size_t answers;
  } cases[] = {
      {u8"{}", true, -1, 0},
      {u8R"({"n": 0, "answers": [], "reflection": ""})", true, 0, 0},
      {u8R"({"n": null, "reflection": "ふりかえり"})", true, -1, 0},
      {u8R"({"n": 30, "answers": [{"id": "vp", "answer": "5.4", "mark": "○"},
                                   {"id": "eew-石巻", "answer": "", "mark": ""}]})",
       true, 30, 2},
      {u8R"({"n": 31})", false, -1, 0},
      {u8R"({"n": -1})", false, -1, 0},
      {u8R"({"n": 5.5})", false, -1, 0},
      {u8R"({"n": "5"})", false, -1, 0},
      {u8R"({"answers": [{"answer": "5.4"}]})", false, -1, 0},  // no id
      {u8R"({"answers": [{"id": "vp", "mark": "maru"}]})", false, -1, 0},
      {u8R"({"answers": [{"id": "vp", "score": 1}]})", false, -1, 0},
      {u8R"({"answers": {"id": "vp"}})", false, -1, 0},
      {u8R"({"name": "x"})", false, -1, 0},
      {u8R"({"reflection": "\ud800"})", false, -1, 0},  // a lone surrogate
      {u8R"({"n": 5,})", false, -1, 0},
      {u8"[]", false, -1, 0},
      {u8"", false, -1, 0},
  };
  for (const auto& c : cases) {
    RecordThinking t;
    t.warningSeconds = 99;
    EXPECT_EQ(parseRecordThinking(U8(c.json), t), c.ok) << U8(c.json);
    EXPECT_EQ(t.warningSeconds, c.n) << U8(c.json);
    EXPECT_EQ(t.answers.size(), c.answers) << U8(c.json);
  }
  std::string many = "{\"answers\": [";
  for (int i = 0; i < 101; ++i) many += std::string(i ? "," : "") + "{\"id\": \"q\"}";
  RecordThinking t;
  EXPECT_FALSE(parseRecordThinking(many + "]}", t));
  RecordThinking escaped;
  ASSERT_TRUE(parseRecordThinking(R"({"reflection": "a\n\"b\"\u3042\ud83c\udf0b"})", escaped));
  EXPECT_EQ(escaped.reflection, U8(u8"a\n\"b\"あ\U0001F30B"));
}

TEST(RecordSpeeds, ExactFromTheSlopesRoundedHalfToEven) {
  const struct {
    float slope;
    bool wide;
    long long hundredths;
  } cases[] = {
      {0.756f, false, 540},      // 0.756 × 50/7 = 5.4
      {7.0f / 16, false, 312},   // 3.125 exactly: the even neighbour
      {21.0f / 16, false, 938},  // 9.375 exactly: up to the even one
      {1.0f, true, 643},         // 15000/2333 = 6.4295...
      {1.0f / 450, false, 2},    // the flattest line the tool can draw
      {210.0f, true, 135019},    // the steepest
  };
  for (const auto& c : cases) {
    long long h = -1;
    EXPECT_TRUE(lineSpeedHundredths(c.slope, c.wide, h)) << c.slope;
    EXPECT_EQ(h, c.hundredths) << c.slope;
  }
  long long h = 0;
  for (float none : {0.0f, -1.0f, NAN, INFINITY, 1e-6f, 1e6f}) {
    EXPECT_FALSE(lineSpeedHundredths(none, false, h)) << none;
    EXPECT_FALSE(omoriHundredths(none, 0.5f, false, h)) << none;
  }
  // k = 1 / (1/Vs − 1/Vp): 5.4 and 3.0 km/s give 6.75; parallel lines give none; an S line
  // steeper than the P line gives a negative constant, as the lines say.
  EXPECT_TRUE(omoriHundredths(0.756f, 0.42f, false, h));
  EXPECT_EQ(h, 675);
  EXPECT_FALSE(omoriHundredths(0.5f, 0.5f, true, h));
  EXPECT_TRUE(omoriHundredths(0.42f, 0.756f, false, h));
  EXPECT_EQ(h, -675);
}

TEST_F(Record, TheRunnerTakesThePagesAnswersFromAFile) {
  std::ofstream("answers.json", std::ios::binary)
      << U8(u8R"({"n": 10, "answers": [{"id": "vs", "answer": "3.1", "mark": "×"}],
                  "reflection": "=遠いほど長い"})");
  std::ofstream("bad.json", std::ios::binary) << R"({"n": 99})";
  ASSERT_EQ(run("wait 2500\nrecord r.csv answers.json\n"), 0) << errors_.str();
  Csv csv = parseCsv(read("r.csv"));
  EXPECT_EQ(csv.value(U8(u8"P 波検知から速報まで (s)")), "10");
  EXPECT_EQ(csv.value(U8(u8"振り返り")), U8(u8"'=遠いほど長い"));
  EXPECT_EQ(csv.lines.at(20), U8(u8"vs,3.1,×"));
  for (const char* answers : {"bad.json", "missing.json"}) {
    EXPECT_EQ(run(std::string("wait 2500\nrecord r2.csv ") + answers + "\n"), kOutputFailed);
    EXPECT_EQ(errors_.str(), "potoran-replay: line 2: cannot write r2.csv\n");
  }
}
