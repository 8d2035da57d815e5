#pragma once
#include <ostream>
#include <string>

// Runs the whole program on the headless back end under a script, in the current directory.
// Returns the runner's exit status; a malformed script returns 2 before anything runs.
int runReplay(const std::string& scriptText, std::ostream& errors);

// Text row `row` (1-25) as UTF-8: a double-byte character once for its two cells, a blank cell
// as an ASCII space.
std::string textPlaneRow(int row);
