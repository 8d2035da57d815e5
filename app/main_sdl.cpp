// potoran: the program in a window on the desktop.
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/main_program.h"
#include "app/records.h"
#include "platform/backends/sdl_backend.h"
#include "platform/data_folder.h"
#include "platform/machine.h"
#include "platform/pointer_keys.h"

namespace {

// The data folder beside the running program as it was installed (BIN/../share/potoran);
// empty where the program's own path is unknown.
std::string dataFolderBesideProgram() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "";
  return (program.parent_path() / POTORAN_DATA_FROM_BIN).lexically_normal().string();
}

}  // namespace

int main(int argc, char** argv) {
  resetProgramState();
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--pointer-keys") {
      setPointerKeys(true);  // the arrows move the pointer, Space clicks
    } else {
      std::fprintf(stderr, "potoran: unknown option %s (the option is --pointer-keys)\n",
                   option.c_str());
      return 2;
    }
  }
  setInstalledDataFolder(dataFolderBesideProgram());
  machine.keepToneLog = false;  // only the replay runner reports the tones
  SdlBackend window;
  std::string error;
  if (!window.open(error)) {
    std::fprintf(stderr, "potoran: %s\n", error.c_str());
    return 1;
  }
  setBackend(&window);
  int status = 0;
  try {
    runMainProgram();
  } catch (const ProgramEnd& end) {
    status = end.status;
  }
  setBackend(nullptr);
  return status;
}
