// The map strip's files: a block-saved planar image and its palette, read from the current
// directory, else from the installed data folder (platform/data_folder.h).
#pragma once
#include <cstdint>
#include <string>

void readPaletteFile(const std::string& baseName);
void loadMapImage(const std::string& baseName, float bufferBytes, int16_t x, int16_t y);
