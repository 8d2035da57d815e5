#include "app/pupil_record.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "app/json_reader.h"
#include "app/lesson_state.h"
#include "graph/graph_frame.h"
#include "graph/graph_records.h"
#include "simulation/quake_record.h"
#include "simulation/simulation_section.h"

namespace {

// The longest 振り返り and answer a record keeps, in characters.
constexpr size_t kReflectionLimit = 400;
constexpr size_t kAnswerLimit = 100;

// Exact products and quotients of a float's value and the scales' factors.
__extension__ typedef unsigned __int128 Wide;

// The file's texts are UTF-8 whatever the program's own texts are (Shift-JIS).
std::string_view utf8(std::u8string_view s) {
  return {reinterpret_cast<const char*>(s.data()), s.size()};
}

// The stations in the order of `stations`, as the record names them.
const std::u8string_view kStationNames[6] = {u8"",     u8"大阪", u8"岐阜",
                                             u8"松本", u8"会津", u8"石巻"};

// A line's slope as the tool can draw it (from 1 row in 450 columns to 210 rows in one) is
// M × 2^E with M below 2^24 and E from -35 to -11; anything else is no line.
bool splitSlope(float slope, uint64_t& mantissa, int& exponent) {
  if (!std::isfinite(slope) || slope < 0x1p-12f || slope > 0x1p12f) return false;
  int e = 0;
  float fraction = std::frexp(slope, &e);
  mantissa = static_cast<uint64_t>(std::ldexp(fraction, 24));
  exponent = e - 24;
  return true;
}

// km/s a unit of slope stands for, times 100: (km per row) × (columns per second), 200/70 × 2.5
// on the 600-km scale, 100/23.33 × 1.5 on the 900-km scale.
void speedFactor(bool wide, uint64_t& numerator, uint64_t& denominator) {
  numerator = wide ? 1500000 : 5000;
  denominator = wide ? 2333 : 7;
}

// n / d rounded to the nearest integer, an exact half to the even one.
long long roundedQuotient(Wide n, Wide d) {
  Wide q = n / d, r = n % d;
  if (2 * r > d || (2 * r == d && (q & 1))) ++q;
  return static_cast<long long>(q);
}

std::string hundredthsText(long long h) {
  std::string sign = h < 0 ? "-" : "";
  unsigned long long a = h < 0 ? 0ULL - static_cast<unsigned long long>(h) : h;
  std::string frac = std::to_string(100 + a % 100).substr(1);
  return sign + std::to_string(a / 100) + "." + frac;
}

std::string twoDigits(int v) {
  return std::string{static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
}

std::string isoTime(const RecordTime& t) {
  return std::to_string(t.year) + "-" + twoDigits(t.month) + "-" + twoDigits(t.day) + "T" +
         twoDigits(t.hour) + ":" + twoDigits(t.minute) + ":" + twoDigits(t.second);
}

// A field as written: quoted only when it holds a comma, a quote, CR or LF.
void addField(std::string& csv, std::string_view s) {
  if (s.find_first_of(",\"\r\n") == std::string_view::npos) {
    csv += s;
    return;
  }
  csv += '"';
  for (char c : s) {
    if (c == '"') csv += '"';
    csv += c;
  }
  csv += '"';
}

// A line of the header block.
void addValue(std::string& csv, std::u8string_view key, std::string_view value) {
  csv += utf8(key);
  csv += ',';
  addField(csv, value);
  csv += "\r\n";
}

constexpr char32_t kMalformed = 0xFFFFFFFF;

// The next character of UTF-8 text from `i`, or kMalformed (taking one byte).
char32_t nextChar(std::string_view s, size_t& i) {
  char32_t cp = 0;
  size_t n = utf8Length(s, i, &cp);
  i += n ? n : 1;
  return n ? cp : kMalformed;
}

// Characters a record leaves out of typed text: the controls, and the formatting characters that
// would turn the text around it (or a reason shown beside it) the other way.
bool leftOut(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::optional<int> clockSeconds(std::string_view clock) {
  if (clock.size() != 8 || clock[2] != ':' || clock[5] != ':') return std::nullopt;
  int field[3];
  for (int i = 0; i < 3; ++i) {
    char a = clock[3 * i], b = clock[3 * i + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return std::nullopt;
    field[i] = (a - '0') * 10 + (b - '0');
  }
  if (field[0] > 23 || field[1] > 59 || field[2] > 59) return std::nullopt;
  return field[0] * 3600 + field[1] * 60 + field[2];
}

std::string recordText(std::string_view typed, size_t limit) {
  std::string out;
  size_t kept = 0;
  for (size_t i = 0; i < typed.size() && kept < limit;) {
    size_t from = i;
    char32_t c = nextChar(typed, i);
    // Malformed bytes are no character the pupil typed.
    if (c == kMalformed || leftOut(c)) continue;
    // Appended before the first kept character rather than inserted after: GCC 12 at -O3 warns
    // (-Wrestrict) about an insert at the front.
    if (out.empty() && std::u32string_view(U"=+-@").find(c) != std::u32string_view::npos) {
      out += '\'';
    }
    out.append(typed.substr(from, i - from));
    ++kept;
  }
  return out;
}

bool lineSpeedHundredths(float slope, bool wide, long long& hundredths) {
  uint64_t m = 0, num = 0, den = 0;
  int e = 0;
  if (!splitSlope(slope, m, e)) return false;
  speedFactor(wide, num, den);
  // slope × num / den with slope = m / 2^-e (e is negative in the drawable range).
  hundredths = roundedQuotient(Wide{m} * num, Wide{den} << -e);
  return true;
}

bool omoriHundredths(float pSlope, float sSlope, bool wide, long long& hundredths) {
  uint64_t mp = 0, ms = 0, num = 0, den = 0;
  int ep = 0, es = 0;
  if (!splitSlope(pSlope, mp, ep) || !splitSlope(sSlope, ms, es)) return false;
  speedFactor(wide, num, den);
  // k = c·p·s / (p − s) for the factor c: with e the smaller exponent, p − s = (a − b)·2^e and
  // p·s / (p − s) = mp·ms·2^max(ep, es) / (a − b).
  int e = std::min(ep, es);
  Wide a = Wide{mp} << (ep - e), b = Wide{ms} << (es - e);
  if (a == b) return false;
  Wide difference = a > b ? a - b : b - a;
  long long k = roundedQuotient(Wide{num} * mp * ms, (Wide{den} * difference) << -std::max(ep, es));
  hundredths = a > b ? k : -k;
  return true;
}

bool parseRecordThinking(std::string_view json, RecordThinking& out) {
  out = RecordThinking{};
  JsonValue v;
  if (!parseJson(json, v, 4) || v.kind != JsonValue::kObject) return false;
  RecordThinking t;
  bool ok = true;
  for (size_t i = 0; ok && i < v.names.size(); ++i) {
    const std::string& key = v.names[i];
    const JsonValue& m = v.items[i];
    if (key == "n") {
      long long n = 0;
      if (m.kind == JsonValue::kNull) continue;
      ok = jsonInteger(m, 0, 30, n);
      t.warningSeconds = static_cast<int>(n);
    } else if (key == "reflection") {
      ok = m.kind == JsonValue::kString;
      t.reflection = m.text;
    } else if (key == "answers") {
      ok = m.kind == JsonValue::kArray && m.items.size() <= 100;
      for (size_t q = 0; ok && q < m.items.size(); ++q) {
        const JsonValue& a = m.items[q];
        RecordAnswer answer;
        ok = a.kind == JsonValue::kObject;
        for (size_t f = 0; ok && f < a.names.size(); ++f) {
          const std::string& field = a.names[f];
          const JsonValue& value = a.items[f];
          ok = value.kind == JsonValue::kString;
          if (field == "id") {
            answer.id = value.text;
          } else if (field == "answer") {
            answer.answer = value.text;
          } else if (field == "mark") {
            ok = ok &&
                 (value.text.empty() || value.text == utf8(u8"○") || value.text == utf8(u8"×"));
            answer.mark = value.text;
          } else {
            ok = false;
          }
        }
        ok = ok && !answer.id.empty();
        t.answers.push_back(std::move(answer));
      }
    } else {
      ok = false;
    }
  }
  if (ok) out = std::move(t);
  return ok;
}

std::string pupilRecordCsv(std::string_view name, const RecordTime& savedAt,
                           const RecordThinking& thinking) {
  const QuakeRecord& q = quakeRecord;
  // On the result panel the run's arrivals are on screen before the finish step sets the flag.
  bool simulated = q.simulationDone == 1 || simulationResultsShown;
  bool graphed = simulated && graphDone == 1;
  std::optional<int> origin;
  if (simulated) origin = clockSeconds(q.quakeTimes[0]);

  std::string depth, vp, vs, k;
  if (simulated) depth = std::to_string(q.quakeKm[0]);
  if (graphed) {
    bool wide = wideGraphScale();
    long long h = 0;
    if (lineSpeedHundredths(travelTimeLines.pSlope, wide, h)) vp = hundredthsText(h);
    if (lineSpeedHundredths(travelTimeLines.sSlope, wide, h)) vs = hundredthsText(h);
    if (omoriHundredths(travelTimeLines.pSlope, travelTimeLines.sSlope, wide, h)) {
      k = hundredthsText(h);
    }
  }
  std::u8string_view state = graphed     ? u8"グラフ完成"
                             : simulated ? u8"シミュレーション済み"
                                         : u8"シミュレーション前";

  std::string csv = "\xEF\xBB\xBF";
  addValue(csv, u8"ポトラン記録", "2");
  addValue(csv, u8"名前", recordText(name));
  addValue(csv, u8"保存日時", isoTime(savedAt));
  addValue(csv, u8"状態", utf8(state));
  addValue(csv, u8"発生時刻", origin ? std::string_view(q.quakeTimes[0]) : "");
  addValue(csv, u8"震源の深さ (km)", depth);
  addValue(csv, u8"P 波の速さ (km/s)", vp);
  addValue(csv, u8"S 波の速さ (km/s)", vs);
  addValue(csv, u8"大森定数 k (km/s)", k);
  bool asked = thinking.warningSeconds >= 0 && thinking.warningSeconds <= 30;
  addValue(csv, u8"P 波検知から速報まで (s)", asked ? std::to_string(thinking.warningSeconds) : "");
  addValue(csv, u8"振り返り", recordText(thinking.reflection, kReflectionLimit));
  csv += "\r\n";
  csv += utf8(
      u8"観測点,震源からの距離 (km),P 波の到着時刻,S 波の到着時刻,P 波が届くまで (s),S "
      u8"波が届くまで (s),初期微動継続時間 (s)\r\n");
  for (int i = 1; i <= 5; ++i) {
    // Distance, P and S arrival, P and S after the origin, S - P; empty where unknown.
    std::string cell[6];
    if (simulated) {
      cell[0] = std::to_string(q.quakeKm[i]);
      std::optional<int> after[2];
      for (int wave = 0; wave < 2; ++wave) {
        const std::string& clock = q.quakeTimes[i + 5 * wave];
        std::optional<int> arrival = clockSeconds(clock);
        if (!arrival) continue;
        cell[1 + wave] = clock;
        // An arrival whose clock reads earlier than the origin came on the next day.
        if (origin) after[wave] = (*arrival - *origin + 86400) % 86400;
        if (after[wave]) cell[3 + wave] = std::to_string(*after[wave]);
      }
      if (after[0] && after[1]) cell[5] = std::to_string(*after[1] - *after[0]);
    }
    csv += utf8(kStationNames[i]);
    for (const std::string& c : cell) (csv += ',') += c;
    csv += "\r\n";
  }
  csv += utf8(u8"\r\n問題,解答,正誤\r\n");
  for (const RecordAnswer& a : thinking.answers) {
    addField(csv, recordText(a.id, kAnswerLimit));
    csv += ',';
    addField(csv, recordText(a.answer, kAnswerLimit));
    csv += ',';
    if (a.mark == utf8(u8"○") || a.mark == utf8(u8"×")) csv += a.mark;
    csv += "\r\n";
  }
  csv += utf8(u8"\r\n再開,値\r\n");
  for (const auto& [key, value] : resumeRows()) {
    csv += key;
    csv += ',';
    csv += value;
    csv += "\r\n";
  }
  return csv;
}
