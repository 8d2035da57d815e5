#include "app/questions.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "app/pupil_record.h"
#include "graph/graph_frame.h"
#include "graph/graph_records.h"
#include "simulation/quake_record.h"

namespace {

// The texts are UTF-8 whatever the program's own texts are (Shift-JIS): every Japanese text here
// is a u8 literal.
std::string J(std::u8string_view s) {
  return {reinterpret_cast<const char*>(s.data()), s.size()};
}

const std::u8string_view kStationNames[6] = {u8"",     u8"大阪", u8"岐阜",
                                             u8"松本", u8"会津", u8"石巻"};

std::string stationName(int i) {
  return J(kStationNames[i]);
}

// Seconds since midnight of a clock text hh:mm:ss; none for an empty or malformed text.
std::optional<int> clockSeconds(const std::string& clock) {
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
  std::string wave = J(kWaveName[w]);
  Question q;
  q.id = w == 0 ? "vp" : "vs";
  q.text = stationName(near) + J(u8"（震源から") + std::to_string(l.km[near]) + J(u8" km）には") +
           wave + J(u8"が") + a.clock + J(u8"に、") + stationName(far) + J(u8"（震源から") +
           std::to_string(l.km[far]) + J(u8" km）には") + b.clock + J(u8"に届きました。") + wave +
           J(u8"の速さは何 km/s ですか。小数第2位を四捨五入して、小数第1位まで求めなさい。");
  q.answer = fixed(tenths, 1);
  q.unit = "km/s";
  q.tolerance = "0.1";
  q.explanation = J(u8"2つの観測点の、震源からの距離の差と、") + wave +
                  J(u8"が届いた時刻の差を使います。距離の差は ") + std::to_string(l.km[far]) +
                  J(u8" − ") + std::to_string(l.km[near]) + J(u8" ＝ ") + std::to_string(km) +
                  J(u8" km、時刻の差は ") + b.clock + J(u8" と ") + a.clock + J(u8" の差で ") +
                  std::to_string(seconds) + J(u8" 秒です。速さ ＝ 距離 ÷ 時間 なので、") +
                  std::to_string(km) + J(u8" ÷ ") + std::to_string(seconds) + J(u8" ＝ ") +
                  quotientText(km, seconds) + J(u8" より、約 ") + q.answer + J(u8" km/s です。");
  out.push_back(q);
  return tenths;
}

// origin: the nearest station's P arrival less its distance over vp (as the pupil found it, to
// one decimal), to the whole second.
void originQuestion(const Lesson& l, long long vpTenths, std::vector<Question>& out) {
  int near = 0, far = 0;
  if (!nearAndFar(l, 0, near, far) || vpTenths <= 0) return;
  const Arrival& a = l.wave[0][near];
  long long travel = rounded(10LL * l.km[near], vpTenths);
  std::string vp = fixed(vpTenths, 1);
  Question q;
  q.id = "origin";
  q.text = J(u8"上で求めたP波の速さを使って、地震が発生した時刻を求めなさい。") +
           stationName(near) + J(u8"（震源から") + std::to_string(l.km[near]) +
           J(u8" km）には、P波が") + a.clock + J(u8"に届きました。");
  q.answer = clockText(l.origin + a.after - static_cast<int>(travel));
  q.unit = "";
  q.tolerance = "1";
  if (l.km[near] == 0) {
    q.explanation = stationName(near) + J(u8"は震源の真上で、距離が 0 km なので、P波が届いた ") +
                    a.clock + J(u8" が地震の発生した時刻です。");
  } else {
    q.explanation = J(u8"P波が震源から") + stationName(near) + J(u8"まで ") +
                    std::to_string(l.km[near]) + J(u8" km 進むのにかかった時間は、") +
                    std::to_string(l.km[near]) + J(u8" ÷ ") + vp + J(u8" ＝ ") +
                    quotientText(10LL * l.km[near], vpTenths) + J(u8" より、約 ") +
                    std::to_string(travel) + J(u8" 秒です。P波が届いた ") + a.clock + J(u8" の ") +
                    std::to_string(travel) + J(u8" 秒前なので、地震が発生した時刻は ") + q.answer +
                    J(u8" です。");
  }
  out.push_back(q);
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
  long long km = rounded(k * chosen, 100);
  std::string kText = fixed(k, 2);
  Question q;
  q.id = "distance-from-ps";
  q.text = J(u8"あなたがグラフに引いたP波とS波の線から、初期微動継続時間が ") +
           std::to_string(chosen) +
           J(u8" 秒になる地点は、震源から何 km のところか読み取りなさい。");
  q.answer = std::to_string(km);
  q.unit = "km";
  q.tolerance = distanceTolerance(l);
  q.explanation =
      J(u8"グラフで、P波の線とS波の線の横の間（時間の差）がちょうど ") + std::to_string(chosen) +
      J(u8" 秒になる高さを探して、縦軸の震源からの距離を読みます。あなたの2本の線（P波 ") +
      fixed(vp, 2) + J(u8" km/s、S波 ") + fixed(vs, 2) + J(u8" km/s）では、震源からの距離が ") +
      kText + J(u8" km 遠くなるごとに、初期微動継続時間が1秒ずつ長くなります。") + kText +
      J(u8" × ") + std::to_string(chosen) + J(u8" ＝ ") + quotientText(k * chosen, 100) +
      J(u8" より、約 ") + q.answer + J(u8" km です（グラフの読み取りなので、±") + q.tolerance +
      J(u8" km までは正解です）。");
  out.push_back(q);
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
    list += (list.empty() ? "" : J(u8"、")) + stationName(e.station) + J(u8"は D ＝ ") +
            std::to_string(e.km) + J(u8" km、T ＝ ") + std::to_string(e.seconds) + J(u8" 秒");
  }
  if (tt == 0) return;
  long long tenths = rounded(10 * dt, tt);
  Question q;
  q.id = "omori-k";
  q.text =
      J(u8"大森公式 D ＝ kT（D：震源からの距離〔km〕、T：初期微動継続時間〔秒〕）の k "
        u8"の値を、観測点の表から求めなさい。小数第2位を四捨五入して、小数第1位まで答えなさい。");
  q.answer = fixed(tenths, 1);
  q.unit = "km/s";
  q.tolerance = "0.2";
  q.explanation =
      J(u8"初期微動継続時間 T は、S波が届いた時刻とP波が届いた時刻の差です。") + list +
      (left.empty() ? "" : J(u8"（T が 0 秒の") + left + J(u8"は使いません）")) +
      J(u8"。どの観測点でも D ÷ T はほぼ同じ値になり、それが k です。T "
        u8"の短い近い観測点ほど、1秒のずれが大きくひびくので、ここでは全部の観測点をまとめて、k "
        u8"＝（D × T の合計）÷（T × T の合計）＝ ") +
      std::to_string(dt) + J(u8" ÷ ") + std::to_string(tt) + J(u8" ＝ ") + quotientText(dt, tt) +
      J(u8" より、約 ") + q.answer + J(u8" km/s としました。");
  out.push_back(q);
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
  const Arrival& a = l.wave[0][detector];
  std::string s =
      J(u8"最初にP波を観測した") + stationName(detector) + J(u8"にP波が届いた ") + a.clock;
  return s + (n == 0 ? J(u8" と同時に") : J(u8" の ") + std::to_string(n) + J(u8" 秒後に")) +
         J(u8"、緊急地震速報が出されたとします。");
}

// eew-<station>: the seconds from the warning, N s after the detecting station's P arrival, to
// the station's S arrival; negative where the S wave comes first.
void warningQuestions(const Lesson& l, int detector, int n, std::vector<Question>& out) {
  const Arrival& d = l.wave[0][detector];
  int warning = d.after + n;
  std::string warningClock = clockText(l.origin + warning);
  for (int i = 1; i <= 5; ++i) {
    const Arrival& s = l.wave[1][i];
    if (i == detector || !s.known) continue;
    int seconds = s.after - warning;
    std::string name = stationName(i);
    Question q;
    q.id = "eew-" + name;
    q.text = warningText(l, detector, n) + name + J(u8"（震源から") + std::to_string(l.km[i]) +
             J(u8" km）には、S波が ") + s.clock + J(u8" に届きました。") + name +
             J(u8"では、速報は間に合いますか。「間に合う」か「間に合わない」かと、速報が出てからS"
               u8"波が届くまでの秒数を答えなさい（S波のほうが先に届いたときは、秒数にマイナスをつ"
               u8"けます）。");
    q.answer = std::to_string(seconds);
    q.unit = J(u8"秒");
    q.tolerance = "1";
    q.extra = std::string("\"inTime\": ") + (seconds > 0 ? "true" : "false");
    std::string when = n == 0
                           ? J(u8"速報が出た時刻は、") + stationName(detector) +
                                 J(u8"にP波が届いた ") + d.clock + J(u8" です。")
                           : J(u8"速報が出た時刻は、") + d.clock + J(u8" の ") + std::to_string(n) +
                                 J(u8" 秒後の ") + warningClock + J(u8" です。");
    if (seconds > 0) {
      q.explanation = when + name + J(u8"にS波が届いたのは ") + s.clock +
                      J(u8" なので、速報が出てから ") + q.answer +
                      J(u8" 秒後にS波が届きます。速報は間に合います（") + q.answer + J(u8" 秒）。");
    } else if (seconds == 0) {
      q.explanation = when + name + J(u8"にS波が届いたのも ") + s.clock +
                      J(u8" で、速報と同時です。身を守る時間がないので、速報は間に合いません（0 "
                        u8"秒）。");
    } else {
      std::string late = std::to_string(-seconds);
      q.explanation = when + name + J(u8"にS波が届いたのは ") + s.clock + J(u8" で、速報が出る ") +
                      late + J(u8" 秒前です。速報は間に合いません（−") + late + J(u8" 秒）。");
    }
    out.push_back(q);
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
  if (km > axisKm(l)) return;
  Question q;
  q.id = "eew-radius";
  q.text = warningText(l, detector, n) +
           J(u8"震源から何 km 以内のところでは、速報よりも先にS波が届きますか。あなたがグラフに"
             u8"引いたS波の線から求めなさい。");
  q.answer = std::to_string(km);
  q.unit = "km";
  q.tolerance = distanceTolerance(l);
  q.explanation =
      J(u8"地震が発生したのは ") + l.originClock + J(u8" で、") + stationName(detector) +
      J(u8"にP波が届いたのはその ") + std::to_string(d.after) +
      J(u8" 秒後です。速報が出たのは地震発生から ") + std::to_string(d.after) + J(u8" ＋ ") +
      std::to_string(n) + J(u8" ＝ ") + std::to_string(warning) +
      J(u8" 秒後なので、グラフの横軸で ") + std::to_string(warning) +
      J(u8" 秒のところのS波の線の高さを読みます。あなたのS波の線は ") + fixed(vs, 2) +
      J(u8" km/s の速さを表しているので、") + fixed(vs, 2) + J(u8" × ") + std::to_string(warning) +
      J(u8" ＝ ") + quotientText(vs * warning, 100) + J(u8" より、約 ") + q.answer +
      J(u8" km です。震源からこれより近いところでは、速報が出る前にS波が届きます（グラフの読"
        u8"み取りなので、±") +
      q.tolerance + J(u8" km までは正解です）。");
  out.push_back(q);
}

}  // namespace

std::string unitQuestionsJson(int eewSeconds) {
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
  std::string json = "{\n  \"eew\": " + std::to_string(n) + ",\n  \"questions\": [";
  for (size_t i = 0; i < questions.size(); ++i) {
    const Question& q = questions[i];
    bool clock = q.id == "origin";
    json += i ? ",\n    {\n" : "\n    {\n";
    json += "      \"id\": " + jsonString(q.id) + ",\n";
    json += "      \"text\": " + jsonString(q.text) + ",\n";
    json += "      \"answer\": " + (clock ? jsonString(q.answer) : q.answer) + ",\n";
    json += "      \"unit\": " + jsonString(q.unit) + ",\n";
    json += "      \"tolerance\": " + q.tolerance + ",\n";
    if (!q.extra.empty()) json += "      " + q.extra + ",\n";
    json += "      \"explanation\": " + jsonString(q.explanation) + "\n    }";
  }
  json += questions.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return json;
}
