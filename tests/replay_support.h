// Whole-program runs through the replay runner, in a fresh directory per test.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/replay.h"
#include "platform/png_writer.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

inline namespace replay_support {

const uint32_t kBlack = 0xFF000000, kBlue = 0xFF0000FF, kCyan = 0xFF00FFFF, kRed = 0xFFFF0000,
               kYellow = 0xFFFFFF00, kWhite = 0xFFFFFFFF, kGrey = 0xFF777777,
               kLightGrey = 0xFFAAAAAA, kGreen = 0xFF00FF00;

// The time from the start to the end of the title lettering, with a margin.
constexpr int kTitleMs = 1500;

class Replay : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::path(::testing::TempDir()) /
        ("replay_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override { fs::current_path(old_); }

  int run(const std::string& script) {
    errors_.str("");
    return runReplay(script, errors_);
  }
  std::vector<uint32_t> snap(const std::string& file) {
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    EXPECT_TRUE(readPng(file, w, h, pixels)) << file;
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 400);
    pixels.resize(640 * 400);
    return pixels;
  }
  std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> lines(const std::string& file) {
    std::vector<std::string> out;
    std::istringstream in(read(file));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }

  // A plain map strip (dark green, 544 x 60) and its palette in the current directory.
  void writePlainMap() {
    std::string data = {char(544 & 0xFF), char(544 >> 8), 60, 0};
    for (int r = 0; r < 60; ++r) {
      for (int plane = 0; plane < 4; ++plane)
        data += std::string(68, plane == 1 || plane == 3 ? '\xFF' : '\0');
    }
    std::string header = {char(0xFD), 0, 0, 0, 0, char(data.size() & 0xFF), char(data.size() >> 8)};
    std::ofstream("TIzu.SAT", std::ios::binary) << header << data;
    std::ofstream("TIzu.RGB", std::ios::binary) << std::string(48, '\0');
  }

  // The map files the program is delivered with, in the current directory.
  void copyDeliveredMap() {
    for (const char* f : {"TIzu.SAT", "TIzu.RGB"}) {
      fs::copy_file(fs::path(POTORAN_SOURCE_DIR) / "data" / f, f);
    }
  }

  fs::path dir_, old_;
  std::ostringstream errors_;
};

inline uint32_t at(const std::vector<uint32_t>& p, int x, int y) {
  return p[y * 640 + x];
}

inline int count(const std::vector<uint32_t>& p, int x1, int y1, int x2, int y2, uint32_t colour) {
  int n = 0;
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) n += at(p, x, y) == colour;
  }
  return n;
}

// Compares with a committed image; on a difference writes NAME.ACTUAL.png beside it and says
// how many pixels differ and where the first one is. With POTORAN_UPDATE_GOLDEN=1 in the
// environment the image is written as the new golden instead (a deliberate refresh, never
// automatic).
inline void expectGolden(const std::vector<uint32_t>& actual, const std::string& name) {
  fs::path golden = fs::path(POTORAN_SOURCE_DIR) / "tests" / "golden" / (name + ".png");
  fs::path out = golden;
  out.replace_extension(".ACTUAL.png");
  const char* update = std::getenv("POTORAN_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    ASSERT_TRUE(writeScreenPng(golden.string(), actual.data())) << golden;
    fs::remove(out);
    std::cout << "refreshed " << golden.string() << "\n";
    return;
  }
  int w = 0, h = 0;
  std::vector<uint32_t> expected;
  bool have = readPng(golden.string(), w, h, expected);
  if (have && expected == actual) {
    fs::remove(out);  // a leftover from an earlier failure would mislead
    return;
  }
  std::ostringstream where;
  if (have && expected.size() == actual.size()) {
    size_t differ = 0, first = actual.size();
    for (size_t i = 0; i < actual.size(); ++i) {
      if (expected[i] == actual[i]) continue;
      if (differ++ == 0) first = i;
    }
    where << ": " << differ << " pixels differ, the first at (" << first % 640 << ", "
          << first / 640 << ")";
  }
  writeScreenPng(out.string(), actual.data());
  ADD_FAILURE() << (have ? "differs from " : "missing ") << golden << where.str() << "; wrote "
                << out;
}

}  // namespace replay_support
