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

// The files live in a folder of their own, named by its full path: the fuzzer's own paths (a
// relative corpus among them) stay valid because the working directory never changes.
std::string base;

void removeFiles() {
  std::remove((base + ".RGB").c_str());
  std::remove((base + ".SAT").c_str());
  rmdir(base.substr(0, base.rfind('/')).c_str());
}

void writeFile(const std::string& name, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  if (std::fclose(f) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/tmp/potoran-fuzz-XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  base = std::string(dir) + "/TIzu";
  std::atexit(removeFiles);
  resetProgramState();
  Script script;
  std::string error;
  if (!parseScript("wait 100000000\n", script, error)) std::abort();
  setBackend(new HeadlessBackend(std::move(script), [](const ScriptCommand&) {}));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t palette = data[0] % 64;
  if (palette > size - 1) palette = size - 1;
  writeFile(base + ".RGB", data + 1, palette);
  writeFile(base + ".SAT", data + 1 + palette, size - 1 - palette);
  try {
    loadMapImage(base, 16372, 96, 141);
  } catch (const ProgramEnd&) {
  }
  return 0;
}
