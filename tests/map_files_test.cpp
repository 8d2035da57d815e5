// The map loader never reads or writes outside its buffer: every damaged file ends in a clear
// stop, never a crash.
#include "simulation/map_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/backend.h"
#include "platform/data_folder.h"
#include "platform/machine.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// A block-saved image file: header with length N, then the stored image w x h (planar rows),
// with every pixel of colour `colour`, cut or padded to `dataBytes` when given.
Bytes satFile(int w, int h, int colour, long dataBytes = -1, long headerLength = -1) {
  size_t plane = (w + 7) / 8;
  Bytes data = {uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8)};
  for (int r = 0; r < h; ++r) {
    for (int p = 0; p < 4; ++p) {
      for (size_t b = 0; b < plane; ++b) data.push_back(colour >> p & 1 ? 0xFF : 0);
    }
  }
  if (dataBytes >= 0) data.resize(dataBytes);
  size_t n = headerLength >= 0 ? headerLength : data.size();
  Bytes file(7 + data.size());
  file[0] = 0xFD;
  file[5] = uint8_t(n);
  file[6] = uint8_t(n >> 8);
  std::copy(data.begin(), data.end(), file.begin() + 7);
  return file;
}

void write(const std::string& name, const Bytes& bytes) {
  std::ofstream(name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class MapFilesTest : public Headless {
 protected:
  void SetUp() override {
    Headless::SetUp();
    dir_ = fs::path(::testing::TempDir()) /
           ("map_files_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    old_ = fs::current_path();
    fs::current_path(dir_);
    setScreen(1, 0, 0);
    fillBox(0, 0, 639, 399, 3);
  }
  void TearDown() override {
    fs::current_path(old_);
    Headless::TearDown();
  }
  int load() {
    try {
      loadMapImage("TIzu", 16372, 96, 141);
    } catch (const ProgramEnd& end) {
      return end.status;
    }
    return 0;
  }
  fs::path dir_, old_;
};

}  // namespace

TEST_F(MapFilesTest, DrawsTheStoredImageAtItsPlace) {
  write("TIzu.RGB", Bytes(48, 0x3A));  // exactly 48 bytes, high bits set: still readable
  write("TIzu.SAT", satFile(544, 60, 10));
  EXPECT_EQ(load(), 0);
  EXPECT_EQ(countColour(96, 141, 639, 200, 10), 544 * 60);
  EXPECT_EQ(pixelAt(95, 141), 3);
  EXPECT_EQ(pixelAt(96, 140), 3);
  EXPECT_EQ(pixelAt(96, 201), 3);
}

TEST_F(MapFilesTest, DataBlockShorterThanTheBufferFillsOnlyItsStart) {
  write("TIzu.RGB", Bytes(49, 0));
  // Two of ten rows stored: the rest of the buffer is empty and draws colour 0.
  write("TIzu.SAT", satFile(16, 10, 6, 4 + 2 * 4 * 2));
  EXPECT_EQ(load(), 0);
  EXPECT_EQ(countColour(96, 141, 111, 142, 6), 32);
  EXPECT_EQ(countColour(96, 143, 111, 150, 0), 16 * 8);
  EXPECT_EQ(pixelAt(112, 141), 3);
}

TEST_F(MapFilesTest, BadFilesStopClearly) {
  const struct {
    const char* what;
    bool palette;
    Bytes sat;
    int status;
  } cases[] = {
      {"no palette file", false, satFile(8, 1, 1), 53},
      {"no image file", true, {}, 53},
      {"header cut short", true, {0xFD, 0, 0}, 5},
      {"data block longer than the buffer", true, satFile(544, 61, 1), 5},
      {"file shorter than its header says", true, satFile(544, 60, 1, 1000, 16324), 5},
      {"rows run past the buffer", true, satFile(544, 259, 1, 16000), 5},
      {"image wider than the screen from its place", true, satFile(545, 1, 1), 5},
      {"image taller than the screen from its place", true, satFile(8, 260, 1), 5},
      {"block too short for its size words", true, satFile(8, 1, 1, 2), 0},
  };
  for (const auto& c : cases) {
    fs::remove("TIzu.RGB");
    fs::remove("TIzu.SAT");
    if (c.palette) write("TIzu.RGB", Bytes(48, 1));
    if (!c.sat.empty()) write("TIzu.SAT", c.sat);
    fillBox(0, 0, 639, 399, 3);
    EXPECT_EQ(load(), c.status) << c.what;
    if (c.status == 53) {
      // Nothing drawn above the message row.
      EXPECT_EQ(countColour(0, 0, 639, 383, 3), 640 * 384) << c.what;
    }
  }
}

TEST_F(MapFilesTest, ShortPaletteFileIsDamaged) {
  write("TIzu.RGB", Bytes(47, 1));
  write("TIzu.SAT", satFile(8, 1, 1));
  EXPECT_EQ(load(), 5);
}

TEST_F(MapFilesTest, ANameThatIsNoRegularFileIsAMissingFile) {
  // If a load still waits after 10 s, a watchdog opens every pipe for writing once, so the wait
  // ends in a failed test instead of a hang.
  const char* kinds[] = {"pipe", "folder", "device"};
  for (const char* kind : kinds) {
    for (const char* name : {"TIzu.RGB", "TIzu.SAT"}) {
      const std::string what = std::string(kind) + " as " + name;
      fs::remove_all("TIzu.RGB");
      fs::remove_all("TIzu.SAT");
      write("TIzu.RGB", Bytes(48, 1));
      write("TIzu.SAT", satFile(8, 1, 1));
      fs::remove(name);
      if (kind == std::string("pipe")) {
        ASSERT_EQ(mkfifo(name, 0600), 0);
      } else if (kind == std::string("folder")) {
        fs::create_directory(name);
      } else {
        fs::create_symlink("/dev/zero", name);
      }
      fillBox(0, 0, 639, 399, 3);
      std::atomic<bool> done{false}, rescued{false};
      std::thread watchdog([&] {
        for (int i = 0; i < 1000 && !done; ++i) usleep(10000);
        if (done) return;
        rescued = true;
        for (const char* pipe : {"TIzu.RGB", "TIzu.SAT"}) {
          int fd = open(pipe, O_RDWR | O_NONBLOCK);
          if (fd >= 0) close(fd);
        }
      });
      int status = load();
      done = true;
      watchdog.join();
      EXPECT_FALSE(rescued) << what << ": the load waited on the pipe";
      EXPECT_EQ(status, 53) << what;
      EXPECT_EQ(countColour(0, 0, 639, 383, 3), 640 * 384) << what;
    }
  }
}

TEST_F(MapFilesTest, CurrentDirectoryFirstThenTheInstalledFolder) {
  // Each folder's image has its own colour, so the picture shows which folder each file came
  // from; standard error names the file and both folders where neither has it, on the line
  // before the stop's own.
  const fs::path installed = dir_ / "installed";
  fs::create_directories(installed);
  const struct {
    const char* what;
    bool here;
    bool there;
    const char* folder;  // the installed folder, "" for none
    int status;
    int colour;  // of the drawn image
    const char* error;
  } cases[] = {
      {"in both: the current directory's", true, true, "installed", 0, 10, ""},
      {"only in the installed folder", false, true, "installed", 0, 12, ""},
      {"only in the current directory", true, false, "installed", 0, 10, ""},
      {"in neither", false, false, "installed", 53, 3,
       "potoran: map file TIzu.SAT not found in the current directory DIR nor in DIR/installed\n"},
      {"no installed folder, none here", false, true, "", 53, 3,
       "potoran: map file TIzu.SAT not found in the current directory DIR\n"},
  };
  for (const auto& c : cases) {
    fs::remove("TIzu.SAT");
    fs::remove(installed / "TIzu.SAT");
    write("TIzu.RGB", Bytes(48, 1));
    fs::copy_file("TIzu.RGB", installed / "TIzu.RGB", fs::copy_options::overwrite_existing);
    if (c.here) write("TIzu.SAT", satFile(16, 4, 10));
    if (c.there) write((installed / "TIzu.SAT").string(), satFile(16, 4, 12));
    setInstalledDataFolder(*c.folder ? (dir_ / c.folder).string() : "");
    fillBox(0, 0, 639, 399, 3);
    ::testing::internal::CaptureStderr();
    int status = load();
    std::string error = ::testing::internal::GetCapturedStderr();
    setInstalledDataFolder("");
    std::string want = c.error;
    for (size_t at; (at = want.find("DIR")) != std::string::npos;) {
      want.replace(at, 3, dir_.string());
    }
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(countColour(96, 141, 111, 144, c.colour), 16 * 4) << c.what;
    EXPECT_EQ(error.substr(0, error.find('\n') + 1), want) << c.what;
    if (c.status) {
      EXPECT_NE(error.find("(ERR=53)\n"), std::string::npos) << c.what;
    }
  }
}
