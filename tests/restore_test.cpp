// Putting a lesson back (the runner's `restore`, the page's 前回の続き and 記録から再開): from a
// dump and from a record, for lessons on both scales and past midnight, the graph section's first
// screen and the analysis screen pixel for pixel as the original run's and the records as they
// were; a record handed in on the result panel; what a spreadsheet writes when it saves a record
// again; damaged and mismatching texts refused with their reasons, changing nothing.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "app/json_reader.h"
#include "app/lesson_state.h"
#include "app/pupil_record.h"
#include "app/records.h"
#include "graph/graph_records.h"
#include "platform/backends/headless.h"
#include "simulation/quake_record.h"
#include "tests/lesson_script.h"
#include "tests/replay_support.h"

namespace {

struct LessonCase {
  const char* what;
  int clock;  // seconds since midnight at virtual 0
  int x, y;   // the hypocentre
  bool wide;
};

class Restore : public Replay {
 protected:
  void SetUp() override {
    Replay::SetUp();
    copyDeliveredMap();
  }
  void write(const std::string& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }
  // A whole lesson's script: all ten points, both lines, the analysis; then its records as the
  // dump and the record on the title screen, saved.json and saved.csv, with its two screens as
  // original-graph.png and original-analysis.png. Its simulation runs first, for the points'
  // places.
  std::string wholeLesson(const LessonCase& l);
};

std::string clockLine(int seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "clock %02d:%02d:%02d\n", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return text;
}

const LessonCase kLessons[] = {
    {"600-km scale", 9 * 3600 + 41 * 60 + 7, 380, 290, false},
    {"900-km scale", 13 * 3600 + 5 * 60 + 50, 100, 300, true},
    {"past midnight", 23 * 3600 + 58 * 60 + 20, 380, 290, false},
};

// The screens a restored lesson shows: the graph section's first screen, then the analysis
// screen; the records right after the restore and at the end.
const std::string kScreens =
    "click 280 350\nwait 700\nsnap graph.png\nclick 585 287\nwait 2500\n"
    "click 430 350\nwait 300\nsnap analysis.png\nclick 585 287\nwait 2500\ndump end.json\n";

std::string Restore::wholeLesson(const LessonCase& l) {
  std::string simulation =
      clockLine(l.clock) + "wait 1500\n" + lesson::simulation(l.x, l.y, 300000);
  run(simulation);
  std::string graph = lesson::graph(lesson::places(quakeRecord));
  graph.insert(graph.find("wait 700\n") + 9, "snap original-graph.png\n");
  return simulation + graph +
         "click 430 350\nwait 300\nsnap original-analysis.png\nclick 585 287\nwait 2500\n"
         "dump saved.json\nrecord saved.csv\n";
}

// The record's lines, without their CRLF and the byte-order mark.
std::vector<std::string> csvLines(const std::string& csv) {
  std::vector<std::string> out;
  std::string body = csv.substr(0, 3) == "\xEF\xBB\xBF" ? csv.substr(3) : csv;
  for (size_t i = 0, j; (j = body.find("\r\n", i)) != std::string::npos; i = j + 2) {
    out.push_back(body.substr(i, j - i));
  }
  return out;
}

std::string joinLines(const std::vector<std::string>& lines, const std::string& end) {
  std::string out;
  for (const std::string& l : lines) out += l + end;
  return out;
}

std::vector<std::string> cells(const std::string& line) {
  std::vector<std::string> out;
  std::string l = line + ",";
  for (size_t i = 0, j; (j = l.find(',', i)) != std::string::npos; i = j + 1) {
    out.push_back(l.substr(i, j - i));
  }
  return out;
}

// The record with the cell `column` of the first line that starts with `key` + "," set to
// `value` (発生時刻 and 震源の深さ come in the header and again in the 再開 block).
std::string withCell(const std::string& csv, const std::string& key, size_t column,
                     const std::string& value) {
  std::vector<std::string> lines = csvLines(csv);
  bool found = false;
  for (std::string& l : lines) {
    if (l.rfind(key + ",", 0) != 0) continue;
    std::vector<std::string> c = cells(l);
    EXPECT_LT(column, c.size()) << key;
    if (column >= c.size()) break;
    c[column] = value;
    l = c[0];
    for (size_t i = 1; i < c.size(); ++i) l += "," + c[i];
    found = true;
    break;
  }
  EXPECT_TRUE(found) << key;
  return "\xEF\xBB\xBF" + joinLines(lines, "\r\n");
}

std::string cell(const std::string& csv, const std::string& key, size_t column) {
  for (const std::string& l : csvLines(csv)) {
    if (l.rfind(key + ",", 0) == 0) return cells(l).at(column);
  }
  ADD_FAILURE() << "no " << key;
  return {};
}

std::string laterClock(const std::string& clock, int seconds) {
  int s = (std::stoi(clock.substr(0, 2)) * 3600 + std::stoi(clock.substr(3, 2)) * 60 +
           std::stoi(clock.substr(6, 2)) + seconds + 86400) %
          86400;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
  return text;
}

std::string replaced(std::string s, const std::string& from, const std::string& to) {
  size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

}  // namespace

TEST_F(Restore, FromADumpAndFromARecordTheScreensAndRecordsAreTheOriginalRunsOnBothScales) {
  for (const LessonCase& l : kLessons) {
    SCOPED_TRACE(l.what);
    std::string script = wholeLesson(l);
    ASSERT_EQ(run(script), 0) << errors_.str();
    ASSERT_EQ(graphDone, 1);
    ASSERT_EQ(quakeRecord.farthestKm > 600, l.wide);
    for (int i = 1; i <= 10; ++i) ASSERT_FALSE(quakeRecord.quakeTimes[i].empty()) << i;
    std::string saved = read("saved.json");
    auto graph = snap("original-graph.png"), analysis = snap("original-analysis.png");
    for (const char* from : {"saved.json", "saved.csv"}) {
      SCOPED_TRACE(from);
      // The next period: another time of day, nothing run before.
      ASSERT_EQ(run(std::string("restore ") + from + "\nclock 14:20:00\nwait 1500\n" +
                    "dump restored.json\n" + kScreens),
                0)
          << errors_.str();
      EXPECT_EQ(read("restored.json"), saved);
      EXPECT_TRUE(snap("graph.png") == graph) << "the graph section's first screen differs";
      EXPECT_TRUE(snap("analysis.png") == analysis) << "the analysis screen differs";
      EXPECT_EQ(read("end.json"), saved);
    }
  }
}

TEST_F(Restore, ARecordHandedInOnTheResultPanelGoesOnAsAfterTheFinishButton) {
  std::string script =
      clockLine(10 * 3600 + 12 * 60) + "wait 1500\n" + lesson::simulation(380, 290, 300000);
  // Handed in before " 終　了": the simulation not yet finished.
  script = replaced(script, "click 400 290\n", "record panel.csv\nclick 400 290\n");
  script += "dump finished.json\n";
  ASSERT_EQ(run(script), 0) << errors_.str();
  ASSERT_EQ(run("restore panel.csv\nwait 1500\ndump restored.json\n"), 0) << errors_.str();
  EXPECT_EQ(read("restored.json"), read("finished.json"));
  EXPECT_EQ(quakeRecord.simulationDone, 1);
}

TEST_F(Restore, ARecordThatASpreadsheetSavedAgainStillRestores) {
  const LessonCase& l = kLessons[0];
  ASSERT_EQ(run(wholeLesson(l)), 0) << errors_.str();
  std::string csv = read("saved.csv");
  // No byte-order mark, LF line ends, every row as wide as the widest, the hours' leading zero
  // dropped, a speed with a needless zero, a field quoted that needs no quotes.
  std::string quotedDepth = "\"";
  quotedDepth.append(cell(csv, U8(u8"震源の深さ (km)"), 1)).append("\"");
  std::vector<std::string> lines = csvLines(withCell(
      withCell(csv, U8(u8"P 波の速さ (km/s)"), 1, cell(csv, U8(u8"P 波の速さ (km/s)"), 1) + "0"),
      U8(u8"震源の深さ (km)"), 1, quotedDepth));
  for (std::string& line : lines) {
    for (size_t at = 0; (at = line.find(",09:", at)) != std::string::npos;) line.erase(++at, 1);
    size_t commas = std::count(line.begin(), line.end(), ',');
    line += std::string(commas < 6 ? 6 - commas : 0, ',');
  }
  std::string resaved = joinLines(lines, "\n");
  ASSERT_NE(resaved.find(",9:4"), std::string::npos);
  write("resaved.csv", resaved);
  ASSERT_EQ(run("restore resaved.csv\nwait 1500\ndump restored.json\n"), 0) << errors_.str();
  EXPECT_EQ(read("restored.json"), read("saved.json"));
}

// The text as UTF-16 with its byte-order mark, as a spreadsheet's "Unicode テキスト" saves it.
std::string utf16(const std::string& utf8, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  auto unit = [&](uint32_t u) {
    char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  };
  for (size_t i = 0; i < utf8.size();) {
    char32_t c = 0;
    size_t n = utf8Length(utf8, i, &c);
    EXPECT_GT(n, 0u);
    if (n == 0) break;
    i += n;
    if (c >= 0x10000) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
  }
  return out;
}

TEST_F(Restore, ARecordSavedAgainAsUnicodeTextWithTabsStillRestores) {
  const LessonCase& l = kLessons[1];
  ASSERT_EQ(run(wholeLesson(l)), 0) << errors_.str();
  // Tabs for commas, CRLF, no UTF-8 mark; a name the spreadsheet quotes and one outside the BMP.
  std::string csv = withCell(read("saved.csv"), U8(u8"名前"), 1, "\"a,b \xF0\x9F\x98\x80\"");
  std::vector<std::string> lines = csvLines(csv);
  for (std::string& line : lines) {
    bool quoted = false;
    for (char& c : line) {
      if (c == '"') quoted = !quoted;
      if (c == ',' && !quoted) c = '\t';
    }
  }
  const std::string tabs = joinLines(lines, "\r\n");
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    write("unicode.txt", utf16(tabs, big));
    ASSERT_EQ(run("restore unicode.txt\nwait 1500\ndump restored.json\n"), 0) << errors_.str();
    EXPECT_EQ(read("restored.json"), read("saved.json"));
  }
  // UTF-16 that is cut in a unit or holds a lone surrogate is no text.
  std::string whole = utf16(tabs, false);
  std::string lone = whole;
  lone.insert(lone.size() - 2, std::string("\x00\xD8", 2));
  for (const std::string& bad : {whole.substr(0, whole.size() - 1), lone}) {
    std::string reason;
    EXPECT_FALSE(restoreLesson(bad, reason));
    EXPECT_EQ(reason, U8(u8"ファイルの文字コードが UTF-8 ではないか、ファイルが壊れています。"));
  }
}

TEST_F(Restore, DamagedAndMismatchingTextsAreRefusedWithTheirReasons) {
  const LessonCase& l = kLessons[0];
  ASSERT_EQ(run(wholeLesson(l)), 0) << errors_.str();
  const std::string csv = read("saved.csv"), json = read("saved.json");
  const std::string matsumotoKm = U8(u8"松本 震源からの距離 (km)");
  const std::string km = cell(csv, matsumotoKm, 1);
  const std::string osakaP = cell(csv, U8(u8"大阪 P 波の到着時刻"), 1);
  const std::string origin = cell(csv, U8(u8"発生時刻"), 1);
  const std::string depth = cell(csv, U8(u8"震源の深さ (km)"), 1);
  std::string farthest = json.substr(json.find("\"farthestKm\": ") + 14);
  farthest = farthest.substr(0, farthest.find(','));
  std::string pSlope = json.substr(json.find("\"pSlope\": ") + 10);
  pSlope = pSlope.substr(0, pSlope.find(','));
  const struct {
    const char* what;
    std::string text;
    std::u8string_view reason;
  } cases[] = {
      {"distances no hypocentre gives",
       withCell(withCell(csv, matsumotoKm, 1, std::to_string(std::stoi(km) + 1)), U8(u8"松本"), 1,
                std::to_string(std::stoi(km) + 1)),
       u8"震源の深さと各観測点の震源からの距離が、断面図のどの震源の位置にも合いません。"},
      {"a P-S time that its arrivals do not give",
       withCell(csv, U8(u8"松本"), 6, std::to_string(std::stoi(cell(csv, U8(u8"松本"), 6)) + 1)),
       u8"観測点の表の松本の「初期微動継続時間 (s)」が、再開の表の値と合いません。"},
      {"an arrival in the 再開 block that the table does not show",
       withCell(csv, U8(u8"大阪 S 波の到着時刻"), 1,
                laterClock(cell(csv, U8(u8"大阪 S 波の到着時刻"), 1), 1)),
       u8"観測点の表の大阪の「S 波の到着時刻」が、再開の表の値と合いません。"},
      {"an S wave before its P wave",
       withCell(csv, U8(u8"大阪 S 波の到着時刻"), 1, laterClock(osakaP, -1)),
       u8"大阪の S 波が P 波より先に着いたことになっています。"},
      {"the far station's P wave before a near one's",
       withCell(csv, U8(u8"大阪 P 波の到着時刻"), 1, laterClock(origin, 5)),
       u8"P 波が、近い岐阜より遠い大阪に先に着いたことになっています。"},
      {"an earlier run's arrival, before the origin",
       withCell(csv, U8(u8"大阪 S 波の到着時刻"), 1, laterClock(origin, -40)),
       u8"大阪の S 波の到着時刻が、地震発生時刻より前か、1 時間以上あとです。"},
      {"a speed that the lines do not give", withCell(csv, U8(u8"P 波の速さ (km/s)"), 1, "9.99"),
       u8"記録の「P 波の速さ (km/s)」が、再開の表の値と合いません。"},
      {"a line moved in the 再開 block",
       withCell(csv, U8(u8"P 線の終点の行"), 1,
                std::to_string(std::stoi(cell(csv, U8(u8"P 線の終点の行"), 1)) + 3)),
       u8"記録の「P 波の速さ (km/s)」が、再開の表の値と合いません。"},
      {"a depth in the header that the 再開 block does not hold",
       withCell(csv, U8(u8"震源の深さ (km)"), 1, std::to_string(std::stoi(depth) + 2)),
       u8"記録の「震源の深さ (km)」が、再開の表の値と合いません。"},
      {"a graph without a simulation", withCell(csv, U8(u8"シミュレーション済み"), 1, "0"),
       u8"シミュレーションをしていないのに、グラフが完成したことになっています。"},
      {"a clock that is no clock", withCell(csv, U8(u8"松本 P 波の到着時刻"), 1, "9:41"),
       u8"記録が壊れています（再開の表の「松本 P 波の到着時刻」の値）。"},
      {"format 1", replaced(csv, U8(u8"ポトラン記録,2"), U8(u8"ポトラン記録,1")),
       u8"この記録は以前の形式（形式 1）のため、続きから始めるための値がありません。"},
      {"a later format", replaced(csv, U8(u8"ポトラン記録,2"), U8(u8"ポトラン記録,3")),
       u8"この記録は新しい形式（形式 3）のため、このプログラムでは読めません。"},
      {"a huge format",
       replaced(csv, U8(u8"ポトラン記録,2"), U8(u8"ポトラン記録,99999999999999999999")),
       u8"この記録は新しい形式（形式 99999999999999999999）のため、このプログラムでは読めません。"},
      {"the 再開 block cut off", csv.substr(0, csv.find(U8(u8"再開,値"))),
       u8"記録が壊れています（再開の表の見出し）。"},
      {"not a record", "name,score\r\n",
       u8"ポトランの記録でも、保存した授業の記録でもありません。"},
      {"not UTF-8", replaced(csv, U8(u8"大阪"), "\x91\xE5\x8D\xE3"),
       u8"ファイルの文字コードが UTF-8 ではないか、ファイルが壊れています。"},
      {"a dump whose depth no hypocentre gives",
       replaced(json, "\"quakeKm\": [" + depth,
                "\"quakeKm\": [" + std::to_string(std::stoi(depth) + 1)),
       u8"震源の深さと各観測点の震源からの距離が、断面図のどの震源の位置にも合いません。"},
      {"a dump whose farthest distance is not its stations'",
       replaced(json, "\"farthestKm\": " + farthest, "\"farthestKm\": 700"),
       u8"最も遠い観測点の距離が、各観測点の距離と合いません。"},
      {"a dump whose slope is not its line's",
       replaced(json, "\"pSlope\": " + pSlope, "\"pSlope\": 0.5"),
       u8"P 波と S 波の線の終点と傾きが合いません。"},
      {"a dump with a gate neither 0 nor 1",
       replaced(json, "\"graphDone\": 1", "\"graphDone\": 0.5"),
       u8"シミュレーションやグラフが済んだかどうかの値が 0 でも 1 でもありません。"},
      {"a dump without a field", replaced(json, "  \"sSlope\"", "  \"slope\""),
       u8"保存した授業の記録が壊れています（sSlope がありません）。"},
      {"a dump with a field more",
       replaced(json, "  \"graphDone\"", "  \"k\": 1,\n  \"graphDone\""),
       u8"保存した授業の記録が壊れています（項目の数が違います）。"},
      {"a dump cut off", json.substr(0, json.size() / 2),
       u8"保存した授業の記録が壊れています（JSON として読めません）。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write("bad.txt", c.text);
    EXPECT_EQ(run("restore bad.txt\nwait 1500\ndump after.json\n"), kRestoreRefused);
    EXPECT_EQ(errors_.str(),
              "potoran-replay: line 1: cannot restore bad.txt: " + U8(c.reason) + "\n");
    // Refused in the program, it leaves the lesson there as it was.
    std::string reason;
    ASSERT_TRUE(restoreLesson(json, reason)) << reason;
    EXPECT_FALSE(restoreLesson(c.text, reason));
    EXPECT_EQ(reason, U8(c.reason));
    EXPECT_EQ(saveLesson(), json);
  }
}

TEST_F(Restore, AFileThatCannotBeReadStopsTheRunnerBeforeItStarts) {
  EXPECT_EQ(run("restore missing.json\nwait 1500\n"), kRestoreRefused);
  EXPECT_EQ(errors_.str().rfind("potoran-replay: line 1: cannot read missing.json: ", 0), 0u)
      << errors_.str();
  // Before the first wait, as `clock` (its malformed lines are among the parser's).
  Script script;
  std::string error;
  ASSERT_TRUE(parseScript("clock 08:00:00\nrestore a.json # saved\nwait 1\n", script, error));
  EXPECT_EQ(script.restoreFile, "a.json");
  EXPECT_EQ(script.restoreLine, 2);
}

TEST_F(Restore, TheRecordWrittenAgainFromItsOwnRestoreIsTheSame) {
  ASSERT_EQ(run(wholeLesson(kLessons[1])), 0) << errors_.str();
  RecordThinking thinking;
  ASSERT_TRUE(
      parseRecordThinking(U8(u8R"({"n": 5, "answers": [{"id": "vp", "answer": "5.4", "mark": "○"},
                {"id": "eew-大阪", "answer": "=12", "mark": "×"},
                {"id": "origin", "answer": "9時41分, 8秒", "mark": ""}],
               "reflection": "距離が大きいほど\n初期微動継続時間が長い"})"),
                          thinking));
  const RecordTime at{2026, 12, 21, 9, 50, 0};
  std::string first = pupilRecordCsv(U8(u8"3年2組 山田"), at, thinking);
  std::string saved = saveLesson();
  resetProgramState();
  std::string reason;
  ASSERT_TRUE(restoreLesson(first, reason)) << reason;
  EXPECT_EQ(pupilRecordCsv(U8(u8"3年2組 山田"), at, thinking), first);
  EXPECT_EQ(saveLesson(), saved);
  // Before any simulation too: nothing to go on with, and nothing refused.
  resetProgramState();
  std::string empty = pupilRecordCsv("", at);
  ASSERT_TRUE(restoreLesson(empty, reason)) << reason;
  EXPECT_EQ(pupilRecordCsv("", at), empty);
  EXPECT_EQ(quakeRecord.simulationDone, 0);
}

TEST(RestoreReals, TheSavedTextWritesEveryFloatAsTheStandardLibraryDoes) {
  std::mt19937 random(20261221);
  std::vector<float> values = {0.0f, -0.0f, 1.0f,      0.5714286f, 1.0f / 450, 210.0f,   1e-6f,
                               1e6f, 1e7f,  123456.7f, 3.4e38f,    1e-45f,     86399.0f, 144.45f};
  for (int i = 0; i < 200000; ++i) {
    uint32_t bits = random();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    if (std::isfinite(f)) values.push_back(f);
    values.push_back(static_cast<float>(random() % 100000) / 100);
  }
  for (float v : values) {
    char buffer[32];
    std::string expected(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
    ASSERT_EQ(jsonReal(v), expected) << expected;
    JsonValue parsed;
    float back = 0;
    ASSERT_TRUE(parseJson(expected, parsed) && jsonFloat(parsed, back)) << expected;
    ASSERT_EQ(back, v) << expected;
  }
}
