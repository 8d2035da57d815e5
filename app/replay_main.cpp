// potoran-replay SCRIPT: runs the program headless under a script and writes what it shows.
#include <iostream>

#include "app/replay.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: potoran-replay SCRIPT\n";
    return kBadScript;
  }
  std::string text, error;
  if (!readScriptFile(argv[1], text, error)) {
    std::cerr << "potoran-replay: " << error << "\n";
    return kBadScript;
  }
  return runReplay(text, std::cerr);
}
