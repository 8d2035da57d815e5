// Where the program's data files are looked for: the current directory first, then the folder
// the installed program keeps them in, where the host has one (the desktop program; the page,
// the replay runner and the tests read the current directory only).
#pragma once
#include <string>

void setInstalledDataFolder(std::string folder);
const std::string& installedDataFolder();
