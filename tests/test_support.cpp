/*
 * Runs the program's state against a scripted backend and collects what the script captures. A
 * test's script is parsed and installed by useScript, whose callback stores pixels, pointer
 * positions and text rows as the commands come up.
 */
#include "tests/test_support.h"

#include "app/records.h"
#include "app/replay.h"
#include "platform/machine.h"
#include "platform/mouse.h"

void Headless::SetUp() {
  resetProgramState();
  useScript("wait 100000000\n");
}

void Headless::TearDown() {
  // The backend is installed as a raw pointer, so it is detached before the fixture's members are
  // destroyed.
  setBackend(nullptr);
}

void Headless::useScript(const std::string& text) {
  Script script;
  std::string error;
  ASSERT_TRUE(parseScript(text, script, error)) << error;
  snaps.clear();
  texts.clear();
  pointers.clear();
  backend_ = std::make_unique<HeadlessBackend>(std::move(script), [this](const ScriptCommand& c) {
    if (c.kind == ScriptCommand::kSnap) {
      const uint8_t* page = machine.pages[machine.displayPage];
      // Copied, since later drawing changes the page; pointers gets its entry at the same index.
      snaps.emplace_back(page, page + kScreenWidth * kScreenHeight);
      pointers.emplace_back(mouseDriver.x, mouseDriver.y);
    } else if (c.kind == ScriptCommand::kText) {
      std::vector<std::string> rows;
      for (int r = 1; r <= kTextRows; ++r) rows.push_back(textRow(r));
      texts.push_back(rows);
    }
  });
  setBackend(backend_.get());
}

int pixelAt(int x, int y, int page) {
  return machine.pages[page][y * kScreenWidth + x];
}

int countColour(int x1, int y1, int x2, int y2, int colour) {
  int n = 0;
  // Both corners are inclusive, and the active page is counted, whereas snaps take the displayed
  // one.
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) n += pixelAt(x, y, machine.activePage) == colour;
  }
  return n;
}

std::string textRow(int row) {
  return textPlaneRow(row);
}
