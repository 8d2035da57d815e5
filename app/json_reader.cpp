/*
 * Reads JSON text into a JsonValue tree and turns numbers to and from text. parseJson runs a
 * recursive-descent Reader whose index only moves forward; when a required part fails, false is
 * passed up through the callers and nothing is recovered. Numbers stay as text in the tree until
 * jsonInteger or jsonFloat converts them under its own limits, and jsonReal writes finite floats
 * in a form that jsonFloat reads back exactly. utf8Length serves both the string reader and
 * wellFormedUtf8.
 */
#include "app/json_reader.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Invariant: i stays at or below s.size(). take and word leave i alone when they fail; the others
// may stop part way, so a failed parse cannot be resumed.
struct Reader {
  std::string_view s;
  size_t i = 0;

  void blanks() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  }
  bool take(char c) {
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
  bool word(std::string_view w) {
    if (s.substr(i, w.size()) != w) return false;
    i += w.size();
    return true;
  }

  bool hex4(unsigned& v) {
    if (i + 4 > s.size()) return false;
    v = 0;
    for (int k = 0; k < 4; ++k) {
      char c = s[i++];
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) return false;
      v = v * 16 + static_cast<unsigned>(d);
    }
    return true;
  }

  // One well-formed UTF-8 character copied from the text.
  bool utf8Char(std::string& out) {
    size_t n = utf8Length(s, i);
    if (n == 0) return false;
    out.append(s.substr(i, n));
    i += n;
    return true;
  }

  bool string(std::string& out) {
    if (!take('"')) return false;
    out.clear();
    for (;;) {
      if (i >= s.size()) return false;
      char c = s[i];
      if (c == '"') {
        ++i;
        return true;
      }
      // Unsigned, because UTF-8 lead bytes are negative where char is signed and would be refused
      // here as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        if (!utf8Char(out)) return false;
        continue;
      }
      if (++i >= s.size()) return false;
      char e = s[i++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          unsigned cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            unsigned low = 0;
            if (!word("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            // Joins a surrogate pair: D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
          }
          appendUtf8(out, cp);
          break;
        }
        default:
          return false;
      }
    }
  }

  bool digits() {
    size_t from = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i > from;
  }

  bool number(std::string& out) {
    size_t from = i;
    take('-');
    // After a leading 0 another digit is an error: 0.5 and -0 pass, 01 does not.
    if (take('0')) {
      if (i < s.size() && s[i] >= '0' && s[i] <= '9') return false;
    } else if (!digits()) {
      return false;
    }
    if (take('.') && !digits()) return false;
    if (take('e') || take('E')) {
      if (!take('+')) take('-');
      if (!digits()) return false;
    }
    out = std::string(s.substr(from, i - from));
    return true;
  }

  bool value(JsonValue& v, int depth) {
    // Each level of nesting passes one less, which bounds the recursion; a depth of 0 admits a
    // scalar or an empty array or object, but nothing inside one.
    if (depth < 0) return false;
    blanks();
    if (i >= s.size()) return false;
    char c = s[i];
    if (c == '{') {
      ++i;
      v.kind = JsonValue::kObject;
      blanks();
      if (take('}')) return true;
      for (;;) {
        blanks();
        std::string key;
        if (!string(key)) return false;
        blanks();
        if (!take(':')) return false;
        JsonValue item;
        if (!value(item, depth - 1)) return false;
        // Name and value go in together, keeping names[k] paired with items[k]. A repeated name is
        // kept twice, and member then finds the first.
        v.names.push_back(std::move(key));
        v.items.push_back(std::move(item));
        blanks();
        if (take('}')) return true;
        if (!take(',')) return false;
      }
    }
    if (c == '[') {
      ++i;
      v.kind = JsonValue::kArray;
      blanks();
      if (take(']')) return true;
      for (;;) {
        JsonValue item;
        if (!value(item, depth - 1)) return false;
        v.items.push_back(std::move(item));
        blanks();
        if (take(']')) return true;
        if (!take(',')) return false;
      }
    }
    if (c == '"') {
      v.kind = JsonValue::kString;
      return string(v.text);
    }
    // The byte after the word is not checked here: in truex the x fails later, where a comma, a
    // bracket or the end is expected.
    if (word("true") || word("false")) {
      v.kind = JsonValue::kBool;
      v.boolean = s[i - 1] == 'e' && s[i - 2] == 'u';  // "true", not "false"
      return true;
    }
    if (word("null")) {
      v.kind = JsonValue::kNull;
      return true;
    }
    v.kind = JsonValue::kNumber;
    return number(v.text);
  }
};

}  // namespace

// The size of the code picks one to four bytes, the lead byte holding the top bits and each later
// one six more: U+5927 becomes E5 A4 A7.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Requires i < s.size(). The lead byte gives the number of following bytes; C0, C1 and anything
// above F4 cannot begin a well-formed character.
size_t utf8Length(std::string_view s, size_t i, char32_t* code) {
  auto b = static_cast<unsigned char>(s[i]);
  int more = b < 0x80                 ? 0
             : b >= 0xC2 && b <= 0xDF ? 1
             : b >= 0xE0 && b <= 0xEF ? 2
             : b >= 0xF0 && b <= 0xF4 ? 3
                                      : -1;
  if (more < 0 || i + more >= s.size()) return 0;
  // Strips the length marker: the mask is 1F, 0F or 07 for one, two or three following bytes.
  char32_t cp = more == 0 ? b : b & (0x3F >> more);
  for (int k = 1; k <= more; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (c & 0x3F);
  }
  // Refuses codes that would fit a shorter form, surrogates and codes past the Unicode range.
  // Two-byte forms need no test, since a lead of C2 or more already gives at least 0x80.
  if ((more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
      (more == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
    return 0;
  }
  if (code) *code = cp;
  return static_cast<size_t>(more) + 1;
}

bool wellFormedUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t n = utf8Length(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// The pointer leads into items and lasts only while this value is left unchanged. A parsed value
// other than an object has no names, so it gives null.
const JsonValue* JsonValue::member(std::string_view key) const {
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == key) return &items[i];
  }
  return nullptr;
}

bool parseJson(std::string_view text, JsonValue& value, int maxDepth) {
  Reader r{text};
  // Cleared first, since the reader appends; after a failure value may hold a partial tree.
  value = JsonValue{};
  if (!r.value(value, maxDepth)) return false;
  r.blanks();
  return r.i == text.size();
}

bool jsonInteger(const JsonValue& v, long long low, long long high, long long& out) {
  if (v.kind != JsonValue::kNumber || v.text.find_first_of(".eE") != std::string::npos) {
    return false;
  }
  // Nineteen digits can still overflow, which strtoll reports through errno; out is written only
  // on success.
  if (v.text.size() > 19) return false;
  errno = 0;
  char* end = nullptr;
  long long n = std::strtoll(v.text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || n < low || n > high) return false;
  out = n;
  return true;
}

bool jsonFloat(const JsonValue& v, float& out) {
  if (v.kind != JsonValue::kNumber) return false;
  errno = 0;
  char* end = nullptr;
  float f = std::strtof(v.text.c_str(), &end);
  // ERANGE can also mark underflow; a tiny finite result is accepted and only overflow is refused.
  if (errno == ERANGE && !std::isfinite(f)) return false;
  if (*end != '\0' || !std::isfinite(f)) return false;
  out = f;
  return true;
}

std::string jsonReal(float v) {
  if (v == 0) return std::signbit(v) ? "-0" : "0";
  if (!std::isfinite(v)) return std::isnan(v) ? "nan" : v < 0 ? "-inf" : "inf";
  // The fewest significant digits that read back as v (9 always do).
  char e[64];
  // %e counts the digits after the point, hence digits - 1; 0.1f already reads back from 1e-01, so
  // the loop stops at 1.
  int digits = 1;
  for (; digits < 9; ++digits) {
    std::snprintf(e, sizeof e, "%.*e", digits - 1, static_cast<double>(v));
    if (std::strtof(e, nullptr) == v) break;
  }
  std::snprintf(e, sizeof e, "%.*e", digits - 1, static_cast<double>(v));
  // Built by appending: GCC 12 at -O3 warns (-Wrestrict) about some of std::string's operator+.
  std::string_view text = e;
  bool negative = text[0] == '-';
  if (negative) text.remove_prefix(1);
  size_t at = text.find('e');
  int exponent = std::atoi(text.data() + at + 1);
  std::string d;
  for (size_t i = 0; i < at; ++i) {
    if (text[i] != '.') d += text[i];
  }
  std::string scientific(1, d[0]);
  if (d.size() > 1) scientific.append(".").append(d, 1);
  scientific.append(text.substr(at));
  std::string fixed;
  if (exponent >= 0) {
    size_t whole = static_cast<size_t>(exponent) + 1;
    if (d.size() <= whole) {
      // As long with any digits after the significant ones: those of the value itself (the
      // nearest whole number), as the closest of the texts that read back as v.
      char integral[64];
      std::snprintf(integral, sizeof integral, "%.0f", std::fabs(static_cast<double>(v)));
      fixed = integral;
    } else {
      fixed.append(d, 0, whole).append(".").append(d, whole);
    }
  } else {
    // Digit 5 with exponent -2 takes one zero after the point: 0.05.
    fixed.append("0.").append(static_cast<size_t>(-exponent - 1), '0').append(d);
  }
  std::string out = negative ? "-" : "";
  // 1000000 loses to 1e+06, while 10000 ties with 1e+04 and stays fixed.
  out.append(scientific.size() < fixed.size() ? scientific : fixed);
  return out;
}
