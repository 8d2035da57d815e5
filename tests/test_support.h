// Runs machine and program code on the headless back end inside a test.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backends/headless.h"

class Headless : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Replaces the back end with one running `script` (input at virtual times). Its `snap`
  // commands keep a copy of the displayed page in `snaps`, its `text` commands the text plane's
  // rows in `texts`.
  void useScript(const std::string& script);
  std::unique_ptr<HeadlessBackend> backend_;
  std::vector<std::vector<uint8_t>> snaps;
  std::vector<std::pair<int, int>> pointers;  // the driver's pointer at each snap
  std::vector<std::vector<std::string>> texts;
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

// The text of `n` cells from column `column` (1-based) of a line of the text dump, in which a
// double-byte character stands once for its two cells.
inline std::string cells(const std::string& line, int column, int n) {
  std::string out;
  int cell = 1;
  for (size_t i = 0; i < line.size() && cell < column + n;) {
    auto b = static_cast<unsigned char>(line[i]);
    size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    int width = b < 0x80 ? 1 : 2;
    if (cell >= column) out += line.substr(i, len);
    cell += width;
    i += len;
  }
  return out;
}

// Cells taken by a UTF-8 text on the text plane (two for each non-ASCII character).
inline int cellWidth(const std::string& text) {
  int n = 0;
  for (unsigned char b : text) n += b < 0x80 ? 1 : (b & 0xC0) == 0xC0 ? 2 : 0;
  return n;
}

// The clock text hh:mm:ss `seconds` after `clock`, from 00:00:00 again past midnight.
inline std::string clockAfter(const std::string& clock, int seconds) {
  int t = std::stoi(clock.substr(0, 2)) * 3600 + std::stoi(clock.substr(3, 2)) * 60 +
          std::stoi(clock.substr(6, 2)) + seconds;
  t = (t % 86400 + 86400) % 86400;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t / 3600, t / 60 % 60, t % 60);
  return text;
}
