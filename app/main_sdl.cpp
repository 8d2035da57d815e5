// potoran: the program in a window on the desktop.
#include <cstdio>
#include <string>

#include "app/main_program.h"
#include "app/records.h"
#include "platform/backends/sdl_backend.h"
#include "platform/machine.h"

int main() {
  resetProgramState();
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
