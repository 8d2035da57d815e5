// Shift-JIS text (the Windows-31J mapping the program's texts are written in).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

inline bool isLeadByte(uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
// Bytes taken by the character starting at `i` (2 for a double-byte character).
size_t sjisCharLength(std::string_view s, size_t i);
// Number of characters, a double-byte character counting once.
size_t sjisCount(std::string_view s);
// Character `n` (1-based), or empty past the end.
std::string_view sjisChar(std::string_view s, size_t n);
// The JIS X 0208 code of a double-byte character given as lead * 256 + trail; 0 if invalid.
uint16_t sjisToJis(uint16_t code);
// Conversions through iconv's CP932 (for the runner's text dumps and the tests).
std::string sjisToUtf8(std::string_view s);
std::string utf8ToSjis(std::string_view s);
