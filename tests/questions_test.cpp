// The unit's questions (the runner's `questions`, the page's potoranQuestions): whole lessons on
// both scales, past midnight, stopped by Esc, without lines and with the hypocentre under a
// station, for N = 0, 5, 10 and 30, against the answers this test works out itself from what
// `dump` writes of the same moment; the JSON strict and its texts UTF-8.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "tests/lesson_script.h"
#include "tests/replay_support.h"

namespace {

// A JSON value, read strictly (RFC 8259): no trailing commas, no bare words but true, false and
// null, strings of valid UTF-8 with no raw control characters.
struct Json {
  // A default-made value is already null, which is what lets the reader accept the word null
  // without setting anything.
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  bool boolean = false;
  std::string text;         // a string's value, a number's digits as written
  std::vector<Json> items;  // an array's items, an object's values
  // Runs parallel to items: keys[i] names items[i]. An array leaves it empty, so get() finds
  // nothing in one.
  std::vector<std::string> keys;
  // Converts on demand; the digits stay in text so that a test can also check how a number was
  // spelled.
  double number() const { return std::strtod(text.c_str(), nullptr); }
  // The pointer leads into items, so it holds as long as this object lives unchanged. A key that
  // is not there gives null.
  const Json* get(const std::string& key) const {
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == key) return &items[i];
    }
    return nullptr;
  }
};

// A recursive-descent reader for one text: value() dispatches on the first character and calls
// itself for members and items, while i_ moves forward over the bytes. Each step returns false on
// failure, and the callers pass that straight up to read().
class JsonReader {
 public:
  // Keeps a reference, not a copy, so the text must outlive the reader.
  explicit JsonReader(const std::string& s) : s_(s) {}
  // The whole text as one value, or none (with the reason in `error`).
  std::optional<Json> read() {
    Json v;
    if (!value(v, 0)) return std::nullopt;
    space();
    // value() stops at the end of the first complete value, so anything but white space after it
    // has to be caught here; "[1] x" fails this way.
    if (i_ != s_.size()) {
      bad("text after the value");
      return std::nullopt;
    }
    return v;
  }
  std::string error;

 private:
  // Keeps the first reason, the one nearest the fault, and returns false so that callers can write
  // `return bad(...)`.
  bool bad(const std::string& why) {
    if (error.empty()) error = why + " at byte " + std::to_string(i_);
    return false;
  }
  void space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t'))
      ++i_;
  }
  // Moves on when the whole word matches and leaves i_ alone otherwise, so alternatives can be
  // tried in turn. A text that ends early, such as "tru", compares unequal.
  bool literal(const char* word) {
    size_t n = std::strlen(word);
    if (s_.compare(i_, n, word) != 0) return false;
    i_ += n;
    return true;
  }
  bool value(Json& v, int depth) {
    // The outermost value has depth 0, so 21 levels are read and the next is refused, which bounds
    // the recursion.
    if (depth > 20) return bad("too deep");
    space();
    if (i_ >= s_.size()) return bad("no value");
    char c = s_[i_];
    if (c == '{') {
      v.kind = Json::kObject;
      ++i_;
      space();
      if (i_ < s_.size() && s_[i_] == '}') return ++i_, true;
      for (;;) {
        space();
        Json key;
        // The quote is tested before string() is called, because string() skips its first byte
        // without looking at it. After a comma this also refuses "{\"a\": 1,}", where a brace
        // stands in place of the key.
        if (i_ >= s_.size() || s_[i_] != '"' || !string(key.text)) return bad("no key");
        // get() would find just the first of two equal keys and hide the second, so a repeated key
        // is an error.
        if (v.get(key.text)) return bad("a key twice: " + key.text);
        space();
        if (i_ >= s_.size() || s_[i_++] != ':') return bad("no colon");
        Json member;
        if (!value(member, depth + 1)) return false;
        v.keys.push_back(key.text);
        v.items.push_back(std::move(member));
        space();
        if (i_ < s_.size() && s_[i_] == ',') {
          ++i_;
          continue;
        }
        if (i_ < s_.size() && s_[i_] == '}') return ++i_, true;
        return bad("no comma or brace");
      }
    }
    if (c == '[') {
      v.kind = Json::kArray;
      ++i_;
      space();
      if (i_ < s_.size() && s_[i_] == ']') return ++i_, true;
      for (;;) {
        Json item;
        // After a comma a closing bracket is no value, so a trailing comma in an array ends in
        // number()'s "no value".
        if (!value(item, depth + 1)) return false;
        v.items.push_back(std::move(item));
        space();
        if (i_ < s_.size() && s_[i_] == ',') {
          ++i_;
          continue;
        }
        if (i_ < s_.size() && s_[i_] == ']') return ++i_, true;
        return bad("no comma or bracket");
      }
    }
    if (c == '"') {
      v.kind = Json::kString;
      return string(v.text);
    }
    if (literal("true") || literal("false")) {
      v.kind = Json::kBool;
      // i_ now stands just past the word, so the two bytes before it tell "true" (ending in "ue")
      // from "false" (ending in "se").
      v.boolean = s_[i_ - 1] == 'e' && s_[i_ - 2] == 'u';
      return true;
    }
    if (literal("null")) return true;
    // Whatever has matched nothing so far must be a number; other characters are refused there.
    return number(v);
  }
  // Follows JSON's grammar by hand, since strtod would also take forms that JSON forbids, such as
  // "1." or "inf".
  bool number(Json& v) {
    size_t start = i_;
    auto digits = [&] {
      size_t from = i_;
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
      return i_ > from;
    };
    if (i_ < s_.size() && s_[i_] == '-') ++i_;
    // A leading zero stands alone: for "01" the number ends after the 0, and read() then refuses
    // the 1 as text after the value.
    if (i_ < s_.size() && s_[i_] == '0') {
      ++i_;
    } else if (!digits()) {
      return bad("no value");
    }
    if (i_ < s_.size() && s_[i_] == '.') {
      ++i_;
      if (!digits()) return bad("no digits after the point");
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (!digits()) return bad("no exponent");
    }
    v.kind = Json::kNumber;
    v.text = s_.substr(start, i_ - start);
    return true;
  }
  // A string's value as UTF-8; its escapes of characters beyond U+FFFF are not needed here.
  bool string(std::string& out) {
    // Steps over the opening quote, which the callers have already seen.
    ++i_;
    while (i_ < s_.size()) {
      auto b = static_cast<unsigned char>(s_[i_]);
      if (b == '"') return ++i_, true;
      if (b < 0x20) return bad("a raw control character in a string");
      if (b == '\\') {
        // A backslash as the last byte leaves the loop and is reported as an unterminated string.
        if (++i_ >= s_.size()) break;
        char e = s_[i_++];
        // The two strings run in parallel: the letter found at position k in the first stands for
        // the character at k in the second.
        const std::string simple = "\"\\/bfnrt", meant = "\"\\/\b\f\n\r\t";
        if (size_t k = simple.find(e); k != std::string::npos) {
          out += meant[k];
        } else if (e == 'u' && i_ + 4 <= s_.size()) {
          unsigned code = std::stoul(s_.substr(i_, 4), nullptr, 16);
          i_ += 4;
          if (code >= 0xD800 && code < 0xE000) return bad("a surrogate escape");
          if (code < 0x80) {
            out += static_cast<char>(code);
          } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
          } else {
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
          }
        } else {
          return bad("a bad escape");
        }
        continue;
      }
      // One UTF-8 character, shortest form, no surrogates, at most U+10FFFF.
      int n = b < 0x80             ? 1
              : (b & 0xE0) == 0xC0 ? 2
              : (b & 0xF0) == 0xE0 ? 3
              : (b & 0xF8) == 0xF0 ? 4
                                   : 0;
      if (n == 0 || i_ + n > s_.size()) return bad("not UTF-8");
      // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four.
      unsigned code = n == 1 ? b : b & (0x7F >> n);
      for (int k = 1; k < n; ++k) {
        auto t = static_cast<unsigned char>(s_[i_ + k]);
        if ((t & 0xC0) != 0x80) return bad("not UTF-8");
        code = code << 6 | (t & 0x3F);
      }
      // The smallest code that needs each length. C0 AF decodes to 0x2F, below 0x80, so it is an
      // overlong form and refused; ED A0 80 decodes to 0xD800, a surrogate.
      const unsigned least[5] = {0, 0, 0x80, 0x800, 0x10000};
      if (code < least[n] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))
        return bad("not UTF-8");
      out.append(s_, i_, n);
      i_ += n;
    }
    return bad("an unterminated string");
  }
  const std::string& s_;
  size_t i_ = 0;
};

// Sets `error` in both cases: empty after a success, else the first reason with its byte offset.
std::optional<Json> parseJson(const std::string& text, std::string& error) {
  JsonReader r(text);
  std::optional<Json> v = r.read();
  error = r.error;
  return v;
}

// Each text breaks one rule of the reader, so that a lenient reader cannot make the lesson tests
// below pass on malformed output.
TEST(QuestionsJsonReader, RefusesWhatIsNoJson) {
  const char* bad[] = {"",
                       "{",
                       "{\"a\": 1,}",
                       "[1 2]",
                       "{\"a\" 1}",
                       "01",
                       "1.",
                       "\"\x01\"",
                       "\"\xC0\xAF\"",
                       "\"\xED\xA0\x80\"",
                       "\"\xE3\x81\"",
                       "tru",
                       "{\"a\": 1, \"a\": 2}",
                       "[1] x",
                       "\"\\x\""};
  for (const char* text : bad) {
    std::string error;
    EXPECT_FALSE(parseJson(text, error)) << text;
  }
  std::string error;
  // The é arrives as an escape and is compared with its plain UTF-8 form below, which exercises
  // the two-byte branch of string().
  auto v = parseJson(U8(u8"{\"a\": [1, -2.5e3, true, null, \"大阪\\u00e9\\n\"]}"), error);
  ASSERT_TRUE(v) << error;
  const Json* a = v->get("a");
  ASSERT_TRUE(a && a->items.size() == 5);
  EXPECT_EQ(a->items[1].number(), -2500);
  EXPECT_TRUE(a->items[2].boolean);
  EXPECT_EQ(a->items[4].text, U8(u8"大阪\u00e9\n"));
}

// Index 0 is a filler, so that stations 1 to 5 are counted as in the dump's arrays.
const std::u8string_view kNames[6] = {u8"", u8"大阪", u8"岐阜", u8"松本", u8"会津", u8"石巻"};

// Takes a full hh:mm:ss with two digits in each place. An empty text would make stoi throw, so
// readDump tests for one first.
int clockSeconds(const std::string& c) {
  return std::stoi(c.substr(0, 2)) * 3600 + std::stoi(c.substr(3, 2)) * 60 +
         std::stoi(c.substr(6, 2));
}

std::string clockOf(int s) {
  // The remainder of a negative number is negative in C++, hence the second step: -5 becomes
  // 86395, or 23:59:55. An origin worked back across midnight needs this.
  s = (s % 86400 + 86400) % 86400;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
  return text;
}

// x to the nearest integer, a half away from zero (四捨五入).
long long halfUp(long double x) {
  // Negative values are mirrored, because floor(x + 0.5) alone would take -2.5 to -2 instead of
  // -3.
  return x < 0 ? -static_cast<long long>(std::floor(-x + 0.5L))
               : static_cast<long long>(std::floor(x + 0.5L));
}

// The lesson as the dump states it.
struct Dumped {
  bool simulated = false, lines = false, wide = false;
  int origin = 0;
  std::string originClock;
  int km[6] = {};
  // No value means that the wave had not reached the station; 0 is a real arrival in the origin's
  // own second. Code below must therefore test the optional before its value.
  std::optional<int> after[2][6];  // seconds after the origin, P and S
  std::string clock[2][6];
  long double pSlope = 0, sSlope = 0;
};

Dumped readDump(const Json& d) {
  Dumped l;
  l.simulated = d.get("simulationDone")->number() == 1;
  l.lines = d.get("graphDone")->number() == 1;
  l.wide = d.get("farthestKm")->number() > 600;
  const auto& times = d.get("quakeTimes")->items;
  const auto& km = d.get("quakeKm")->items;
  l.originClock = times.at(0).text;
  l.origin = l.originClock.empty() ? 0 : clockSeconds(l.originClock);
  for (int i = 1; i <= 5; ++i) {
    l.km[i] = static_cast<int>(km.at(i).number());
    for (int w = 0; w < 2; ++w) {
      // Entry 0 is the origin, 1 to 5 are the P arrivals and 6 to 10 the S arrivals.
      const std::string& t = times.at(i + 5 * w).text;
      l.clock[w][i] = t;
      // Adding a day before the remainder carries an arrival over midnight: origin 23:59:15
      // (86355) and arrival 00:00:05 (5) give 50 s.
      if (!t.empty()) l.after[w][i] = (clockSeconds(t) - l.origin + 86400) % 86400;
    }
  }
  // Parsed as float and then widened, so the arithmetic starts from the float that the digits name
  // rather than from the decimal itself.
  l.pSlope = std::strtof(d.get("pSlope")->text.c_str(), nullptr);
  l.sSlope = std::strtof(d.get("sSlope")->text.c_str(), nullptr);
  return l;
}

// One question as the rules make it: its id, answer (digits, or hh:mm:ss), unit, tolerance, and
// texts its wording must hold (the pupil's own numbers).
struct Expected {
  std::string id, answer, unit;
  double tolerance;
  std::vector<std::string> inText, inExplanation;
  // Set for the warning questions of single stations; for the others the key must be missing from
  // the JSON.
  std::optional<bool> inTime;
};

// Formats a count of tenths: 54 gives "5.4". The sign is written apart because -3 / 10 is 0 and
// would lose it; -3 gives "-0.3".
std::string tenths(long long t) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%lld.%lld", t < 0 ? "-" : "", std::llabs(t) / 10,
                std::llabs(t) % 10);
  return text;
}

// The questions a lesson allows, worked from the dump by the README's rules.
std::vector<Expected> expectedQuestions(const Dumped& l, int n) {
  std::vector<Expected> out;
  if (!l.simulated) return out;
  auto name = [](int i) { return U8(kNames[i]); };
  // A slope is in rows per column, so slope × km per row × columns per second is a speed in km/s.
  // On the 600-km scale 0.756 × 200/70 × 2.5 gives 5.4.
  long double kmPerRow = l.wide ? 100.0L / 23.33L : 200.0L / 70.0L;
  long double columnsPerSecond = l.wide ? 1.5L : 2.5L;
  double distanceTolerance = l.wide ? 25 : 10;
  int axis = l.wide ? 900 : 600;
  // The speeds of the pupil's lines and their 大森 constant, as the record gives them (two
  // decimals), in hundredths.
  long long vsLine = halfUp(100 * l.sSlope * kmPerRow * columnsPerSecond);
  long double vpL = l.pSlope * kmPerRow * columnsPerSecond,
              vsL = l.sSlope * kmPerRow * columnsPerSecond;
  // k = 1 / (1/Vs − 1/Vp), in hundredths, from the unrounded speeds: 5.4 and 3.0 km/s give 675.
  long long kLine = halfUp(100 / (1 / vsL - 1 / vpL));

  long long vp = 0;
  int nearP = 0;
  for (int w = 0; w < 2; ++w) {
    // 0 stands for "none yet", which is free because stations count from 1. On equal distances the
    // lower station number stays.
    int near = 0, far = 0;
    for (int i = 1; i <= 5; ++i) {
      if (!l.after[w][i]) continue;
      if (!near || l.km[i] < l.km[near]) near = i;
      if (!far || l.km[i] > l.km[far]) far = i;
    }
    // Without two different distances and a later arrival at the farther station there is no
    // positive finite speed. The test also keeps the division below from a zero divisor.
    if (!near || l.km[far] == l.km[near] || *l.after[w][far] <= *l.after[w][near]) continue;
    // In tenths of km/s: 130 km in 24 s is 1300 / 24 = 54.2, rounded to 54 and shown as "5.4".
    long long v = halfUp(10.0L * (l.km[far] - l.km[near]) / (*l.after[w][far] - *l.after[w][near]));
    out.push_back({w == 0 ? "vp" : "vs",
                   tenths(v),
                   "km/s",
                   0.1,
                   {name(near), name(far), l.clock[w][near], l.clock[w][far],
                    std::to_string(l.km[near]), std::to_string(l.km[far])},
                   {tenths(v)},
                   std::nullopt});
    if (w == 0) vp = v, nearP = near;
  }
  if (vp > 0) {
    // Works with the speed already rounded to a tenth, as the pupil would: 108 km at 5.4 km/s is
    // 20 s, taken off the P arrival. The result can differ from the dump's origin, which is why it
    // is worked out here and not copied.
    long long travel = halfUp(l.km[nearP] / (vp / 10.0L));
    std::string origin = clockOf(l.origin + *l.after[0][nearP] - static_cast<int>(travel));
    out.push_back(
        {"origin", origin, "", 1, {name(nearP), l.clock[0][nearP]}, {origin}, std::nullopt});
  }
  std::vector<std::pair<int, int>> tremor;  // station, S − P
  for (int i = 1; i <= 5; ++i) {
    if (l.after[0][i] && l.after[1][i]) tremor.push_back({i, *l.after[1][i] - *l.after[0][i]});
  }
  if (l.lines && kLine > 0 && !tremor.empty()) {
    int low = 1 << 30, high = -1;
    for (auto [i, t] : tremor) low = std::min(low, t), high = std::max(high, t);
    int chosen = 0;
    for (int t = 10; t <= high; t += 10) {
      // Keeps to whole tens inside the range of the observed tremors, and to distances that still
      // fit on the graph's axis.
      if (t < low || halfUp(kLine * t / 100.0L) > axis) continue;
      // Picks the ten nearest the middle of the range; doubling both sides avoids halves. With low
      // 12 and high 47, the tens 20, 30 and 40 give 19, 1 and 21, so 30 wins. A tie keeps the
      // smaller.
      if (!chosen || std::abs(2 * t - low - high) < std::abs(2 * chosen - low - high)) chosen = t;
    }
    if (chosen) {
      std::string km = std::to_string(halfUp(kLine * chosen / 100.0L));
      out.push_back({"distance-from-ps",
                     km,
                     "km",
                     distanceTolerance,
                     {std::to_string(chosen) + " "},
                     {km},
                     std::nullopt});
    }
  }
  // The least-squares slope of a line through zero, k = Σ(d·t) / Σ(t²). For 70 km with 10 s and
  // 130 km with 20 s that is 3300 / 500 = 6.6.
  long long dt = 0, tt = 0;
  for (auto [i, t] : tremor) {
    if (t > 0) dt += static_cast<long long>(l.km[i]) * t, tt += static_cast<long long>(t) * t;
  }
  if (tt > 0) {
    std::string k = tenths(halfUp(10.0L * dt / tt));
    out.push_back(
        {"omori-k", k, "km/s", 0.2, {}, {std::to_string(dt), std::to_string(tt), k}, std::nullopt});
  }
  // The station with the earliest P arrival; when two share the second, the nearer one, and then
  // the lower number.
  int detector = 0;
  for (int i = 1; i <= 5; ++i) {
    if (!l.after[0][i]) continue;
    if (!detector || *l.after[0][i] < *l.after[0][detector] ||
        (*l.after[0][i] == *l.after[0][detector] && l.km[i] < l.km[detector]))
      detector = i;
  }
  if (!detector) return out;
  // Counted from the origin, not from the detection, so it compares directly with the S arrivals.
  int warning = *l.after[0][detector] + n;
  for (int i = 1; i <= 5; ++i) {
    if (i == detector || !l.after[1][i]) continue;
    // Negative when the S wave came before the warning. The answer keeps the sign, while the
    // explanation is searched for the size alone.
    int seconds = *l.after[1][i] - warning;
    out.push_back({"eew-" + name(i),
                   std::to_string(seconds),
                   U8(u8"秒"),
                   1,
                   {name(detector), name(i), l.clock[0][detector], l.clock[1][i],
                    std::to_string(l.km[i]) + " km",
                    n == 0 ? U8(u8"と同時") : std::to_string(n) + U8(u8" 秒後")},
                   {std::to_string(std::abs(seconds)) + U8(u8" 秒"), clockOf(l.origin + warning)},
                   seconds > 0});
  }
  if (l.lines && warning > 0) {
    // How far the S wave has spread when the warning comes, from the rounded line speed: 300
    // hundredths × 15 s / 100 = 45 km. A radius beyond the axis cannot be read off the graph and
    // gives no question.
    long long radius = halfUp(vsLine * warning / 100.0L);
    if (radius <= axis) {
      out.push_back({"eew-radius",
                     std::to_string(radius),
                     "km",
                     distanceTolerance,
                     {name(detector), l.clock[0][detector]},
                     {std::to_string(warning), std::to_string(radius)},
                     std::nullopt});
    }
  }
  return out;
}

// The questions file against the rules' questions.
void expectQuestions(const std::string& text, const std::vector<Expected>& expected, int n) {
  std::string error;
  std::optional<Json> json = parseJson(text, error);
  ASSERT_TRUE(json) << error << "\n" << text;
  ASSERT_EQ(json->kind, Json::kObject);
  ASSERT_TRUE(json->get("eew") && json->get("questions"));
  EXPECT_EQ(json->get("eew")->text, std::to_string(n));
  const auto& questions = json->get("questions")->items;
  std::vector<std::string> ids, wanted;
  // A question without an id becomes "?", so the comparison below fails with a readable list
  // instead of following a null pointer.
  for (const Json& q : questions) ids.push_back(q.get("id") ? q.get("id")->text : "?");
  for (const Expected& e : expected) wanted.push_back(e.id);
  // Fatal on purpose: the loop below indexes both lists with the same i and needs them equally
  // long.
  ASSERT_EQ(ids, wanted) << text;
  for (size_t i = 0; i < expected.size(); ++i) {
    const Json& q = questions[i];
    const Expected& e = expected[i];
    SCOPED_TRACE(e.id);
    for (const char* key : {"id", "text", "answer", "unit", "tolerance", "explanation"}) {
      ASSERT_TRUE(q.get(key)) << key;
    }
    const Json& answer = *q.get("answer");
    // The kind is checked apart from the text, because the reader stores a number and a string of
    // the same digits alike.
    EXPECT_EQ(answer.kind, e.id == "origin" ? Json::kString : Json::kNumber);
    // Compares the spelling, so 5.40 for 5.4 would fail.
    EXPECT_EQ(answer.text, e.answer);
    EXPECT_EQ(q.get("unit")->text, e.unit);
    EXPECT_EQ(q.get("tolerance")->kind, Json::kNumber);
    EXPECT_EQ(q.get("tolerance")->number(), e.tolerance);
    const std::string& t = q.get("text")->text;
    const std::string& x = q.get("explanation")->text;
    for (const std::string& s : e.inText)
      EXPECT_NE(t.find(s), std::string::npos) << s << " in " << t;
    for (const std::string& s : e.inExplanation)
      EXPECT_NE(x.find(s), std::string::npos) << s << " in " << x;
    // Japanese for the pupil: kana in both, no ASCII control character.
    EXPECT_NE(t.find(U8(u8"な")), std::string::npos) << t;
    EXPECT_NE(x.find(U8(u8"す")), std::string::npos) << x;
    const Json* inTime = q.get("inTime");
    EXPECT_EQ(inTime != nullptr, e.inTime.has_value());
    if (inTime && e.inTime) {
      EXPECT_EQ(inTime->kind, Json::kBool);
      EXPECT_EQ(inTime->boolean, *e.inTime);
    }
  }
}

class Questions : public Replay {
 protected:
  void SetUp() override {
    Replay::SetUp();
    copyDeliveredMap();
  }
};

std::string clockLine(int seconds) {
  return "clock " + clockOf(seconds) + "\nwait 1500\n";
}

}  // namespace

// For every lesson one script writes the dump and all question files in the same state, so the
// expected questions can be worked out from the dump alone. The asserts on the dump first make
// sure that the lesson really shows the case its table row is meant for.
TEST_F(Questions, WholeLessonsAgainstTheRulesWorkedFromTheDump) {
  enum Ending { kLines, kEsc, kNoLines };
  const struct {
    const char* what;
    int clock;  // seconds since midnight at virtual 0
    int x, y;   // the hypocentre
    Ending ending;
    bool wide;
    bool surface = false;  // a station at 0 km
  } lessons[] = {
      {"600-km scale, deep", 9 * 3600 + 41 * 60 + 7, 380, 290, kLines, false},
      {"900-km scale", 13 * 3600 + 5 * 60 + 50, 100, 300, kLines, true},
      // Shallow, between two stations: at N = 10 the warning comes too late for the second one.
      {"past midnight, shallow", 23 * 3600 + 59 * 60 + 15, 274, 206, kLines, false},
      {"stopped by Esc", 10 * 3600 + 20 * 60, 380, 290, kEsc, false},
      {"without lines, 900-km scale", 14 * 3600 + 2 * 60 + 40, 600, 250, kNoLines, true},
      // On the surface right under 松本: 0 km, no travel time, no initial tremor there.
      {"on the surface under a station", 11 * 3600 + 30 * 60 + 25, 320, 201, kLines, false, true},
  };
  bool sawLate = false, sawZero = false, sawInTime = false, sawMissing = false;
  for (const auto& l : lessons) {
    SCOPED_TRACE(l.what);
    std::string script = clockLine(l.clock);
    if (l.ending == kEsc) {
      script += lesson::simulation(l.x, l.y, 0);
      // Turns the simulation's own wait of 0 into a minute of waves followed by Esc. If the script
      // helper stopped writing "wait 0", find() would give npos and replace() would throw.
      script.replace(script.find("wait 0\n"), 7, "wait 60000\nkey esc\nwait 2000\n");
      script += "click 280 350\nwait 1500\n";  // the graph section, no lines
    } else {
      script += lesson::simulation(l.x, l.y, 300000);
      if (l.ending == kLines) {
        // A first run just to learn the arrivals: the points for the lines depend on them. The
        // full script then starts over and repeats the same simulation before it draws.
        run(script);
        QuakeRecord first = quakeRecord;
        ASSERT_EQ(first.simulationDone, 1);
        for (int i = 1; i <= 10; ++i) ASSERT_FALSE(first.quakeTimes[i].empty()) << i;
        script += lesson::graph(lesson::places(first));
      }
    }
    script +=
        "dump d.json\nquestions q.json\nquestions q0.json 0\nquestions q5.json 5\n"
        "questions q10.json 10\nquestions q30.json 30\n";
    ASSERT_EQ(run(script), 0) << errors_.str();
    std::string error;
    std::optional<Json> dump = parseJson(read("d.json"), error);
    ASSERT_TRUE(dump) << error;
    Dumped d = readDump(*dump);
    ASSERT_TRUE(d.simulated);
    ASSERT_EQ(d.lines, l.ending == kLines);
    ASSERT_EQ(d.wide, l.wide);
    int missing = 0;
    for (int w = 0; w < 2; ++w) {
      for (int i = 1; i <= 5; ++i) missing += !d.after[w][i];
    }
    ASSERT_EQ(missing > 0, l.ending == kEsc);
    bool wrapped = false;
    for (int w = 0; w < 2; ++w) {
      // Zero-padded clock texts sort in time order, so an arrival that reads earlier than the
      // origin lies past midnight. Testing the optional first keeps out empty texts, which would
      // sort before everything.
      for (int i = 1; i <= 5; ++i) wrapped |= d.after[w][i] && d.clock[w][i] < d.originClock;
    }
    ASSERT_EQ(wrapped, l.clock > 23 * 3600);
    // Starts at index 1, as km[0] is no station and stays 0.
    ASSERT_EQ(std::count(d.km + 1, d.km + 6, 0) > 0, l.surface);
    EXPECT_EQ(read("q.json"), read("q5.json"));  // 5 s by default
    // 30 s, the longest delay, besides: the only one that comes after a second station's S wave.
    for (int n : {0, 5, 10, 30}) {
      SCOPED_TRACE(n);
      std::vector<Expected> expected = expectedQuestions(d, n);
      // Appended, not "q" + a temporary: GCC 12's Release build takes that for an overlapping copy.
      expectQuestions(read(std::string("q").append(std::to_string(n)).append(".json")), expected,
                      n);
      bool lines = false;
      for (const Expected& e : expected) {
        lines |= e.id == "distance-from-ps" || e.id == "eew-radius";
        // The conditional picks which flag to set: in time, late when the answer starts with a
        // minus sign, else zero seconds.
        if (e.inTime) (*e.inTime ? sawInTime : e.answer[0] == '-' ? sawLate : sawZero) = true;
      }
      EXPECT_EQ(lines, l.ending == kLines);
      int stations = 0;
      for (const Expected& e : expected) stations += e.inTime.has_value();
      // With all arrivals there are four such questions, one for each station but the detector;
      // fewer means that some S time was missing.
      sawMissing |= stations < 4;
    }
  }
  // The table covers the warning in time, at the S wave's second and too late, and a station left
  // without its question.
  EXPECT_TRUE(sawLate);
  EXPECT_TRUE(sawZero);
  EXPECT_TRUE(sawInTime);
  EXPECT_TRUE(sawMissing);
}

TEST_F(Questions, NoneBeforeASimulationAndNTakenOnlyFromZeroToThirty) {
  ASSERT_EQ(run("wait 2500\nquestions q.json\nquestions q30.json 30\n"), 0) << errors_.str();
  // Compared byte for byte, so this also fixes the layout of an empty list and the default N of 5.
  EXPECT_EQ(read("q.json"), "{\n  \"eew\": 5,\n  \"questions\": []\n}\n");
  EXPECT_EQ(read("q30.json"), "{\n  \"eew\": 30,\n  \"questions\": []\n}\n");
  // The parser's own test holds the refused forms; the runner stops before anything runs.
  EXPECT_EQ(run("wait 10\nquestions q31.json 31\n"), kBadScript);
  EXPECT_NE(errors_.str().find("line 2: questions needs one file name and N 0-30"),
            std::string::npos)
      << errors_.str();
  // The wait before the refused line is valid, so a missing file alone would not show where the
  // script stopped; the message's line number does.
  EXPECT_FALSE(fs::exists("q31.json"));
}
