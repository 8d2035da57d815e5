// potoran-replay SCRIPT: runs the program headless under a script and writes what it shows.
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/replay.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: potoran-replay SCRIPT\n";
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::cerr << "potoran-replay: cannot read " << argv[1] << "\n";
    return 2;
  }
  std::ostringstream text;
  text << file.rdbuf();
  return runReplay(text.str(), std::cerr);
}
