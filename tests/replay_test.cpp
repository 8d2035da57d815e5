// Whole-program runs through the replay runner: scripted input, then pixel, text-plane and
// record checks on what it wrote.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/mouse.h"
#include "platform/png_writer.h"
#include "tests/replay_support.h"
#include "tests/test_support.h"

TEST_F(Replay, TitleScreen) {
  EXPECT_EQ(run("wait " + std::to_string(kTitleMs) + "\nsnap title.png\ntext title.txt\n"), 0);
  auto p = snap("title.png");
  expectGolden(p, "title");
  // The bevel's white lines left of the lettering's scratch area stayed yellow, the bevel
  // between them is blue.
  for (int y = 352; y <= 367; ++y) {
    EXPECT_EQ(at(p, 0, y), kYellow) << y;
    EXPECT_EQ(at(p, 15, y), kYellow) << y;
    EXPECT_EQ(at(p, 7, y), kBlue) << y;
  }
  EXPECT_EQ(at(p, 0, 351), kWhite);
  EXPECT_EQ(at(p, 0, 368), kWhite);
  EXPECT_EQ(at(p, 300, 7), kBlue);  // top bevel
  EXPECT_EQ(at(p, 300, 395), kBlue);
  EXPECT_EQ(at(p, 320, 220), kCyan);  // face
  EXPECT_EQ(at(p, 100, 70), kRed);    // the title box's frame
  EXPECT_EQ(at(p, 539, 190), kRed);
  EXPECT_EQ(at(p, 543, 194), kBlack);  // its shadow
  EXPECT_EQ(at(p, 104, 191), kBlack);
  // The blue letters lie within x 110-500, y 79-175.
  int inside = count(p, 110, 79, 500, 175, kBlue);
  EXPECT_GT(inside, 2000);
  EXPECT_EQ(count(p, 101, 71, 538, 189, kBlue), inside);
  // Captions in black on the light-grey button faces.
  EXPECT_GT(count(p, 65, 342, 192, 357, kBlack), 100);
  EXPECT_EQ(at(p, 130, 332), kWhite);
  EXPECT_EQ(at(p, 130, 368), kGrey);
  EXPECT_EQ(at(p, 520, 350), kLightGrey);
  for (const std::string& l : lines("title.txt")) EXPECT_EQ(l, std::string(80, ' '));
  // The cursor waits on the second entry.
  EXPECT_EQ(mouseDriver.x, 340);
  EXPECT_EQ(mouseDriver.y, 350);
  EXPECT_TRUE(mouseCursorVisible());
}

TEST_F(Replay, TitleLetteringIsDrawnOverAboutASecond) {
  run("wait 300\nsnap early.png\nwait 300\nsnap middle.png\nwait 900\nsnap done.png\n");
  int early = count(snap("early.png"), 110, 79, 500, 175, kBlue);
  int middle = count(snap("middle.png"), 110, 79, 500, 175, kBlue);
  int done = count(snap("done.png"), 110, 79, 500, 175, kBlue);
  EXPECT_GT(early, 0);
  EXPECT_LT(early, middle);
  EXPECT_LT(middle, done);
}

TEST_F(Replay, MenuHitRectanglesIncludeTheirEdges) {
  // What the top bevel shows 400 ms after a press: the wipe's colour, the analysis notice's
  // green (no wipe comes before it), or the title's blue.
  const struct {
    int x, y;
    uint32_t seen;
  } cases[] = {{200, 370, kWhite}, {60, 330, kWhite},  {205, 350, kBlue},  {590, 350, kBlue},
               {210, 330, kBlack}, {350, 370, kBlack}, {360, 330, kGreen}, {500, 370, kGreen},
               {510, 330, kBlack}, {580, 370, kBlack}, {59, 350, kBlue},   {100, 371, kBlue},
               {100, 329, kBlue}};
  for (const auto& c : cases) {
    run("wait " + std::to_string(kTitleMs) + "\nmouse " + std::to_string(c.x) + " " +
        std::to_string(c.y) + "\ndown left\nwait 400\nsnap s.png\n");
    EXPECT_EQ(at(snap("s.png"), 300, 5), c.seen) << c.x << "," << c.y;
  }
}

TEST_F(Replay, GraphEntryWipesBlackBeforeItsNotice) {
  // Before any simulation the graph section shows its notice (green), after the black wipe.
  run("wait " + std::to_string(kTitleMs) +
      "\nclick 280 350\nwait 300\nsnap wipe.png\nwait 500\n"
      "snap notice.png\n");
  auto wipe = snap("wipe.png");
  EXPECT_EQ(at(wipe, 300, 5), kBlack);
  EXPECT_EQ(at(wipe, 300, 14), kBlue);  // the bands have not closed yet
  EXPECT_EQ(at(snap("notice.png"), 300, 5), kGreen);
}

TEST_F(Replay, AnalysisEntryHasNoWipeBeforeIt) {
  // Just after the pressed look: the analysis notice is up, the graph entry's wipe has begun.
  for (auto [x, colour] : {std::pair{430, kGreen}, std::pair{280, kBlue}}) {
    run("wait " + std::to_string(kTitleMs) + "\nclick " + std::to_string(x) +
        " 350\nwait 60\nsnap s.png\n");
    EXPECT_EQ(at(snap("s.png"), 300, 5), colour) << x;
  }
}

TEST_F(Replay, PressedLookThenSpringBack) {
  run("wait " + std::to_string(kTitleMs) + "\nclick 100 350\nwait 40\nsnap pressed.png\n");
  auto p = snap("pressed.png");
  EXPECT_EQ(at(p, 130, 332), kGrey);   // top bevel grey
  EXPECT_EQ(at(p, 130, 368), kWhite);  // bottom white
  EXPECT_EQ(at(p, 270, 332), kWhite);  // the other buttons stay raised
}

TEST_F(Replay, HoldingTheButtonWhileMovingOntoAnEntryStartsIt) {
  run("wait " + std::to_string(kTitleMs) +
      "\nmouse 20 20\ndown left\nwait 200\nmouse 100 350\n"
      "wait 400\nsnap s.png\n");
  EXPECT_EQ(at(snap("s.png"), 300, 5), kWhite);
}

TEST_F(Replay, RightButtonIsIgnored) {
  run("wait " + std::to_string(kTitleMs) + "\nrclick 100 350\nwait 400\nsnap s.png\n");
  EXPECT_EQ(at(snap("s.png"), 300, 5), kBlue);
}

TEST_F(Replay, AfterASectionTheTitleIsAnimatedAgainAndTheCursorIsBack) {
  // The graph entry, left again with a key (its notice waits for one before any simulation).
  run("wait " + std::to_string(kTitleMs) +
      "\nmouse 600 200\nclick 280 350\nwait 800\nkey a\n"
      "wait 800\nsnap again.png\nwait 2000\nsnap done.png\n");
  auto again = snap("again.png");
  auto done = snap("done.png");
  EXPECT_LT(count(again, 110, 79, 500, 175, kBlue), count(done, 110, 79, 500, 175, kBlue));
  expectGolden(done, "title");
  EXPECT_EQ(mouseDriver.x, 340);
  EXPECT_EQ(mouseDriver.y, 350);
  EXPECT_TRUE(mouseCursorVisible());
}

TEST_F(Replay, FarewellBlinksInBlueAndEndsWithStatusZero) {
  int status = run("wait " + std::to_string(kTitleMs) +
                   "\nclick 545 350\nwait 1000\n"
                   "snap bye.png\ntext bye.txt\nwait 5000\n");
  EXPECT_EQ(status, 0);
  auto p = snap("bye.png");
  EXPECT_GT(count(p, 0, 160, 639, 175, kBlue), 200);  // text row 11
  EXPECT_EQ(count(p, 0, 0, 639, 399, kBlack) + count(p, 0, 0, 639, 399, kBlue), 640 * 400);
  auto text = lines("bye.txt");
  ASSERT_EQ(text.size(), 25u);
  EXPECT_EQ(text[10], std::string(18, ' ') + U8(u8"        おつかれさまでした。　またね！") +
                          std::string(80 - 18 - 8 - 30, ' '));
}

TEST_F(Replay, FarewellEndsSoonerOnAKey) {
  // The program ends at the key: what is written after it is the final state.
  EXPECT_EQ(run("wait " + std::to_string(kTitleMs) +
                "\nclick 545 350\nwait 800\nkey a\n"
                "wait 1\nsnap a.png\nwait 3000\nsnap b.png\n"),
            0);
  EXPECT_EQ(read("a.png"), read("b.png"));
  EXPECT_GT(count(snap("a.png"), 0, 160, 639, 175, kBlue), 200);
}

TEST_F(Replay, MissingMouseStopsWithDeviceErrorAfterTheTitle) {
  ::testing::internal::CaptureStderr();
  int status = run("no-mouse\nwait 5000\nsnap s.png\ntext t.txt\n");
  std::string stderrText = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 68);
  auto text = lines("t.txt");
  ASSERT_EQ(text.size(), 25u);
  EXPECT_EQ(text[24].substr(0, 50), U8(u8"デバイスが準備されていません(ERR=68)"));
  EXPECT_EQ(stderrText, U8(u8"デバイスが準備されていません(ERR=68)\n"));
  auto p = snap("s.png");
  EXPECT_GT(count(p, 110, 79, 500, 175, kBlue), 2000);  // the title was drawn completely
}

TEST_F(Replay, SameScriptSameBytes) {
  const std::string script =
      "clock 09:30:00\nwait 700\nsnap a.png\nclick 100 350\nwait 2000\n"
      "snap b.png\ntext c.txt\ndump d.json\nsound e.txt\nrecord f.csv\n";
  const char* files[] = {"a.png", "b.png", "c.txt", "d.json", "e.txt", "f.csv"};
  run(script);
  std::vector<std::string> first;
  for (auto f : files) first.push_back(read(f));
  run(script);
  int i = 0;
  for (auto f : files) EXPECT_EQ(read(f), first[i++]) << f;
}

TEST_F(Replay, DumpHoldsTheSharedRecordsAtStart) {
  run("wait 10\ndump d.json\n");
  EXPECT_EQ(read("d.json"),
            "{\n  \"simulationDone\": 0,\n  \"farthestKm\": 0,\n  \"quakeTimes\": [\"\", \"\", "
            "\"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\"],\n  \"quakeKm\": [0, 0, 0, 0, "
            "0, 0],\n  \"originSeconds\": 0,\n  \"axisStartSeconds\": 0,\n  \"arrivalSeconds\": "
            "[0, 0, 0, 0, 0, 0, 0, 0, 0, 0],\n  \"expectedX\": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0],\n "
            " \"expectedY\": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0],\n  \"pEndX\": 0,\n  \"pEndY\": 0,\n "
            " \"sEndX\": 0,\n  \"sEndY\": 0,\n  \"pSlope\": 0,\n  \"sSlope\": 0,\n  "
            "\"graphDone\": 0\n}\n");
}

TEST_F(Replay, MalformedScriptStopsBeforeAnythingRuns) {
  EXPECT_EQ(run("snap a.png\nwait 10\nclick 1\n"), 2);
  EXPECT_NE(errors_.str().find("line 3"), std::string::npos);
  EXPECT_FALSE(fs::exists("a.png"));
}

TEST_F(Replay, AnOutputThatCannotBeWrittenFailsTheRunWithItsLine) {
  std::ofstream("plain") << "a file, not a folder\n";
  const char* places[] = {"missing/out", "plain/out", ".", "/dev/full"};
  for (const char* verb : {"snap", "text", "dump", "sound", "record"}) {
    for (const char* place : places) {
      // No tone has sounded yet: an empty log fits even on a full device.
      if (verb == std::string("sound") && place == std::string("/dev/full")) continue;
      std::string what = std::string(verb) + " " + place;
      EXPECT_EQ(run("wait 10\n" + what + "\nwait 10\ntext after.txt\n"), kOutputFailed) << what;
      EXPECT_EQ(errors_.str(), "potoran-replay: line 2: cannot write " + std::string(place) + "\n")
          << what;
      // The outputs that could be written still are.
      EXPECT_EQ(lines("after.txt").size(), 25u) << what;
      fs::remove("after.txt");
    }
  }
}

TEST_F(Replay, FailedOutputsAreReportedEachTimeEvenAfterTheProgramEnds) {
  // The farewell ends the program; the outputs after it are written with the final state.
  EXPECT_EQ(run("wait " + std::to_string(kTitleMs) +
                "\nclick 545 350\nwait 800\nkey a\nwait 1\ndump /dev/full\nwait 10000\n"
                "text t.txt\nsound missing/s.txt\n"),
            kOutputFailed);
  EXPECT_EQ(errors_.str(),
            "potoran-replay: line 6: cannot write /dev/full\n"
            "potoran-replay: line 9: cannot write missing/s.txt\n");
  EXPECT_EQ(lines("t.txt").size(), 25u);
}

TEST_F(Replay, OnlyARegularFileOfBoundedSizeIsReadAsAScript) {
  fs::create_directory("folder");
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  std::string script = "wait 10\ntext t.txt\n";
  std::ofstream("limit") << script << std::string(kScriptSizeLimit - script.size(), '#');
  std::ofstream("over") << script << std::string(kScriptSizeLimit + 1 - script.size(), '#');
  const struct {
    const char* path;
    int status;
    std::string error;
  } cases[] = {
      {"limit", 0, ""},
      {"over", 2, "potoran-replay: over is longer than 1048576 bytes\n"},
      {"folder", 2, "potoran-replay: cannot read folder: not a regular file\n"},
      {"/dev/zero", 2, "potoran-replay: cannot read /dev/zero: not a regular file\n"},
      {"fifo", 2, "potoran-replay: cannot read fifo: not a regular file\n"},
      {"missing", 2, "potoran-replay: cannot read missing: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    fs::remove("t.txt");
    // The time limit turns a runner that waits on the pipe into a failure, not a hang.
    int status = std::system(
        ("timeout 60 " + std::string(POTORAN_REPLAY) + " " + c.path + " 2>errors.txt").c_str());
    ASSERT_TRUE(WIFEXITED(status)) << c.path;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.path;
    EXPECT_EQ(read("errors.txt"), c.error) << c.path;
    EXPECT_EQ(fs::exists("t.txt"), c.status == 0) << c.path;
  }
}
