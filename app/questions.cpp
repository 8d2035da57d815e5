#include "app/questions.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/pupil_record.h"
#include "graph/graph_frame.h"
#include "graph/graph_records.h"
#include "simulation/quake_record.h"

// Named rather than anonymous so that the page's build can leave it out of Asyncify's rewriting
// (cmake/Web.cmake): none of it ever waits.
namespace unit_questions {

// The texts are UTF-8 whatever the program's own texts are (Shift-JIS): every Japanese text here
// is a u8 literal.
std::string J(std::u8string_view s) {
  return {reinterpret_cast<const char*>(s.data()), s.size()};
}

// `pattern` with {0}-{9} replaced by the arguments: a whole sentence stays one text.
std::string fill(std::u8string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == u8'{' && i + 2 < pattern.size() && pattern[i + 2] == u8'}') {
      size_t n = static_cast<size_t>(pattern[i + 1] - u8'0');
      if (n < args.size()) {
        out += args.begin()[n];
        i += 2;
        continue;
      }
    }
    out += static_cast<char>(pattern[i]);
  }
  return out;
}

std::string num(long long v) {
  return std::to_string(v);
}

const std::u8string_view kStationNames[6] = {u8"",     u8"大阪", u8"岐阜",
                                             u8"松本", u8"会津", u8"石巻"};

std::string stationName(int i) {
  return J(kStationNames[i]);
}

std::string clockText(int seconds) {
  seconds = (seconds % 86400 + 86400) % 86400;
  std::string out;
  for (int field : {seconds / 3600, seconds / 60 % 60, seconds % 60}) {
    if (!out.empty()) out += ':';
    out += static_cast<char>('0' + field / 10);
    out += static_cast<char>('0' + field % 10);
  }
  return out;
}

// n / d (d > 0) to the nearest integer, a half away from zero: 四捨五入, as a pupil rounds.
long long rounded(long long n, long long d) {
  return n >= 0 ? (2 * n + d) / (2 * d) : -((-2 * n + d) / (2 * d));
}

// A count of tenths or hundredths as a decimal: "5.4", "-0.35".
std::string fixed(long long v, int places) {
  long long unit = places == 1 ? 10 : 100;
  std::string sign = v < 0 ? "-" : "";
  long long a = std::llabs(v);
  std::string fraction = std::to_string(unit + a % unit).substr(1);
  return sign + std::to_string(a / unit) + "." + fraction;
}

// The quotient n / d (n >= 0, d > 0) as a pupil's working writes it: exact up to three decimals,
// else cut after the third with "…".
std::string quotientText(long long n, long long d) {
  std::string out = std::to_string(n / d);
  long long r = n % d;
  if (r == 0) return out;
  out += '.';
  for (int i = 0; i < 3 && r; ++i) {
    r *= 10;
    out += static_cast<char>('0' + r / d);
    r %= d;
  }
  if (r) out += J(u8"…");
  return out;
}

// The lesson as the pupil's screen shows it.
struct Arrival {
  bool known = false;
  int after = 0;      // whole seconds after the origin, the next day's counted on
  std::string clock;  // as the table shows it
};

struct Lesson {
  bool wide = false;
  int origin = 0;
  std::string originClock;
  int km[6] = {};
  Arrival wave[2][6];  // [0] P, [1] S, stations 1-5
  bool lines = false;
  float pSlope = 0, sSlope = 0;
};

std::optional<Lesson> readLesson() {
  const QuakeRecord& q = quakeRecord;
  if (q.simulationDone != 1) return std::nullopt;
  std::optional<int> origin = clockSeconds(q.quakeTimes[0]);
  if (!origin) return std::nullopt;
  Lesson l;
  l.wide = wideGraphScale();
  l.origin = *origin;
  l.originClock = q.quakeTimes[0];
  for (int i = 1; i <= 5; ++i) {
    l.km[i] = q.quakeKm[i];
    for (int w = 0; w < 2; ++w) {
      std::optional<int> t = clockSeconds(q.quakeTimes[i + 5 * w]);
      if (!t) continue;
      // An arrival whose clock reads earlier than the origin came on the next day.
      l.wave[w][i] = Arrival{true, (*t - *origin + 86400) % 86400, q.quakeTimes[i + 5 * w]};
    }
  }
  l.lines = graphDone == 1;
  l.pSlope = travelTimeLines.pSlope;
  l.sSlope = travelTimeLines.sSlope;
  return l;
}

struct Question {
  std::string id, text, answer, unit, tolerance, explanation, extra;
};

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      const char* hex = "0123456789abcdef";
      out += "\\u00";
      out += hex[b >> 4];
      out += hex[b & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The nearest and the farthest station that the wave reached (the first in the table's order on
// a tie); none unless two such stations lie at different distances.
bool nearAndFar(const Lesson& l, int w, int& near, int& far) {
  near = far = 0;
  for (int i = 1; i <= 5; ++i) {
    if (!l.wave[w][i].known) continue;
    if (!near || l.km[i] < l.km[near]) near = i;
    if (!far || l.km[i] > l.km[far]) far = i;
  }
  return near && far && l.km[far] > l.km[near];
}

const std::u8string_view kWaveName[2] = {u8"P波", u8"S波"};

// vp, vs: the distance between the nearest and the farthest station over the time between the
// wave's arrivals there, to one decimal. Gives the speed in tenths.
std::optional<long long> speedQuestion(const Lesson& l, int w, std::vector<Question>& out) {
  int near = 0, far = 0;
  if (!nearAndFar(l, w, near, far)) return std::nullopt;
  const Arrival &a = l.wave[w][near], &b = l.wave[w][far];
  long long km = l.km[far] - l.km[near];
  long long seconds = b.after - a.after;
  if (seconds <= 0) return std::nullopt;
  long long tenths = rounded(10 * km, seconds);
  Question q{w == 0 ? "vp" : "vs", "", fixed(tenths, 1), "km/s", "0.1", "", ""};
  q.text = fill(
      u8"{0}（震源から{1} km）には{2}が{3}に、{4}（震源から{5} km）には{6}に届きました。"
      u8"{2}の速さは何 km/s ですか。小数第2位を四捨五入して、小数第1位まで求めなさい。",
      {stationName(near), num(l.km[near]), J(kWaveName[w]), a.clock, stationName(far),
       num(l.km[far]), b.clock});
  q.explanation = fill(
      u8"2つの観測点の、震源からの距離の差と、{0}が届いた時刻の差を使います。距離"
      u8"の差は {1} − {2} ＝ {3} km、時刻の差は {4} と {5} の差で {6} 秒です。"
      u8"速さ ＝ 距離 ÷ 時間 なので、{3} ÷ {6} ＝ {7} より、約 {8} km/s です。",
      {J(kWaveName[w]), num(l.km[far]), num(l.km[near]), num(km), b.clock, a.clock, num(seconds),
       quotientText(km, seconds), q.answer});
  out.push_back(std::move(q));
  return tenths;
}

// origin: the nearest station's P arrival less its distance over vp (as the pupil found it, to
// one decimal), to the whole second.
void originQuestion(const Lesson& l, long long vpTenths, std::vector<Question>& out) {
  int near = 0, far = 0;
  if (!nearAndFar(l, 0, near, far) || vpTenths <= 0) return;
  const Arrival& a = l.wave[0][near];
  long long travel = rounded(10LL * l.km[near], vpTenths);
  Question q{"origin", "", clockText(l.origin + a.after - static_cast<int>(travel)), "", "1",
             "",       ""};
  q.text = fill(
      u8"上で求めたP波の速さを使って、地震が発生した時刻を求めなさい。{0}（震源から{1} km）"
      u8"には、P波が{2}に届きました。",
      {stationName(near), num(l.km[near]), a.clock});
  if (l.km[near] == 0) {
    q.explanation = fill(
        u8"{0}は震源の真上で、距離が 0 km なので、P波が届いた {1} が地震の発生し"
        u8"た時刻です。",
        {stationName(near), a.clock});
  } else {
    q.explanation = fill(
        u8"P波が震源から{0}まで {1} km 進むのにかかった時間は、{1} ÷ {2} ＝ {3} "
        u8"より、約 {4} 秒です。P波が届いた {5} の {4} 秒前なので、地震が発生した"
        u8"時刻は {6} です。",
        {stationName(near), num(l.km[near]), fixed(vpTenths, 1),
         quotientText(10LL * l.km[near], vpTenths), num(travel), a.clock, q.answer});
  }
  out.push_back(std::move(q));
}

// The stations with both arrivals and their initial-tremor times, S − P.
struct Tremor {
  int station, km, seconds;
};

std::vector<Tremor> tremors(const Lesson& l) {
  std::vector<Tremor> out;
  for (int i = 1; i <= 5; ++i) {
    if (l.wave[0][i].known && l.wave[1][i].known) {
      out.push_back({i, l.km[i], l.wave[1][i].after - l.wave[0][i].after});
    }
  }
  return out;
}

int axisKm(const Lesson& l) {
  return l.wide ? 900 : 600;
}

std::string distanceTolerance(const Lesson& l) {
  return l.wide ? "25" : "10";
}

// distance-from-ps: the distance at which the pupil's two lines lie T seconds apart, T the
// multiple of 10 s nearest the middle of the stations' initial-tremor times (the smaller on a
// tie) whose distance lies on the graph.
void distanceQuestion(const Lesson& l, std::vector<Question>& out) {
  long long k = 0, vp = 0, vs = 0;
  if (!l.lines || !omoriHundredths(l.pSlope, l.sSlope, l.wide, k) || k <= 0 ||
      !lineSpeedHundredths(l.pSlope, l.wide, vp) || !lineSpeedHundredths(l.sSlope, l.wide, vs)) {
    return;
  }
  std::vector<Tremor> t = tremors(l);
  if (t.empty()) return;
  int low = t[0].seconds, high = t[0].seconds;
  for (const Tremor& e : t) {
    low = std::min(low, e.seconds);
    high = std::max(high, e.seconds);
  }
  int chosen = 0;
  for (int seconds = 10; seconds <= high; seconds += 10) {
    if (seconds < low || rounded(k * seconds, 100) > axisKm(l)) continue;
    if (!chosen || std::abs(2 * seconds - low - high) < std::abs(2 * chosen - low - high)) {
      chosen = seconds;
    }
  }
  if (!chosen) return;
  Question q{
      "distance-from-ps", "", num(rounded(k * chosen, 100)), "km", distanceTolerance(l), "", ""};
  q.text = fill(
      u8"あなたがグラフに引いたP波とS波の線から、初期微動継続時間が {0} 秒になる地点は、"
      u8"震源から何 km のところか読み取りなさい。",
      {num(chosen)});
  q.explanation = fill(
      u8"グラフで、P波の線とS波の線の横の間（時間の差）がちょうど {0} 秒になる高さを探して、縦軸の"
      u8"震源からの距離を読みます。あなたの2本の線（P波 {1} km/s、S波 {2} km/s）では、震源からの"
      u8"距離が {3} km 遠くなるごとに、初期微動継続時間が1秒ずつ長くなります。{3} × {0} ＝ {4} "
      u8"より、約 {5} km です（グラフの読み取りなので、±{6} km までは正解です）。",
      {num(chosen), fixed(vp, 2), fixed(vs, 2), fixed(k, 2), quotientText(k * chosen, 100),
       q.answer, q.tolerance});
  out.push_back(std::move(q));
}

// omori-k: k of D = kT by least squares through the origin over the stations with T > 0,
// ΣDT / ΣT², to one decimal (a plain mean of D / T leans on the nearest station, whose whole-second
// T is the least exact).
void omoriQuestion(const Lesson& l, std::vector<Question>& out) {
  long long dt = 0, tt = 0;
  std::string list, left;
  for (const Tremor& e : tremors(l)) {
    if (e.seconds <= 0) {
      left += (left.empty() ? "" : J(u8"・")) + stationName(e.station);
      continue;
    }
    dt += static_cast<long long>(e.km) * e.seconds;
    tt += static_cast<long long>(e.seconds) * e.seconds;
    list += fill(
        list.empty() ? u8"{0}は D ＝ {1} km、T ＝ {2} 秒" : u8"、{0}は D ＝ {1} km、T ＝ {2} 秒",
        {stationName(e.station), num(e.km), num(e.seconds)});
  }
  if (tt == 0) return;
  Question q{"omori-k", "", fixed(rounded(10 * dt, tt), 1), "km/s", "0.2", "", ""};
  q.text =
      J(u8"大森公式 D ＝ kT（D：震源からの距離〔km〕、T：初期微動継続時間〔秒〕）の k の値を、"
        u8"観測点の表から求めなさい。小数第2位を四捨五入して、小数第1位まで答えなさい。");
  q.explanation = fill(
      u8"初期微動継続時間 T は、S波が届いた時刻とP波が届いた時刻の差です。{0}{1}。どの観測点でも"
      u8" D ÷ T はほぼ同じ値になり、それが k です。T の短い近い観測点ほど、1秒のずれが大きくひびく"
      u8"ので、ここでは全部の観測点をまとめて、k ＝（D × T の合計）÷（T × T の合計）＝ {2} ÷ {3} "
      u8"＝ {4} より、約 {5} km/s としました。",
      {list, left.empty() ? "" : fill(u8"（T が 0 秒の{0}は使いません）", {left}), num(dt), num(tt),
       quotientText(dt, tt), q.answer});
  out.push_back(std::move(q));
}

// The station that feels the P wave first (the nearer one on a tie), which detects the quake.
int detectingStation(const Lesson& l) {
  int first = 0;
  for (int i = 1; i <= 5; ++i) {
    const Arrival& a = l.wave[0][i];
    if (!a.known) continue;
    const Arrival* f = first ? &l.wave[0][first] : nullptr;
    if (!f || a.after < f->after || (a.after == f->after && l.km[i] < l.km[first])) first = i;
  }
  return first;
}

// How the warning went out, as the eew questions state it.
std::string warningText(const Lesson& l, int detector, int n) {
  return fill(n == 0 ? u8"最初にP波を観測した{0}にP波が届いた {1} と同時に、緊急地震速報が出され"
                       u8"たとします。"
                     : u8"最初にP波を観測した{0}にP波が届いた {1} の {2} 秒後に、緊急地震速報が出"
                       u8"されたとします。",
              {stationName(detector), l.wave[0][detector].clock, num(n)});
}

// eew-<station>: the seconds from the warning, N s after the detecting station's P arrival, to
// the station's S arrival; negative where the S wave comes first.
void warningQuestions(const Lesson& l, int detector, int n, std::vector<Question>& out) {
  const Arrival& d = l.wave[0][detector];
  int warning = d.after + n;
  std::string when = n == 0 ? fill(u8"速報が出た時刻は、{0}にP波が届いた {1} です。",
                                   {stationName(detector), d.clock})
                            : fill(u8"速報が出た時刻は、{0} の {1} 秒後の {2} です。",
                                   {d.clock, num(n), clockText(l.origin + warning)});
  for (int i = 1; i <= 5; ++i) {
    const Arrival& s = l.wave[1][i];
    if (i == detector || !s.known) continue;
    int seconds = s.after - warning;
    std::string name = stationName(i);
    Question q{"eew-" + name, "", num(seconds), J(u8"秒"), "1", "", ""};
    q.extra = std::string("\"inTime\": ") + (seconds > 0 ? "true" : "false");
    q.text =
        warningText(l, detector, n) +
        fill(
            u8"{0}（震源から{1} km）には、S波（主要動）が {2} に届きました。{0}では、速報は間に合い"
            u8"ますか。「間に合う」か「間に合わない」かと、速報が出てからS波が届くまでの秒数"
            u8"を答えなさい（S波のほうが先に届いたときは、秒数にマイナスをつけます）。",
            {name, num(l.km[i]), s.clock});
    const char8_t* working =
        seconds > 0 ? u8"{0}にS波が届いたのは {1} なので、速報が出てから {2} 秒後にS波が届きます。"
                      u8"速報は間に合います（{2} 秒）。"
        : seconds == 0
            ? u8"{0}にS波が届いたのも {1} で、速報と同時です。身を守る時間がないので、速報は間に"
              u8"合いません（0 秒）。"
            : u8"{0}にS波が届いたのは {1} で、速報が出る {3} 秒前です。速報は間に合いません（−{3} "
              u8"秒）。";
    q.explanation = when + fill(working, {name, s.clock, q.answer, num(-seconds)});
    out.push_back(std::move(q));
  }
}

// eew-radius: the distance the pupil's S line reaches by the time of the warning; nearer than
// that, the S wave comes first.
void radiusQuestion(const Lesson& l, int detector, int n, std::vector<Question>& out) {
  long long vs = 0;
  if (!l.lines || !lineSpeedHundredths(l.sSlope, l.wide, vs)) return;
  const Arrival& d = l.wave[0][detector];
  int warning = d.after + n;
  long long km = rounded(vs * warning, 100);
  // A warning at the origin time itself leaves no such place to ask about.
  if (warning == 0 || km > axisKm(l)) return;
  Question q{"eew-radius", "", num(km), "km", distanceTolerance(l), "", ""};
  q.text = warningText(l, detector, n) +
           J(u8"震源から何 km 以内のところでは、速報よりも先にS波が届きますか。あなたがグラフに"
             u8"引いたS波の線から求めなさい。");
  q.explanation = fill(
      u8"地震が発生したのは {0} で、{1}にP波が届いたのはその {2} 秒後です。速報が出たのは地震発生"
      u8"から {2} ＋ {3} ＝ {4} 秒後なので、グラフの横軸で {4} "
      u8"秒のところのS波の線の高さを読みます。"
      u8"あなたのS波の線は {5} km/s の速さを表しているので、{5} × {4} ＝ {6} より、約 {7} km です。"
      u8"震源からこれより近いところでは、速報が出る前にS波が届きます（グラフの読み取りなので、±{8} "
      u8"km までは正解です）。",
      {l.originClock, stationName(detector), num(d.after), num(n), num(warning), fixed(vs, 2),
       quotientText(vs * warning, 100), q.answer, q.tolerance});
  out.push_back(std::move(q));
}

std::string questionsJson(int n, const std::vector<Question>& questions) {
  std::string items;
  for (const Question& q : questions) {
    items += fill(
        u8"{0}\n    {\n      \"id\": {1},\n      \"text\": {2},\n      \"answer\": {3},\n"
        u8"      \"unit\": {4},\n      \"tolerance\": {5},\n{6}      \"explanation\": {7}\n"
        u8"    }",
        {items.empty() ? "" : ",", jsonString(q.id), jsonString(q.text),
         q.id == "origin" ? jsonString(q.answer) : q.answer, jsonString(q.unit), q.tolerance,
         q.extra.empty() ? "" : "      " + q.extra + ",\n", jsonString(q.explanation)});
  }
  return fill(questions.empty() ? u8"{\n  \"eew\": {0},\n  \"questions\": []\n}\n"
                                : u8"{\n  \"eew\": {0},\n  \"questions\": [{1}\n  ]\n}\n",
              {num(n), items});
}

}  // namespace unit_questions

std::string unitQuestionsJson(int eewSeconds) {
  using namespace unit_questions;
  int n = eewSeconds >= 0 && eewSeconds <= kMaxEewSeconds ? eewSeconds : kDefaultEewSeconds;
  std::vector<Question> questions;
  if (std::optional<Lesson> l = readLesson()) {
    std::optional<long long> vp = speedQuestion(*l, 0, questions);
    speedQuestion(*l, 1, questions);
    if (vp) originQuestion(*l, *vp, questions);
    distanceQuestion(*l, questions);
    omoriQuestion(*l, questions);
    if (int detector = detectingStation(*l)) {
      warningQuestions(*l, detector, n, questions);
      radiusQuestion(*l, detector, n, questions);
    }
  }
  return questionsJson(n, questions);
}
