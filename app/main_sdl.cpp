// potoran: the program in a window on the desktop.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/main_program.h"
#include "app/records.h"
#include "platform/backends/sdl_backend.h"
#include "platform/compose.h"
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

// The colours chosen with --colours=cud or --colours=standard; false for another value.
bool readColoursOption(int argc, char** argv) {
  constexpr char kOption[] = "--colours=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kOption, sizeof kOption - 1) != 0) continue;
    std::string value = argv[i] + sizeof kOption - 1;
    if (value == "cud") {
      setColourScheme(ColourScheme::kCud);
    } else if (value == "standard") {
      setColourScheme(ColourScheme::kStandard);
    } else {
      std::fprintf(stderr, "potoran: --colours takes cud or standard, not \"%s\"\n", value.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!readColoursOption(argc, argv)) return 2;
  resetProgramState();
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--pointer-keys") {
      setPointerKeys(true);                           // the arrows move the pointer, Space clicks
    } else if (option.rfind("--colours=", 0) != 0) {  // read above
      std::fprintf(stderr,
                   "potoran: unknown option %s (the options are --pointer-keys and "
                   "--colours=cud|standard)\n",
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
