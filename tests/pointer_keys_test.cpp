// The pointer keys: the arrows move the pointer, Space clicks. Their rules on the title screen,
// through the runner's script and the machine's key entry as the window and the page feed it;
// and a whole lesson done with them alone against the same lesson by mouse.
#include "platform/pointer_keys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <sstream>

#include "app/main_program.h"
#include "app/records.h"
#include "graph/graph_records.h"
#include "platform/backends/headless.h"
#include "platform/keys.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "simulation/quake_record.h"
#include "tests/lesson_script.h"
#include "tests/replay_support.h"

namespace {

// What the program has to go on at one moment of a run.
struct Seen {
  int x, y;
  bool left, right;
  std::deque<std::string> keys;
  int bevel;  // the top bevel's colour index: 1 the title's blue, 2 a notice's green
};

// Runs the program under `script`; each `dump` keeps what was seen at its moment.
std::vector<Seen> watch(const std::string& script) {
  Script parsed;
  std::string error;
  EXPECT_TRUE(parseScript(script, parsed, error)) << error;
  resetProgramState();
  std::vector<Seen> seen;
  HeadlessBackend headless(std::move(parsed), [&](const ScriptCommand& c) {
    if (c.kind != ScriptCommand::kDump) return;
    seen.push_back(Seen{mouseDriver.x, mouseDriver.y, mouseDriver.left, mouseDriver.right,
                        machine.keys, machine.pages[machine.displayPage][5 * kScreenWidth + 300]});
  });
  setBackend(&headless);
  try {
    runMainProgram();
  } catch (const ProgramEnd&) {
  }
  setBackend(nullptr);
  return seen;
}

std::string repeat(const std::string& line, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += line + "\n";
  return out;
}

// After the title the pointer waits on " グラフにしよう" at (340, 350); above it at (340, 310) it
// is on no button.
const std::string kTitle = "wait 1500\n";
const std::string kOn = "pointer-keys on\n";
const std::string kOffButtons = repeat("key shift-up", 5);

using Keys = std::deque<std::string>;

}  // namespace

TEST(PointerKeys, MoveClickAndLeaveTheProgramsKeysAlone) {
  const struct {
    const char* what;
    std::string script;
    std::vector<Seen> expected;  // at each dump
  } cases[] = {
      {"an arrow moves 1 pixel",
       kTitle + kOn + "key left\nkey up\ndump m\nkey right\nkey right\nkey down\ndump m\n",
       {{339, 349, false, false, {}, 1}, {341, 350, false, false, {}, 1}}},
      {"with Shift 8 pixels",
       kTitle + kOn + "key shift-left\nkey shift-up\ndump m\nkey shift-right\nkey shift-down\n" +
           "key shift-right\ndump m\n",
       {{332, 342, false, false, {}, 1}, {348, 350, false, false, {}, 1}}},
      {"the edges of the screen hold the pointer",
       kTitle + kOn + repeat("key shift-right", 45) + repeat("key shift-down", 7) + "dump m\n" +
           "key right\nkey down\ndump m\n" + repeat("key shift-left", 90) +
           repeat("key shift-up", 50) + "key left\nkey up\ndump m\n",
       {{639, 399, false, false, {}, 1},
        {639, 399, false, false, {}, 1},
        {0, 0, false, false, {}, 1}}},
      {"Space holds the left button from its press to its release",
       kTitle + kOn + kOffButtons +
           "press space\ndump m\nwait 700\ndump m\nrelease space\ndump m\n",
       {{340, 310, true, false, {}, 1},
        {340, 310, true, false, {}, 1},
        {340, 310, false, false, {}, 1}}},
      {"Shift+Space the right one, whether Shift is let go first or not",
       kTitle + kOn + kOffButtons + "press shift-space\nwait 300\ndump m\nrelease space\ndump m\n",
       {{340, 310, false, true, {}, 1}, {340, 310, false, false, {}, 1}}},
      {"the pointer moves while Space holds the button",
       kTitle + kOn + kOffButtons +
           "press space\nkey shift-left\nwait 50\ndump m\nrelease space\n" + "dump m\n",
       {{332, 310, true, false, {}, 1}, {332, 310, false, false, {}, 1}}},
      {"Esc, F10, Enter and the letters go into the buffer as ever",
       kTitle + kOn + kOffButtons +
           "key esc\nkey f10\nkey enter\nkey a\nkey space\nkey up\ndump m\n",
       {{340, 309, false, false, {kKeyEsc, kKeyF10, kKeyEnter, "a"}, 1}}},
      {"key space is a click: on the menu it opens the graph, whose notice waits for a key",
       kTitle + kOn + "key space\nwait 1500\ndump m\n",
       {{340, 350, false, false, {}, 2}}},
      {"Space answers the notice and clicks nothing (the title puts the pointer on the entry "
       "again)",
       kTitle + kOn + "key space\nwait 1500\nkey space\nwait 3000\ndump m\n",
       {{340, 350, false, false, {}, 1}}},
      {"an arrow answers it too and moves nothing",
       kTitle + kOn + "key space\nwait 1500\nkey shift-left\nwait 3000\ndump m\n",
       {{340, 350, false, false, {}, 1}}},
      {"Enter answers it as ever",
       kTitle + kOn + "key space\nwait 1500\nkey enter\nwait 3000\ndump m\n",
       {{340, 350, false, false, {}, 1}}},
      {"off by default: the arrows and Space go into the buffer, and nothing moves or clicks",
       kTitle + "key up\nkey shift-left\nkey space\nkey shift-space\nwait 1500\ndump m\n",
       {{340, 350, false, false, {kKeyUp, kKeyLeft, " ", " "}, 1}}},
      {"off again: the arrows are keys again",
       kTitle + kOn + "key left\npointer-keys off\nkey left\ndump m\n",
       {{339, 350, false, false, {kKeyLeft}, 1}}},
      {"turning them off while Space holds the button lets it go",
       kTitle + kOn + kOffButtons + "press space\nwait 100\npointer-keys off\ndump m\n",
       {{340, 310, false, false, {}, 1}}},
  };
  for (const auto& c : cases) {
    std::vector<Seen> seen = watch(c.script);
    ASSERT_EQ(seen.size(), c.expected.size()) << c.what;
    for (size_t i = 0; i < seen.size(); ++i) {
      const Seen &s = seen[i], &e = c.expected[i];
      SCOPED_TRACE(std::string(c.what) + ", dump " + std::to_string(i + 1));
      EXPECT_EQ(s.x, e.x);
      EXPECT_EQ(s.y, e.y);
      EXPECT_EQ(s.left, e.left);
      EXPECT_EQ(s.right, e.right);
      EXPECT_EQ(s.keys, e.keys);
      EXPECT_EQ(s.bevel, e.bevel);
    }
  }
}

TEST(PointerKeys, TheDriversRangeHoldsThemAsItHoldsTheMouse) {
  // The line tool keeps the pointer in its range: keys moving it there stop at its edges.
  resetProgramState();
  Script parsed;
  std::string error;
  ASSERT_TRUE(parseScript("wait 1000\n", parsed, error));
  HeadlessBackend headless(std::move(parsed), [](const ScriptCommand&) {});
  setBackend(&headless);
  setPointerKeys(true);
  mouseReset();
  mouseLimit(4, 130, 28, 260);
  mouseMove(15, 200);
  for (int i = 0; i < 20; ++i) keyPressed(kKeyRight, true);
  EXPECT_EQ(mouseDriver.x, 260);
  for (int i = 0; i < 3; ++i) keyPressed(kKeyUp, true, true);  // a held key repeats
  EXPECT_EQ(mouseDriver.y, 4);
  // A held Space repeats its press: one click, up at the release.
  keyPressed(" ");
  keyPressed(" ", false, true);
  keyReleased(" ");
  EXPECT_FALSE(mouseDriver.left);
  int16_t y, x, left, right;
  mouseRead(y, x, left, right);
  EXPECT_EQ(left, -1);  // the press was seen, though it is over
  mouseRead(y, x, left, right);
  EXPECT_EQ(left, 0);
  EXPECT_TRUE(machine.keys.empty());
  setBackend(nullptr);
}

namespace {

const std::string kStart = "clock 09:41:07\nwait 1500\n";

class PointerKeysLesson : public Replay {
 protected:
  void SetUp() override {
    Replay::SetUp();
    copyDeliveredMap();
    run(kStart + lesson::kSimulation);
    ASSERT_EQ(quakeRecord.simulationDone, 1);
    places_ = lesson::places(quakeRecord);
  }
  lesson::Places places_;
};

bool pointerLine(const std::string& line, std::string& verb, int& x, int& y) {
  std::istringstream in(line);
  return (in >> verb >> x >> y) && (verb == "mouse" || verb == "click" || verb == "rclick");
}

std::vector<std::string> scriptLines(const std::string& script) {
  std::vector<std::string> out;
  std::istringstream in(script);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Where the driver had the pointer just before each of the script's mouse lines, in a run of it.
std::vector<std::pair<int, int>> pointerBeforeEachMove(const std::string& script) {
  std::string marked;
  for (const std::string& l : scriptLines(script)) {
    std::string verb;
    int x, y;
    if (pointerLine(l, verb, x, y)) marked += "dump @\n";
    marked += l + "\n";
  }
  Script parsed;
  std::string error;
  EXPECT_TRUE(parseScript(marked, parsed, error)) << error;
  resetProgramState();
  std::vector<std::pair<int, int>> at;
  HeadlessBackend headless(std::move(parsed), [&](const ScriptCommand& c) {
    if (c.kind == ScriptCommand::kDump && c.argument == "@") {
      at.emplace_back(mouseDriver.x, mouseDriver.y);
    }
  });
  setBackend(&headless);
  try {
    runMainProgram();
  } catch (const ProgramEnd&) {
  }
  setBackend(nullptr);
  return at;
}

// The arrows that take the pointer from `from` to `to`: 8 pixels at a time, then single ones.
std::string walk(int from, int to, const char* less, const char* more) {
  int d = to - from;
  const char* dir = d < 0 ? less : more;
  d = std::abs(d);
  return repeat(std::string("key shift-") + dir, d / 8) + repeat(std::string("key ") + dir, d % 8);
}

// The same script with every move and click made by the pointer keys, at the same moments.
std::string byPointerKeys(const std::string& script) {
  std::vector<std::pair<int, int>> before = pointerBeforeEachMove(script);
  std::string out = "pointer-keys on\n";
  size_t n = 0;
  for (const std::string& l : scriptLines(script)) {
    std::string verb;
    int x, y;
    if (!pointerLine(l, verb, x, y)) {
      out += l + "\n";
      continue;
    }
    EXPECT_LT(n, before.size());
    if (n >= before.size()) break;
    auto [px, py] = before[n++];
    out += walk(px, x, "left", "right") + walk(py, y, "up", "down");
    if (verb == "click") out += "key space\n";
    if (verb == "rclick") out += "key shift-space\n";
  }
  return out;
}

std::map<std::string, std::string> filesIn(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name.rfind("TIzu.", 0) == 0) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    out[name] = s.str();
  }
  return out;
}

}  // namespace

TEST_F(PointerKeysLesson, AWholeLessonByKeysGivesTheRecordsAndScreensOfTheMouse) {
  // Title, simulation, all points, both lines, both axes read with a P-S time marked; the
  // screens snapped on the way, the records at the end.
  std::string graph = lesson::graph(places_);
  graph.replace(graph.find("dump graph.json\n"), 16, "dump graph.json\nsnap lines.png\n");
  std::string mouse = kStart + lesson::kSimulation + graph + lesson::kAnalysis +
                      "snap menu.png\ndump end.json\nrecord end.csv\nsound tones.txt\n";
  std::string keys = byPointerKeys(mouse);
  for (const std::string& l : scriptLines(keys)) {
    for (const char* verb : {"mouse ", "click ", "rclick ", "down ", "up "}) {
      ASSERT_NE(l.rfind(verb, 0), 0u) << "a mouse line in the keys' script: " << l;
    }
  }
  std::map<std::string, std::string> files[2];
  const std::string* scripts[2] = {&mouse, &keys};
  for (int i = 0; i < 2; ++i) {
    fs::path dir = dir_ / (i == 0 ? "mouse" : "keys");
    fs::create_directories(dir);
    fs::current_path(dir);
    copyDeliveredMap();
    std::ofstream("lesson.txt") << *scripts[i];
    EXPECT_EQ(run(*scripts[i]), 0) << errors_.str();
    fs::current_path(dir_);
    files[i] = filesIn(dir);
    files[i].erase("lesson.txt");
  }
  // The keys' run did the lesson: both lines drawn, a P-S time read.
  EXPECT_EQ(graphDone, 1);
  EXPECT_GT(travelTimeLines.pSlope, travelTimeLines.sSlope);
  auto distance = lines("keys/distance.txt");
  ASSERT_GT(distance.size(), 22u);
  EXPECT_NE(cells(distance[22], 43, 30).find(U8(u8"初期微動継続時間")), std::string::npos);
  EXPECT_GT(std::count(keys.begin(), keys.end(), '\n'), 200);

  ASSERT_EQ(files[0].size(), 13u);
  for (const auto& [name, content] : files[0]) {
    ASSERT_TRUE(files[1].count(name)) << name;
    EXPECT_TRUE(files[1][name] == content) << name << " differs between the mouse and the keys";
  }
  EXPECT_EQ(files[0].size(), files[1].size());
}
