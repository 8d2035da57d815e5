// A small reader of JSON for the texts the program takes back: a saved lesson and what the page
// hands the record writer. Numbers keep their text, so that a caller reads them exactly.
#pragma once
#include <string>
#include <string_view>
#include <vector>

struct JsonValue {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = kNull;
  bool boolean = false;
  std::string text;                // a number's text as written, or a string's value (UTF-8)
  std::vector<JsonValue> items;    // an array's, or an object's values ...
  std::vector<std::string> names;  // ... with their names, in the text's order

  // The member named `key`, or null when there is none.
  const JsonValue* member(std::string_view key) const;
};

// Parses one JSON value filling the whole text (blanks around it aside); false on anything else,
// a string that is no well-formed UTF-8 included. Nesting deeper than `maxDepth` is refused.
bool parseJson(std::string_view text, JsonValue& value, int maxDepth = 8);

// The length of the well-formed UTF-8 character at `s[i]` (no overlong form, surrogate or code
// past U+10FFFF), its code point in `code` where given; 0 where there is none.
size_t utf8Length(std::string_view s, size_t i, char32_t* code = nullptr);

// Code point `cp` (a scalar value) appended to `out` as UTF-8.
void appendUtf8(std::string& out, char32_t cp);

// Well-formed UTF-8 throughout (no overlong form, surrogate or code past U+10FFFF).
bool wellFormedUtf8(std::string_view s);

// A number of the JSON text as an integer within [low, high]: digits only, with an optional
// minus sign, no fraction or exponent.
bool jsonInteger(const JsonValue& v, long long low, long long high, long long& out);
// A number as the nearest single-precision value (the shortest text that reads back as a float
// reads back as that float); false for a value past the float's range.
bool jsonFloat(const JsonValue& v, float& out);

// A float as the shortest text that reads back as the same value, fixed or with an exponent
// (e+06) whichever is shorter, fixed on a tie: what std::to_chars writes, for the libraries
// without it (the page's).
std::string jsonReal(float v);
