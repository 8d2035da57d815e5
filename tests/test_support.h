// Runs machine and program code on the headless back end inside a test.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless.h"

class Headless : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Replaces the back end with one running `script` (input at virtual times).
  void useScript(const std::string& script);
  std::unique_ptr<HeadlessBackend> backend_;
};

// A UTF-8 literal as a byte string (narrow literals here are Shift-JIS).
inline std::string U8(std::u8string_view s) {
  return std::string(s.begin(), s.end());
}

// The colour index of a pixel on the given page.
int pixelAt(int x, int y, int page = 0);
// Counts pixels of `colour` in the rectangle on the active page.
int countColour(int x1, int y1, int x2, int y2, int colour);
// The text plane row (1-25) as UTF-8.
std::string textRow(int row);
