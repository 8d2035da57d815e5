#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes 640x400 0xAARRGGBB pixels as an 8-bit RGB PNG; false on failure.
bool writeScreenPng(const std::string& path, const uint32_t* pixels);
// Reads an 8-bit RGB or RGBA PNG of any size into 0xAARRGGBB pixels (for tests).
bool readPng(const std::string& path, int& width, int& height, std::vector<uint32_t>& pixels);
