// Feeds arbitrary palette and image files to the map loader. The first input byte gives the
// palette file's length; the rest is the image file. Any stop is fine; reading or writing
// outside a buffer is not.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/records.h"
#include "platform/backends/headless.h"
#include "simulation/map_files.h"

namespace {

HeadlessBackend* setUp() {
  static char dir[] = "/tmp/potoran-fuzz-XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
  resetProgramState();
  Script script;
  std::string error;
  parseScript("wait 100000000\n", script, error);
  auto* b = new HeadlessBackend(std::move(script), [](const ScriptCommand&) {});
  setBackend(b);
  return b;
}

void writeFile(const char* name, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(name, "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HeadlessBackend* backend = setUp();
  (void)backend;
  if (size == 0) return 0;
  size_t palette = data[0] % 64;
  if (palette > size - 1) palette = size - 1;
  writeFile("TIzu.RGB", data + 1, palette);
  writeFile("TIzu.SAT", data + 1 + palette, size - 1 - palette);
  try {
    loadMapImage("TIzu", 16372, 96, 141);
  } catch (const ProgramEnd&) {
  }
  return 0;
}
