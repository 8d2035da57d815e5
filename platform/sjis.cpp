/*
 * Steps through Shift-JIS text by character, computes JIS codes and converts to and from UTF-8.
 * Counting and indexing both advance by sjisCharLength, so they agree on where characters begin.
 */
#include "platform/sjis.h"

#include <iconv.h>

#include <stdexcept>

size_t sjisCharLength(std::string_view s, size_t i) {
  // A lead byte that ends the text counts as one byte, so no step runs past the end.
  if (isLeadByte(static_cast<uint8_t>(s[i])) && i + 1 < s.size()) return 2;
  return 1;
}

size_t sjisCount(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i += sjisCharLength(s, i)) ++n;
  return n;
}

std::string_view sjisChar(std::string_view s, size_t n) {
  size_t k = 1;
  for (size_t i = 0; i < s.size(); i += sjisCharLength(s, i), ++k) {
    if (k == n) return s.substr(i, sjisCharLength(s, i));
  }
  return {};
}

uint16_t sjisToJis(uint16_t code) {
  int lead = code >> 8, trail = code & 0xFF;
  if (!isLeadByte(static_cast<uint8_t>(lead)) || trail < 0x40 || trail > 0xFC || trail == 0x7F) {
    return 0;
  }
  // Each lead byte covers two JIS rows, and trails from 0x9F belong to the second. 0x82A0 gives
  // row 3, cell 1, hence 0x2422.
  int row = (lead < 0xA0 ? lead - 0x81 : lead - 0xC1) * 2;
  int cell;
  if (trail >= 0x9F) {
    row += 1;
    cell = trail - 0x9F;
  } else {
    // Trail 0x7F is unused, so cells after it move down one.
    cell = trail - (trail > 0x7F ? 0x41 : 0x40);
  }
  return static_cast<uint16_t>((0x21 + row) << 8 | (0x21 + cell));
}

namespace {

std::string convert(std::string_view s, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  std::string out(s.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(s.data());
  size_t inLeft = s.size();
  char* o = out.data();
  size_t outLeft = out.size();
  while (inLeft > 0) {
    // iconv advances the pointers and counts itself, so after a bad byte the loop resumes right
    // behind it.
    if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1)) {
      // An unconvertible byte becomes '?' so that a dump never fails.
      ++in, --inLeft;
      *o++ = '?', --outLeft;
    }
  }
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace

std::string sjisToUtf8(std::string_view s) {
  return convert(s, "UTF-8", "CP932");
}
std::string utf8ToSjis(std::string_view s) {
  return convert(s, "CP932", "UTF-8");
}
