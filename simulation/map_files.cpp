#include "simulation/map_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/data_folder.h"
#include "platform/machine.h"

namespace {

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

// Only a regular file is a data file. The open does not block, so that a pipe or a device under
// the file's name counts as no file, never as a wait.
FILE* openRegular(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat info;
  FILE* file = nullptr;
  if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) file = fdopen(fd, "rb");
  if (!file && fd >= 0) close(fd);
  return file;
}

// The file from the current directory, else from the installed data folder. Where neither has
// it, standard error names the file and the folders before the missing file's stop.
File openData(const std::string& name) {
  if (FILE* file = openRegular(name)) return File(file, std::fclose);
  const std::string& installed = installedDataFolder();
  if (!installed.empty()) {
    if (FILE* file = openRegular(installed + "/" + name)) return File(file, std::fclose);
  }
  char cwd[4096];
  std::string here = getcwd(cwd, sizeof cwd) ? cwd : ".";
  std::fprintf(stderr, "potoran: map file %s not found in the current directory %s%s%s\n",
               name.c_str(), here.c_str(), installed.empty() ? "" : " nor in ", installed.c_str());
  stopWithError(53);
}

}  // namespace

void readPaletteFile(const std::string& baseName) {
  File file = openData(baseName + ".RGB");
  uint8_t bytes[49] = {};
  size_t got = std::fread(bytes, 1, sizeof bytes, file.get());
  // Byte 48 is read together with byte 49, which may be missing; a shorter file is damaged.
  if (got < 48) stopWithError(5);
  int codes[16];
  for (int k = 0; k < 16; ++k) {
    codes[k] = (bytes[3 * k] & 15) << 8 | (bytes[3 * k + 1] & 15) << 4 | (bytes[3 * k + 2] & 15);
  }
  // The codes are read and released: every screen relies on the standard palette.
  (void)codes;
}

void loadMapImage(const std::string& baseName, float bufferBytes, int16_t x, int16_t y) {
  readPaletteFile(baseName);
  std::vector<uint8_t> buffer(size_t(roundHalfEven(bufferBytes / 2)) * 2, 0);
  File file = openData(baseName + ".SAT");
  uint8_t header[7];
  if (std::fread(header, 1, sizeof header, file.get()) != sizeof header) stopWithError(5);
  size_t length = header[5] | header[6] << 8;
  // The data block must fit the buffer and be as long as the header says.
  if (length > buffer.size()) stopWithError(5);
  if (std::fread(buffer.data(), 1, length, file.get()) != length) stopWithError(5);
  file.reset();
  putImage(x, y, buffer.data(), buffer.size());
}
