#pragma once
#include <ostream>
#include <string>

// The runner's own exit statuses, beside the program's.
constexpr int kBadScript = 2;       // a malformed script, before anything runs
constexpr int kOutputFailed = 3;    // an output of the script could not be written
constexpr int kRestoreRefused = 4;  // the lesson to restore could not be read, or was refused

// The largest script file the runner reads.
constexpr size_t kScriptSizeLimit = size_t{1} << 20;

// Reads a script file: a regular file of at most kScriptSizeLimit bytes. Anything else (a
// folder, a device, a pipe, a longer file) returns false with the reason in `error`.
bool readScriptFile(const std::string& path, std::string& text, std::string& error);

// Runs the whole program on the headless back end under a script, in the current directory.
// Returns the program's status, 0 when the script ends first, or one of the runner's own.
int runReplay(const std::string& scriptText, std::ostream& errors);

// Text row `row` (1-25) as UTF-8: a double-byte character once for its two cells, a blank cell
// as an ASCII space.
std::string textPlaneRow(int row);
