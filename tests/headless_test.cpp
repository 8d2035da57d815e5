/*
 * Feeds short scripts to parseScript and checks what comes back: an exact error text when it
 * returns false, the filled-in Script when it returns true. No back end runs a script here, so the
 * times checked are those the parser works out itself. It keeps a running virtual clock which
 * waits, clicks and some keys move on, and stamps each command with its reading in microseconds,
 * while waits are written in milliseconds. Settings such as the clock, the mouse and the colours
 * land in fields of Script instead of in its command list.
 */
#include "platform/backends/headless.h"

#include <gtest/gtest.h>

#include "platform/keys.h"

TEST(Script, MalformedLinesNameTheirLine) {
  const struct {
    // A std::string because one case has a NUL inside its file name. Its explicit length of 13
    // keeps the bytes after the NUL; as a plain C string the text would end at "snap a" and no
    // longer test this.
    std::string text;
    const char* error;
  } cases[] = {
      {"wait 10\nbogus\n", "line 2: unknown command bogus"},
      {"mouse 640 10\n", "line 1: mouse needs X 0-639 and Y 0-399"},
      {"click 10\n", "line 1: click needs X 0-639 and Y 0-399"},
      {"\n# comment\nkey ctrl\n",
       "line 3: key needs esc, f10, enter, [shift-]space, [shift-]up, down, left or right, or one "
       "printable character"},
      // Shift goes only with the pointer keys' names.
      {"key shift-esc\n",
       "line 1: key needs esc, f10, enter, [shift-]space, [shift-]up, down, left or right, or one "
       "printable character"},
      {"key shift-a\n",
       "line 1: key needs esc, f10, enter, [shift-]space, [shift-]up, down, left or right, or one "
       "printable character"},
      {"press\n",
       "line 1: press needs esc, f10, enter, [shift-]space, [shift-]up, down, left or right, or "
       "one printable character"},
      {"release up down\n",
       "line 1: release needs esc, f10, enter, [shift-]space, [shift-]up, down, left or right, or "
       "one printable character"},
      {"pointer-keys\n", "line 1: pointer-keys needs on or off"},
      {"pointer-keys yes\n", "line 1: pointer-keys needs on or off"},
      {"wait -5\n", "line 1: wait needs milliseconds"},
      {"wait 5\nclock 10:00:00\n", "line 2: clock must come before the first wait"},
      {"wait 5\nno-mouse\n", "line 2: no-mouse must come before the first wait"},
      {"wait 0\ncolours cud\n", "line 2: colours must come before the first wait"},
      {"colours\n", "line 1: colours needs cud or standard"},
      {"colours CUD\n", "line 1: colours needs cud or standard"},
      {"colours cud standard\n", "line 1: colours needs cud or standard"},
      {"clock 25:00:00\n", "line 1: clock needs HH:MM:SS"},
      // Signed fields would show as "00:-59:-57" on screen and in the records.
      {"clock -1:00:00\n", "line 1: clock needs HH:MM:SS"},
      {"clock 00:-5:00\n", "line 1: clock needs HH:MM:SS"},
      {"\nclock 00:00:-1\n", "line 2: clock needs HH:MM:SS"},
      {"clock -0:00:00\n", "line 1: clock needs HH:MM:SS"},
      {"clock +1:00:00\n", "line 1: clock needs HH:MM:SS"},
      {"clock 00:60:00\n", "line 1: clock needs HH:MM:SS"},
      {"clock 0a:00:00\n", "line 1: clock needs HH:MM:SS"},
      {"clock 1:00:00\n", "line 1: clock needs HH:MM:SS"},
      {"mouse -0 10\n", "line 1: mouse needs X 0-639 and Y 0-399"},
      {"wait +5\n", "line 1: wait needs milliseconds"},
      {"wait 2147483648\n", "line 1: wait needs milliseconds"},
      {std::string("snap a\0b.png\n", 13), "line 1: snap needs one file name"},
      {"down middle\n", "line 1: down needs left or right"},
      {"snap\n", "line 1: snap needs one file name"},
      {"questions\n", "line 1: questions needs one file name and N 0-30"},
      {"questions q.json 31\n", "line 1: questions needs one file name and N 0-30"},
      {"questions q.json -1\n", "line 1: questions needs one file name and N 0-30"},
      {"questions q.json +5\n", "line 1: questions needs one file name and N 0-30"},
      {"questions q.json 5 6\n", "line 1: questions needs one file name and N 0-30"},
      {"questions q.json five\n", "line 1: questions needs one file name and N 0-30"},
      {"snap a.png b.json\n", "line 1: snap needs one file name"},
      {"record\n", "line 1: record needs a file name and perhaps an answers file"},
      {"record a.csv b.json c\n", "line 1: record needs a file name and perhaps an answers file"},
      {"restore\n", "line 1: restore needs one file name"},
      {"restore a.json b.json\n", "line 1: restore needs one file name"},
      {"clock 08:00:00\nrestore a.json\nrestore b.json\n", "line 3: restore comes once"},
      {"wait 1\nrestore a.json\n", "line 2: restore must come before the first wait"},
  };
  for (const auto& c : cases) {
    Script script;
    std::string error;
    EXPECT_FALSE(parseScript(c.text, script, error)) << c.text;
    // The whole message is compared, so rewording one in the parser means changing this table too.
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(Script, CommandsAreStampedWithVirtualTime) {
  Script script;
  std::string error;
  // ASSERT rather than EXPECT, since the checks below index into commands that a failed parse may
  // not have produced. The trailing "# late" must be dropped for the clock line to parse.
  ASSERT_TRUE(
      parseScript("clock 23:59:50 # late\nno-mouse\nclick 5 6\nwait 20\n"
                  "rclick 7 8\nkey f10\nkey a\nsnap x.png\n",
                  script, error))
      << error;
  EXPECT_EQ(script.clockAtZero, 23 * 3600 + 59 * 60 + 50);
  EXPECT_TRUE(script.noMouse);
  const auto& c = script.commands;
  // Each click gives three commands (move, down, up), so two clicks, two keys and one snap make 3
  // + 3 + 2 + 1 = 9. The clock, no-mouse and wait lines add none.
  ASSERT_EQ(c.size(), 9u);
  EXPECT_EQ(c[0].kind, ScriptCommand::kMouse);
  EXPECT_EQ(c[1].kind, ScriptCommand::kDown);
  EXPECT_EQ(c[1].at, 0);
  EXPECT_EQ(c[2].kind, ScriptCommand::kUp);
  // A click holds its button for 100 ms and moves the clock on by as much, so the following "wait
  // 20" counts from 100000 and the next click goes down at 120000.
  EXPECT_EQ(c[2].at, 100000);
  EXPECT_EQ(c[4].kind, ScriptCommand::kDown);
  EXPECT_EQ(c[4].x, 1);  // the right button
  EXPECT_EQ(c[4].at, 120000);
  // A named key is stored as its key code, a printable character as itself.
  EXPECT_EQ(c[6].argument, kKeyF10);
  EXPECT_EQ(c[7].argument, "a");
  // The right click ends at 120000 + 100000. The two keys after it take no time, so the snap
  // carries the same stamp.
  EXPECT_EQ(c[8].at, 220000);
  EXPECT_EQ(script.end, 220000);
}

// It is the wait command that closes the settings, not the passing of time: a click takes 100 ms,
// yet a colours line after it is still accepted, whereas the table of malformed lines has one
// refused after "wait 0".
TEST(Script, ColoursAreChosenBeforeTheFirstWaitTheLastLineWinning) {
  const struct {
    const char* text;
    ColourScheme colours;
  } cases[] = {
      {"wait 10\n", ColourScheme::kStandard},
      {"colours cud\nwait 10\n", ColourScheme::kCud},
      {"colours cud # for a pupil\nclick 1 1\ncolours standard\nwait 10\n",
       ColourScheme::kStandard},
      {"colours standard\ncolours cud\n", ColourScheme::kCud},
  };
  for (const auto& c : cases) {
    Script script;
    std::string error;
    ASSERT_TRUE(parseScript(c.text, script, error)) << c.text << error;
    EXPECT_EQ(script.colours, c.colours) << c.text;
  }
}

TEST(Script, QuestionsTakeTheWarningsDelayFiveByDefault) {
  Script script;
  std::string error;
  // "030" has to be read as decimal 30; read as octal it would give 24.
  ASSERT_TRUE(parseScript("questions a.json\nwait 7\nquestions b.json 0\nquestions c.json 030\n",
                          script, error))
      << error;
  const auto& c = script.commands;
  ASSERT_EQ(c.size(), 3u);
  const int seconds[] = {5, 0, 30};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(c[i].kind, ScriptCommand::kQuestions) << i;
    EXPECT_TRUE(c[i].isOutput()) << i;
    // For this kind of command x carries the delay in seconds, 5 when the line gives none.
    EXPECT_EQ(c[i].x, seconds[i]) << i;
  }
  EXPECT_EQ(c[0].argument, "a.json");
  EXPECT_EQ(c[1].at, 7000);
}

// The limit itself is allowed. A click's 100 ms count: 604799900 + 100 lands exactly on the week
// and passes, 604799901 + 100 is one over and fails.
TEST(Script, VirtualTimeIsBoundedToAWeek) {
  // 604800000 ms is a week. Without a bound, enough long waits overflow the 64-bit clock.
  const struct {
    std::string text;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {"wait 604800000\n", nullptr},
      {"wait 604799900\nclick 1 1\n", nullptr},
      {"wait 604800000\nkey a\nsnap a.png\n", nullptr},
      {"wait 604800001\n", "line 1: the script runs past 7 days of virtual time"},
      {"wait 302400000\nwait 302400000\n# end\nwait 1\n",
       "line 4: the script runs past 7 days of virtual time"},
      {"wait 604799901\nclick 1 1\n", "line 2: the script runs past 7 days of virtual time"},
      {"wait 604800000\nrclick 1 1\n", "line 2: the script runs past 7 days of virtual time"},
      {"wait 2147483647\n", "line 1: the script runs past 7 days of virtual time"},
  };
  for (const auto& c : cases) {
    Script script;
    std::string error;
    const std::string& what = c.text;
    if (!c.error) {
      EXPECT_TRUE(parseScript(c.text, script, error)) << what << error;
      EXPECT_LE(script.end, kScriptTimeLimit) << what;
      // Commands that take no time may still stand at the very limit, as the key and the snap
      // after a full week's wait do.
      for (const auto& command : script.commands) EXPECT_LE(command.at, kScriptTimeLimit) << what;
    } else {
      EXPECT_FALSE(parseScript(c.text, script, error)) << what;
      EXPECT_EQ(error, c.error) << what;
    }
  }
}

TEST(Script, PointerKeysMakeTheArrowsAndSpacePressAndRelease) {
  // Outside the mode a key is one press into the buffer, as ever; in it an arrow is a press and
  // its release, Space a click's length of button (100 ms). press and release split them.
  Script script;
  std::string error;
  ASSERT_TRUE(
      parseScript("key space\nkey up\npointer-keys on\nkey shift-left\nkey space\n"
                  "key shift-space\nkey esc\npress space\nwait 5\nrelease space\n"
                  "pointer-keys off\nkey space\n",
                  script, error))
      << error;
  const struct {
    ScriptCommand::Kind kind;
    int64_t at;
    // What x means depends on the kind: 1 for shift held on kKey, 1 for on and 0 for off on
    // kPointerKeys. A kKeyUp has 0 even when its press was shifted.
    int x;
    std::string code;
  } expected[] = {
      {ScriptCommand::kKey, 0, 0, " "},
      {ScriptCommand::kKey, 0, 0, kKeyUp},
      {ScriptCommand::kPointerKeys, 0, 1, ""},
      {ScriptCommand::kKey, 0, 1, kKeyLeft},
      {ScriptCommand::kKeyUp, 0, 0, kKeyLeft},
      {ScriptCommand::kKey, 0, 0, " "},
      {ScriptCommand::kKeyUp, 100000, 0, " "},
      {ScriptCommand::kKey, 100000, 1, " "},
      {ScriptCommand::kKeyUp, 200000, 0, " "},
      {ScriptCommand::kKey, 200000, 0, kKeyEsc},
      {ScriptCommand::kKey, 200000, 0, " "},
      {ScriptCommand::kKeyUp, 205000, 0, " "},
      {ScriptCommand::kPointerKeys, 205000, 0, ""},
      {ScriptCommand::kKey, 205000, 0, " "},
  };
  // Must hold before the loop, which indexes both lists by the same i.
  ASSERT_EQ(script.commands.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const ScriptCommand& c = script.commands[i];
    EXPECT_EQ(c.kind, expected[i].kind) << i;
    EXPECT_EQ(c.at, expected[i].at) << i;
    EXPECT_EQ(c.x, expected[i].x) << i;
    EXPECT_EQ(c.argument, expected[i].code) << i;
  }
  // Two Space clicks in the mode give 200 ms and "wait 5" the rest. The arrow, Esc and the last
  // Space, pressed after the mode is off, add nothing.
  EXPECT_EQ(script.end, 205000);
  // Space's click counts towards the week as a click does.
  EXPECT_FALSE(parseScript("pointer-keys on\nwait 604799901\nkey space\n", script, error));
  // 604799901 + 100 is one millisecond past the week, so the key line is blamed, not the wait
  // before it.
  EXPECT_EQ(error, "line 3: the script runs past 7 days of virtual time");
}
