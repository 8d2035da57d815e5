/*
 * Saves the lesson held in the shared records and restores it from either of two texts: the JSON
 * dump made by saveLesson, or a pupil's CSV record whose last block holds the pairs from
 * resumeRows. restoreLesson decodes the text, picks the reader by its first character and has the
 * result checked by mismatch. Both readers fill a separate Lesson, and only an accepted one is
 * installed for good, so a refusal leaves the shared records as they were and gives a reason.
 * current and install also lend the shared records briefly to functions that work on those.
 */
#include "app/lesson_state.h"

#include <cmath>
#include <cstdint>
#include <optional>

#include "app/json_reader.h"
#include "app/pupil_record.h"
#include "graph/arrival_points.h"
#include "graph/graph_frame.h"
#include "graph/graph_records.h"
#include "simulation/quake_record.h"
#include "simulation/simulation_section.h"

namespace {

// The file's texts and the reasons are UTF-8 whatever the program's own texts are (Shift-JIS).
std::string u8s(std::u8string_view s) {
  // char8_t and char are distinct types, so the same bytes are viewed as char; nothing is
  // converted.
  return {reinterpret_cast<const char*>(s.data()), s.size()};
}

// Indexed by station number from 1. These names are also row keys of the record, so altering one
// makes earlier records fail to match.
const std::u8string_view kStationNames[6] = {u8"",     u8"大阪", u8"岐阜",
                                             u8"松本", u8"会津", u8"石巻"};

// Every shared record a lesson builds.
struct Lesson {
  QuakeRecord quake;
  GraphAxes axes;
  ArrivalPoints points;
  TravelTimeLines lines;
  float graphDone = 0;
};

Lesson current() {
  // The values must follow the order of Lesson's fields.
  return Lesson{quakeRecord, graphAxes, arrivalPoints, travelTimeLines, graphDone};
}

// Replaces all five together, since the checks in mismatch hold between them. With current it
// forms the swap used by fillPoints and readRecord: copy, install, work, install the copy.
void install(const Lesson& l) {
  quakeRecord = l.quake;
  graphAxes = l.axes;
  arrivalPoints = l.points;
  travelTimeLines = l.lines;
  graphDone = l.graphDone;
}

// ---- The saved text (the runner's dump) ----

std::string real(float v) {
  return jsonReal(v);
}

// Escapes only quotes and backslashes, which is enough for clock texts; a raw control character
// would be refused by the JSON reader.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

template <typename T, typename F>
std::string list(const T* values, int first, int last, F f) {
  std::string out = "[";
  for (int i = first; i <= last; ++i) out += (i > first ? ", " : "") + f(values[i]);
  return out + "]";
}

// ---- Clock texts ----

// Seconds since midnight of hh:mm:ss, or of h:mm:ss where `loose` (a spreadsheet drops the
// hour's leading zero when it saves a time again).
std::optional<int> clockValue(std::string_view t, bool loose) {
  if (loose && t.size() == 7) {
    // Seven characters are accepted only with a digit in front: 9:05:07 is read as 09:05:07,
    // giving 32707.
    if (t[0] < '0' || t[0] > '9') return std::nullopt;
    return clockSeconds(std::string("0") + std::string(t));
  }
  return clockSeconds(t);
}

std::string clockText(int seconds) {
  // One character for each digit, so seconds must lie in 0 to 359999. For 32707 the hour gives 0
  // and 9, the minutes 54 % 6 = 0 and 545 % 10 = 5, and 7 seconds remain: 09:05:07.
  char t[9] = {char('0' + seconds / 36000),   char('0' + seconds / 3600 % 10), ':',
               char('0' + seconds / 600 % 6), char('0' + seconds / 60 % 10),   ':',
               char('0' + seconds % 60 / 10), char('0' + seconds % 10),        '\0'};
  return t;
}

// ---- Checks: the records as the program can leave them on the title screen ----

// The latest an arrival is taken after its origin: the waves reach the farthest station in
// about 5 minutes; more than an hour is another earthquake's time (or a time before the origin,
// read on the next day).
constexpr int kLatestArrival = 3600;

// The origin column the lines were drawn from: the one that gives both stored slopes exactly as
// the line tool works them out from the end points (a column is only ever the origin's
// 60-133). None where no column does.
std::optional<int> lineOrigin(const TravelTimeLines& t) {
  for (int x0 = 60; x0 <= 133; ++x0) {
    // Later columns lie even further right, so none of them can fit; stopping here also keeps the
    // divisors positive.
    if (t.pEndX <= x0 || t.sEndX <= x0) break;
    // Exact comparison works for a record because readRecord computes its slopes with this same
    // expression. A P end at (360, 90) gives 150 / 300 = 0.5 at column 60 but 150 / 299 at column
    // 61.
    float p = static_cast<float>(int16_t(240 - t.pEndY)) / int16_t(t.pEndX - x0);
    float s = static_cast<float>(int16_t(240 - t.sEndY)) / int16_t(t.sEndX - x0);
    if (p == t.pSlope && s == t.sSlope) return x0;
  }
  return std::nullopt;
}

bool endInPlotArea(int x, int y) {
  // Row 240 is the graph's zero line; leaving it out keeps both slopes above 0, and
  // readVerticalAxis divides by them.
  return x > 60 && x <= 510 && y >= 30 && y <= 239;
}

// A pixel of the cross-section that gives the depth and all five distances.
bool hypocentreFound(const QuakeRecord& q) {
  // Tries the pixels one by one, because the stored whole kilometres do not lead back to a single
  // point. Rows of another depth are skipped before the longer scan along the columns.
  for (int y = 201; y <= 393; ++y) {
    if (depthAt(y) != q.quakeKm[0]) continue;
    for (int x = 50; x <= 635; ++x) {
      bool all = true;
      for (int i = 1; i <= 5 && all; ++i) all = distanceTo(i, x, y) == q.quakeKm[i];
      if (all) return true;
    }
  }
  return false;
}

std::string station(int i) {
  return u8s(kStationNames[i]);
}

std::string waveName(int wave) {
  return wave == 0 ? "P" : "S";
}

// The reason why the records could not stand as they are, or empty.
std::string mismatch(const Lesson& l) {
  const QuakeRecord& q = l.quake;
  // The order of the checks matters: later ones may rely on those above, as the dereferences of
  // clockValue below rely on the clock format check.
  if ((q.simulationDone != 0 && q.simulationDone != 1) || (l.graphDone != 0 && l.graphDone != 1)) {
    return u8s(u8"シミュレーションやグラフが済んだかどうかの値が 0 でも 1 でもありません。");
  }
  if (l.graphDone == 1 && q.simulationDone != 1) {
    return u8s(u8"シミュレーションをしていないのに、グラフが完成したことになっています。");
  }
  for (int i = 0; i <= 10; ++i) {
    if (!q.quakeTimes[i].empty() && !clockValue(q.quakeTimes[i], false)) {
      return u8s(u8"時刻が「時:分:秒」の形ではありません。");
    }
  }
  bool quake = !q.quakeTimes[0].empty();
  if (q.simulationDone == 1 && !quake) {
    return u8s(u8"シミュレーション済みなのに、地震発生時刻がありません。");
  }
  if (!quake) {
    // Without an origin time there is no earthquake yet, so the distances and arrival times must
    // still be 0 or blank.
    bool empty = q.farthestKm == 0;
    for (int i = 0; i <= 5; ++i) empty = empty && q.quakeKm[i] == 0;
    for (int i = 1; i <= 10; ++i) empty = empty && q.quakeTimes[i].empty();
    if (!empty) return u8s(u8"地震発生時刻がないのに、震源や到着時刻の値があります。");
  } else {
    if (!hypocentreFound(q)) {
      return u8s(
          u8"震源の深さと各観測点の震源からの距離が、断面図のどの震源の位置にも合いません。");
    }
    // Until the run is finished the farthest distance must be 0; restoreLesson fills it in
    // afterwards.
    float farthest = q.simulationDone == 1 ? farthestStationKm(q) : 0;
    if (q.farthestKm != farthest) {
      return u8s(u8"最も遠い観測点の距離が、各観測点の距離と合いません。");
    }
    int origin = *clockValue(q.quakeTimes[0], false);
    std::optional<int> after[11];
    for (int i = 1; i <= 10; ++i) {
      if (q.quakeTimes[i].empty()) continue;
      // Counted round midnight: origin 23:59:50 and arrival 00:00:20 give 30 seconds. An arrival
      // 10 seconds before the origin becomes 86390, which the limit refuses.
      after[i] = (*clockValue(q.quakeTimes[i], false) - origin + 86400) % 86400;
      if (*after[i] > kLatestArrival) {
        return station(i <= 5 ? i : i - 5) + u8s(u8"の ") + waveName(i > 5) +
               u8s(u8" 波の到着時刻が、地震発生時刻より前か、1 時間以上あとです。");
      }
    }
    for (int i = 1; i <= 5; ++i) {
      // An S arrival needs a P arrival no later than itself; a P arrival alone is accepted.
      if (after[i + 5] && (!after[i] || *after[i + 5] < *after[i])) {
        return station(i) + u8s(u8"の S 波が P 波より先に着いたことになっています。");
      }
    }
    // A front passes every nearer station in the step it passes a station or before; the
    // stations of one step are read one after another, so a clock may tick between them.
    for (int wave = 0; wave < 2; ++wave) {
      for (int i = 1; i <= 5; ++i) {
        for (int j = 1; j <= 5; ++j) {
          // Looks only at pairs where i is nearer and the wave has reached j. If j is reached at
          // 30 seconds, i must be reached by 31. Equal distances are not compared.
          if (q.quakeKm[i] >= q.quakeKm[j] || !after[j + 5 * wave]) continue;
          if (!after[i + 5 * wave] || *after[i + 5 * wave] > *after[j + 5 * wave] + 1) {
            return waveName(wave) + u8s(u8" 波が、近い") + station(i) + u8s(u8"より遠い") +
                   station(j) + u8s(u8"に先に着いたことになっています。");
          }
        }
      }
    }
  }
  const GraphAxes& a = l.axes;
  // Both 0 is taken as no axis drawn yet. Otherwise the axis must start at the half minute at or
  // below the origin: 36047 gives 36030.
  if (a.originSeconds != 0 || a.axisStartSeconds != 0) {
    float whole = std::floor(a.originSeconds);
    if (q.simulationDone != 1 || whole != a.originSeconds || a.originSeconds < 0 ||
        a.originSeconds >= 86400 ||
        a.axisStartSeconds != a.originSeconds - std::fmod(a.originSeconds, 30.0f)) {
      return u8s(u8"グラフの時刻の軸の値が、地震発生時刻から描いたものになっていません。");
    }
  }
  const TravelTimeLines& t = l.lines;
  if (l.graphDone != 1) {
    if (t.pEndX || t.pEndY || t.sEndX || t.sEndY || t.pSlope != 0 || t.sSlope != 0) {
      return u8s(u8"グラフが完成していないのに、線の値があります。");
    }
  } else if (!endInPlotArea(t.pEndX, t.pEndY) || !endInPlotArea(t.sEndX, t.sEndY) ||
             !lineOrigin(t)) {
    return u8s(u8"P 波と S 波の線の終点と傾きが合いません。");
  }
  const ArrivalPoints& p = l.points;
  for (int i = 1; i <= 10; ++i) {
    float s = p.arrivalSeconds[i];
    // Written as negated ranges so that NaN, which fails these comparisons, is refused too.
    if (!(s >= 0 && s < 2 * 86400 && std::floor(s) == s) || !(std::fabs(p.expectedX[i]) < 1e5f) ||
        !(std::fabs(p.expectedY[i]) < 1e5f)) {
      return u8s(u8"グラフの点の値が、時刻や位置になっていません。");
    }
  }
  return {};
}

// The arrival points' caches as a lesson on this earthquake leaves them once both waves' points
// have been plotted and the analysis has drawn them; empty where no graph of it was drawn. (A
// record holds no placed points: the graph section starts its plotting again.)
void fillPoints(Lesson& l) {
  // Needs the other records of l already checked. The points start empty and stay so unless the
  // axes were drawn from this earthquake's own origin time.
  l.points = ArrivalPoints{};
  const QuakeRecord& q = l.quake;
  if (q.simulationDone != 1 || (l.axes.originSeconds == 0 && l.axes.axisStartSeconds == 0) ||
      l.axes.originSeconds != clockTextSeconds(q.quakeTimes[0])) {
    return;
  }
  // computeExpectedPoints works on the shared records, so l takes their place for the calls and
  // the saved ones return afterwards. A return added between the two installs would leave l in
  // place.
  Lesson saved = current();
  install(l);
  computeExpectedPoints(Wave::P);
  computeExpectedPoints(Wave::S);
  for (int i = 1; i <= 10; ++i) {
    if (q.quakeTimes[i].empty()) arrivalPoints.arrivalSeconds[i] = 0;
  }
  l.points = arrivalPoints;
  install(saved);
}

// ---- Reading the saved text ----

bool readDump(std::string_view text, Lesson& l, std::string& reason) {
  const std::string damaged = u8s(u8"保存した授業の記録が壊れています（");
  JsonValue v;
  if (!parseJson(text, v, 3) || v.kind != JsonValue::kObject) {
    reason = damaged + u8s(u8"JSON として読めません）。");
    return false;
  }
  const char* const keys[] = {
      "simulationDone", "farthestKm", "quakeTimes", "quakeKm",  "originSeconds", "axisStartSeconds",
      "arrivalSeconds", "expectedX",  "expectedY",  "pEndX",    "pEndY",         "sEndX",
      "sEndY",          "pSlope",     "sSlope",     "graphDone"};
  // Together with the lookup of each key below, the count rules out unknown and repeated names.
  if (v.names.size() != std::size(keys)) {
    reason = damaged + u8s(u8"項目の数が違います）。");
    return false;
  }
  auto bad = [&](const char* key) {
    reason = damaged + key + u8s(u8" の値）。");
    return false;
  };
  for (const char* key : keys) {
    const JsonValue* m = v.member(key);
    if (!m) {
      reason = damaged + key + u8s(u8" がありません）。");
      return false;
    }
    std::string_view k = key;
    // Fills out[first] onward, leaving slot 0 untouched when first is 1; the length must match
    // exactly.
    auto floats = [&](float* out, int first, int count) {
      if (m->kind != JsonValue::kArray || m->items.size() != size_t(count)) return false;
      for (int i = 0; i < count; ++i) {
        if (!jsonFloat(m->items[i], out[first + i])) return false;
      }
      return true;
    };
    auto int16 = [&](const JsonValue& item, int16_t& out) {
      long long n = 0;
      // The range is checked before the cast, so 40000 is refused instead of wrapping.
      if (!jsonInteger(item, INT16_MIN, INT16_MAX, n)) return false;
      out = static_cast<int16_t>(n);
      return true;
    };
    bool ok = true;
    if (k == "quakeTimes") {
      ok = m->kind == JsonValue::kArray && m->items.size() == 11;
      for (int i = 0; ok && i < 11; ++i) {
        ok = m->items[i].kind == JsonValue::kString;
        if (ok) l.quake.quakeTimes[i] = m->items[i].text;
      }
    } else if (k == "quakeKm") {
      ok = m->kind == JsonValue::kArray && m->items.size() == 6;
      for (int i = 0; ok && i < 6; ++i) ok = int16(m->items[i], l.quake.quakeKm[i]);
    } else if (k == "arrivalSeconds") {
      ok = floats(l.points.arrivalSeconds, 1, 10);
    } else if (k == "expectedX") {
      ok = floats(l.points.expectedX, 1, 10);
    } else if (k == "expectedY") {
      ok = floats(l.points.expectedY, 1, 10);
    } else if (k == "pEndX") {
      ok = int16(*m, l.lines.pEndX);
    } else if (k == "pEndY") {
      ok = int16(*m, l.lines.pEndY);
    } else if (k == "sEndX") {
      ok = int16(*m, l.lines.sEndX);
    } else if (k == "sEndY") {
      ok = int16(*m, l.lines.sEndY);
    } else {
      // The last arm takes any remaining key: a new name added to keys needs its own branch, or
      // its value lands in graphDone.
      float* out = k == "simulationDone"     ? &l.quake.simulationDone
                   : k == "farthestKm"       ? &l.quake.farthestKm
                   : k == "originSeconds"    ? &l.axes.originSeconds
                   : k == "axisStartSeconds" ? &l.axes.axisStartSeconds
                   : k == "pSlope"           ? &l.lines.pSlope
                   : k == "sSlope"           ? &l.lines.sSlope
                                             : &l.graphDone;
      ok = jsonFloat(*m, *out);
    }
    if (!ok) return bad(key);
  }
  return true;
}

// ---- Reading a record ----

using Row = std::vector<std::string>;

// Tabs between fields where the first line that holds anything has a tab and no comma (a
// spreadsheet's "Unicode テキスト"), else commas: the class view decides alike.
char separatorOf(std::string_view s) {
  size_t at = s.find_first_not_of(" \t\r\n");
  if (at == std::string_view::npos) return ',';
  // Steps back to the start of the line, so that leading tabs (empty first fields) are seen as
  // well.
  size_t start = s.find_last_of("\r\n", at);
  start = start == std::string_view::npos ? 0 : start + 1;
  std::string_view line = s.substr(start, s.find_first_of("\r\n", at) - start);
  return line.find('\t') != std::string_view::npos && line.find(',') == std::string_view::npos
             ? '\t'
             : ',';
}

// The record's rows, its fields unquoted, without the empty fields a spreadsheet may add at the
// end of a row (an empty line is then a row of none). False for an unclosed quote.
bool csvRows(std::string_view s, std::vector<Row>& rows, char separator = ',') {
  rows.clear();
  Row row;
  std::string field;
  // any marks a row begun since the last line break, so a closing line break adds no extra row
  // while a last line without one is still kept.
  bool quoted = false, any = false;
  auto endRow = [&] {
    row.push_back(field);
    field.clear();
    while (!row.empty() && row.back().empty()) row.pop_back();
    rows.push_back(std::move(row));
    row.clear();
    any = false;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // Inside quotes separators and line breaks are plain text, and a doubled quote stands for one:
    // "a""b" yields a"b.
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < s.size() && s[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
      continue;
    }
    any = true;
    if (c == '"') {
      quoted = true;
    } else if (c == separator) {
      row.push_back(field);
      field.clear();
    } else if (c == '\r' || c == '\n') {
      // CR LF counts as one line end; otherwise each row would be followed by an empty one.
      if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
      endRow();
    } else {
      field += c;
    }
  }
  if (quoted) return false;
  if (any || !field.empty() || !row.empty()) endRow();
  return true;
}

// The order of the record's header rows. Positions count: kFirstChecked and kLastChecked index
// this array, and readRecord finds the matching rows of the comparison copy by them.
const std::u8string_view kHeaderKeys[] = {u8"名前",
                                          u8"保存日時",
                                          u8"状態",
                                          u8"発生時刻",
                                          u8"震源の深さ (km)",
                                          u8"P 波の速さ (km/s)",
                                          u8"S 波の速さ (km/s)",
                                          u8"大森定数 k (km/s)",
                                          u8"P 波検知から速報まで (s)",
                                          u8"振り返り"};
// The header's values the records give: 状態 to 大森定数.
constexpr int kFirstChecked = 2, kLastChecked = 7;

// Seven columns, the 7 that readRecord resizes its rows to; column 0 names the station and is
// checked apart from the values.
const std::u8string_view kStationColumns[] = {u8"観測点",
                                              u8"震源からの距離 (km)",
                                              u8"P 波の到着時刻",
                                              u8"S 波の到着時刻",
                                              u8"P 波が届くまで (s)",
                                              u8"S 波が届くまで (s)",
                                              u8"初期微動継続時間 (s)"};

// The 再開 block's keys, in order.
std::vector<std::string> resumeKeys() {
  // The 25 keys (4, then 3 for each station, then 6) must keep the order in which resumeRows
  // pushes its values and readRecord consumes them, since only the position joins a key to its
  // value.
  std::vector<std::string> k = {u8s(u8"シミュレーション済み"), u8s(u8"グラフ完成"),
                                u8s(u8"発生時刻"), u8s(u8"震源の深さ (km)")};
  for (int i = 1; i <= 5; ++i) {
    k.push_back(station(i) + u8s(u8" 震源からの距離 (km)"));
    k.push_back(station(i) + u8s(u8" P 波の到着時刻"));
    k.push_back(station(i) + u8s(u8" S 波の到着時刻"));
  }
  for (auto key : {u8"グラフの発生時刻", u8"線の起点の列", u8"P 線の終点の列", u8"P 線の終点の行",
                   u8"S 線の終点の列", u8"S 線の終点の行"}) {
    k.push_back(u8s(key));
  }
  return k;
}

// A decimal as the value it stands for (a spreadsheet writes 5.40 as 5.4): its digits without
// needless zeros; the text itself where it is no decimal.
std::string decimalValue(const std::string& t) {
  size_t i = 0;
  std::string sign;
  if (i < t.size() && t[i] == '-') sign = "-", ++i;
  std::string whole, fraction;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') whole += t[i++];
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') fraction += t[i++];
    if (fraction.empty()) return t;
  }
  if (i != t.size() || whole.empty()) return t;
  // Leaves at least one digit: 005 becomes 5 and 000 becomes 0. With trailing zeros gone, 5.40
  // becomes 5.4, and -0.0 ends as plain 0.
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  std::string v = whole + (fraction.empty() ? "" : "." + fraction);
  return v == "0" ? v : sign + v;
}

// Whether a value of the record says what the records give, a clock or a number written again
// by a spreadsheet included.
bool sameValue(const std::string& given, const std::string& expected) {
  if (given == expected) return true;
  // Only the given side may lack the hour's leading zero. If both are clocks the seconds decide;
  // otherwise the decimals are compared, and an empty cell does not equal 0.
  auto a = clockValue(given, true), b = clockValue(expected, false);
  if (a && b) return *a == *b;
  return decimalValue(given) == decimalValue(expected);
}

bool resumeInteger(const std::string& t, int low, int high, int& out) {
  // Six digits at most keep v far inside int. A sign or a blank is refused; leading zeros pass.
  if (t.empty() || t.size() > 6) return false;
  int v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < low || v > high) return false;
  out = v;
  return true;
}

bool readRecord(std::string_view text, Lesson& l, std::string& reason) {
  // Works in stages: the layout row by row, then the values of the last block, then mismatch, and
  // at the end a comparison of the record's visible figures with those the restored values
  // produce, so that the two cannot disagree.
  const std::string notRecord = u8s(u8"ポトランの記録でも、保存した授業の記録でもありません。");
  std::vector<Row> rows;
  if (!csvRows(text, rows, separatorOf(text)) || rows.empty() || rows[0].empty() ||
      rows[0][0] != u8s(u8"ポトラン記録")) {
    reason = notRecord;
    return false;
  }
  const std::string version = rows[0].size() == 2 ? rows[0][1] : "";
  if (version == "1") {
    reason = u8s(u8"この記録は以前の形式（形式 1）のため、続きから始めるための値がありません。");
    return false;
  }
  if (version != "2") {
    // A later format: a number past 2, written without leading zeros.
    bool number = !version.empty() && version[0] != '0' &&
                  version.find_first_not_of("0123456789") == std::string::npos;
    reason = number ? u8s(u8"この記録は新しい形式（形式 ") + version +
                          u8s(u8"）のため、このプログラムでは読めません。")
                    : notRecord;
    return false;
  }
  auto damaged = [&](const std::string& what) {
    reason = u8s(u8"記録が壊れています（") + what + u8s(u8"）。");
    return false;
  };
  // r is the next unread row; each part checks it and moves on, so the parts must stay in file
  // order.
  size_t r = 1;
  auto emptyRow = [&] { return r < rows.size() && rows[r].empty(); };
  std::string header[std::size(kHeaderKeys)];
  for (size_t k = 0; k < std::size(kHeaderKeys); ++k, ++r) {
    std::string key = u8s(kHeaderKeys[k]);
    if (r >= rows.size() || rows[r].empty() || rows[r][0] != key || rows[r].size() > 2) {
      return damaged(u8s(u8"「") + key + u8s(u8"」の行"));
    }
    // csvRows drops empty trailing fields, so a key with an empty value is a row of one.
    header[k] = rows[r].size() > 1 ? rows[r][1] : "";
  }
  if (!emptyRow()) return damaged(u8s(u8"見出しのあとの空行"));
  ++r;
  Row heading;
  for (auto c : kStationColumns) heading.push_back(u8s(c));
  if (r >= rows.size() || rows[r] != heading) return damaged(u8s(u8"観測点の表の見出し"));
  ++r;
  Row table[6];
  for (int i = 1; i <= 5; ++i, ++r) {
    if (r >= rows.size() || rows[r].empty() || rows[r][0] != station(i) || rows[r].size() > 7) {
      return damaged(station(i) + u8s(u8"の行"));
    }
    table[i] = rows[r];
    table[i].resize(7);
  }
  if (!emptyRow()) return damaged(u8s(u8"観測点の表のあとの空行"));
  ++r;
  if (r >= rows.size() || rows[r] != Row{u8s(u8"問題"), u8s(u8"解答"), u8s(u8"正誤")}) {
    return damaged(u8s(u8"問題の表の見出し"));
  }
  // Takes any number of question rows, up to the first empty row. The reported number counts
  // parsed rows from 1, so a field with line breaks inside still counts as part of one row.
  for (++r; r < rows.size() && !rows[r].empty(); ++r) {
    const Row& q = rows[r];
    std::string mark = q.size() > 2 ? q[2] : "";
    if (q.size() > 3 || q[0].empty() ||
        !(mark.empty() || mark == u8s(u8"○") || mark == u8s(u8"×"))) {
      return damaged(u8s(u8"問題の表の ") + std::to_string(r + 1) + u8s(u8" 行目"));
    }
  }
  if (!emptyRow()) return damaged(u8s(u8"問題の表のあとの空行"));
  ++r;
  if (r >= rows.size() || rows[r] != Row{u8s(u8"再開"), u8s(u8"値")}) {
    return damaged(u8s(u8"再開の表の見出し"));
  }
  ++r;
  std::vector<std::string> keys = resumeKeys();
  std::vector<std::string> values;
  for (const std::string& key : keys) {
    if (r >= rows.size() || rows[r].empty() || rows[r][0] != key || rows[r].size() > 2) {
      return damaged(u8s(u8"再開の表の「") + key + u8s(u8"」"));
    }
    values.push_back(rows[r].size() > 1 ? rows[r][1] : "");
    ++r;
  }
  for (; r < rows.size(); ++r) {
    if (!rows[r].empty()) return damaged(u8s(u8"再開の表のあとの行"));
  }

  // The records from the 再開 block.
  size_t v = 0;
  auto badValue = [&](size_t at) {
    return damaged(u8s(u8"再開の表の「") + keys[at] + u8s(u8"」の値"));
  };
  auto integer = [&](int low, int high, int& out) {
    size_t at = v++;
    return resumeInteger(values[at], low, high, out) || badValue(at);
  };
  auto clock = [&](std::string& out, bool mayBeEmpty) {
    size_t at = v++;
    if (values[at].empty() && mayBeEmpty) {
      out.clear();
      return true;
    }
    auto s = clockValue(values[at], true);
    if (!s) return badValue(at);
    // Stored again as hh:mm:ss, because mismatch reads the records' clocks strictly and would
    // refuse 9:05:07.
    out = clockText(*s);
    return true;
  };
  int simulated = 0, graphed = 0, n = 0;
  QuakeRecord& q = l.quake;
  if (!integer(0, 1, simulated) || !integer(0, 1, graphed) || !clock(q.quakeTimes[0], true) ||
      !integer(0, 300, n)) {
    return false;
  }
  q.simulationDone = static_cast<float>(simulated);
  l.graphDone = static_cast<float>(graphed);
  q.quakeKm[0] = static_cast<int16_t>(n);
  for (int i = 1; i <= 5; ++i) {
    if (!integer(0, 999, n) || !clock(q.quakeTimes[i], true) || !clock(q.quakeTimes[i + 5], true)) {
      return false;
    }
    q.quakeKm[i] = static_cast<int16_t>(n);
  }
  q.farthestKm = q.simulationDone == 1 ? farthestStationKm(q) : 0;
  std::string axisOrigin;
  if (!clock(axisOrigin, false)) return false;
  float origin = clockTextSeconds(axisOrigin);
  l.axes.originSeconds = origin;
  l.axes.axisStartSeconds = origin - std::fmod(origin, 30.0f);
  int x0 = 0, end[4] = {};
  if (!integer(0, 639, x0)) return false;
  for (int k = 0; k < 4; ++k) {
    // Even positions are columns, up to 639, and odd ones rows, up to 399.
    if (!integer(0, k % 2 ? 399 : 639, end[k])) return false;
  }
  TravelTimeLines& t = l.lines;
  if (l.graphDone == 1) {
    t.pEndX = static_cast<int16_t>(end[0]);
    t.pEndY = static_cast<int16_t>(end[1]);
    t.sEndX = static_cast<int16_t>(end[2]);
    t.sEndY = static_cast<int16_t>(end[3]);
    // Keeps zero and negative widths out of the two divisions below.
    if (x0 < 60 || t.pEndX <= x0 || t.sEndX <= x0) {
      reason = u8s(u8"P 波と S 波の線の起点と終点が、グラフの上の線になっていません。");
      return false;
    }
    // The record stores only the end points and the origin column. The slopes are computed exactly
    // as in lineOrigin, which mismatch needs to find the column again.
    t.pSlope = static_cast<float>(int16_t(240 - t.pEndY)) / int16_t(t.pEndX - x0);
    t.sSlope = static_cast<float>(int16_t(240 - t.sEndY)) / int16_t(t.sEndX - x0);
  } else if (x0 || end[0] || end[1] || end[2] || end[3]) {
    reason = u8s(u8"グラフが完成していないのに、線の値があります。");
    return false;
  }
  reason = mismatch(l);
  if (!reason.empty()) return false;
  fillPoints(l);

  // The rest of the record must say what these records give, as the writer writes it.
  Lesson saved = current();
  bool shown = simulationResultsShown;
  install(l);
  // The flag is off while the comparison copy is written, so that a result panel now on screen
  // does not make this lesson count as finished.
  simulationResultsShown = false;
  std::vector<Row> own;
  // The blank name and time do not matter: those rows come before kFirstChecked and are not
  // compared.
  csvRows(pupilRecordCsv("", RecordTime{}), own);
  install(saved);
  simulationResultsShown = shown;
  for (int k = kFirstChecked; k <= kLastChecked; ++k) {
    const Row& row = own[1 + k];
    std::string expected = row.size() > 1 ? row[1] : "";
    if (!sameValue(header[k], expected)) {
      reason = u8s(u8"記録の「") + u8s(kHeaderKeys[k]) + u8s(u8"」が、再開の表の値と合いません。");
      return false;
    }
  }
  for (int i = 1; i <= 5; ++i) {
    // The title, ten header rows, an empty row and the column heading come first, which puts
    // station 1 in row 13.
    Row expected = own[1 + std::size(kHeaderKeys) + 1 + i];
    expected.resize(7);
    for (int c = 1; c < 7; ++c) {
      if (!sameValue(table[i][c], expected[c])) {
        reason = u8s(u8"観測点の表の") + station(i) + u8s(u8"の「") + u8s(kStationColumns[c]) +
                 u8s(u8"」が、再開の表の値と合いません。");
        return false;
      }
    }
  }
  return true;
}

}  // namespace

std::string saveLesson() {
  const QuakeRecord& q = quakeRecord;
  const ArrivalPoints& a = arrivalPoints;
  const TravelTimeLines& t = travelTimeLines;
  auto r = [](float v) { return real(v); };
  // readDump looks values up by name, so the order here is free, but the names and list lengths
  // must match it exactly.
  std::string j = "{\n";
  j += "  \"simulationDone\": " + real(q.simulationDone) + ",\n";
  j += "  \"farthestKm\": " + real(q.farthestKm) + ",\n";
  j += "  \"quakeTimes\": " + list(q.quakeTimes, 0, 10, quoted) + ",\n";
  j += "  \"quakeKm\": " + list(q.quakeKm, 0, 5, [](int16_t v) { return std::to_string(v); }) +
       ",\n";
  j += "  \"originSeconds\": " + real(graphAxes.originSeconds) + ",\n";
  j += "  \"axisStartSeconds\": " + real(graphAxes.axisStartSeconds) + ",\n";
  j += "  \"arrivalSeconds\": " + list(a.arrivalSeconds, 1, 10, r) + ",\n";
  j += "  \"expectedX\": " + list(a.expectedX, 1, 10, r) + ",\n";
  j += "  \"expectedY\": " + list(a.expectedY, 1, 10, r) + ",\n";
  j += "  \"pEndX\": " + std::to_string(t.pEndX) + ",\n";
  j += "  \"pEndY\": " + std::to_string(t.pEndY) + ",\n";
  j += "  \"sEndX\": " + std::to_string(t.sEndX) + ",\n";
  j += "  \"sEndY\": " + std::to_string(t.sEndY) + ",\n";
  j += "  \"pSlope\": " + real(t.pSlope) + ",\n";
  j += "  \"sSlope\": " + real(t.sSlope) + ",\n";
  j += "  \"graphDone\": " + real(graphDone) + "\n}\n";
  return j;
}

std::vector<std::pair<std::string, std::string>> resumeRows() {
  const QuakeRecord& q = quakeRecord;
  // A record handed in on the result panel says シミュレーション済み before the finish step has
  // set the flag; restoring finishes such a run, so the block says so too.
  std::vector<std::string> values = {
      std::to_string(q.simulationDone == 1 || simulationResultsShown),
      std::to_string(graphDone == 1), q.quakeTimes[0], std::to_string(q.quakeKm[0])};
  for (int i = 1; i <= 5; ++i) {
    values.push_back(std::to_string(q.quakeKm[i]));
    values.push_back(q.quakeTimes[i]);
    values.push_back(q.quakeTimes[i + 5]);
  }
  float origin = graphAxes.originSeconds;
  // An origin outside one day has no clock text and becomes 00:00:00.
  values.push_back(origin >= 0 && origin < 86400 ? clockText(static_cast<int>(origin))
                                                 : clockText(0));
  // The lines only once both are confirmed (a pair still being drawn is none yet).
  const TravelTimeLines& t = travelTimeLines;
  std::optional<int> x0 = graphDone == 1 ? lineOrigin(t) : std::nullopt;
  // Without a matching origin column all five numbers are 0, which is what readRecord requires
  // when the graph is not done.
  for (int v : {x0 ? *x0 : 0, x0 ? int(t.pEndX) : 0, x0 ? int(t.pEndY) : 0, x0 ? int(t.sEndX) : 0,
                x0 ? int(t.sEndY) : 0}) {
    values.push_back(std::to_string(v));
  }
  std::vector<std::string> keys = resumeKeys();
  std::vector<std::pair<std::string, std::string>> rows;
  for (size_t i = 0; i < keys.size(); ++i) rows.emplace_back(keys[i], values[i]);
  return rows;
}

// UTF-16 after its byte-order mark (a spreadsheet's "Unicode テキスト") as UTF-8; false for an odd
// length or a lone surrogate.
static bool utf16AsUtf8(std::string_view bytes, bool bigEndian, std::string& out) {
  if (bytes.size() % 2) return false;
  // Joins two bytes in the given order: 27 59 in little-endian order is 0x5927.
  auto unit = [&](size_t i) {
    auto b0 = static_cast<unsigned char>(bytes[i]), b1 = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char32_t>(bigEndian ? b0 << 8 | b1 : b1 << 8 | b0);
  };
  out.clear();
  for (size_t i = 0; i < bytes.size(); i += 2) {
    char32_t c = unit(i);
    if (c >= 0xDC00 && c <= 0xDFFF) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      // A high surrogate needs a low one after it; the extra step of 2 below skips that second
      // unit.
      if (i + 2 >= bytes.size()) return false;
      char32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    appendUtf8(out, c);
  }
  return true;
}

bool restoreLesson(std::string_view text, std::string& reason) {
  reason.clear();
  const std::string encodingFault =
      u8s(u8"ファイルの文字コードが UTF-8 ではないか、ファイルが壊れています。");
  // text may be set to view this string, so it must live until the function ends.
  std::string decoded;
  bool littleMark = text.substr(0, 2) == "\xFF\xFE", bigMark = text.substr(0, 2) == "\xFE\xFF";
  if (littleMark || bigMark) {
    if (!utf16AsUtf8(text.substr(2), bigMark, decoded)) {
      reason = encodingFault;
      return false;
    }
    text = decoded;
  }
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  if (!wellFormedUtf8(text)) {
    reason = encodingFault;
    return false;
  }
  size_t first = text.find_first_not_of(" \t\r\n");
  Lesson l;
  // A dump opens with a brace; anything else, an empty text included, goes to readRecord, which
  // refuses what lacks the title row.
  bool read = first != std::string_view::npos && text[first] == '{' ? readDump(text, l, reason)
                                                                    : readRecord(text, l, reason);
  if (!read) return false;
  reason = mismatch(l);
  if (!reason.empty()) return false;
  // A run whose origin is set but which was not finished is completed here. This has to follow
  // mismatch, which expects farthestKm to be 0 while simulationDone is 0.
  if (l.quake.simulationDone == 0 && !l.quake.quakeTimes[0].empty()) {
    l.quake.simulationDone = 1;
    l.quake.farthestKm = farthestStationKm(l.quake);
  }
  // The one lasting change to the shared records, made after the last check that can refuse the
  // text.
  install(l);
  return true;
}
