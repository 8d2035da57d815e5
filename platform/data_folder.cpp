/*
 * Keeps one program-wide folder path, empty until set; references already returned see later
 * changes.
 */
#include "platform/data_folder.h"

#include <utility>

namespace {
std::string installedFolder;
}

void setInstalledDataFolder(std::string folder) {
  installedFolder = std::move(folder);
}

const std::string& installedDataFolder() {
  return installedFolder;
}
