// The script of a whole lesson, built from the records of a first run of its simulation (the
// points' places follow the arrival times).
#pragma once
#include <string>

#include "graph/graph_frame.h"
#include "platform/numbers.h"
#include "simulation/quake_record.h"

namespace lesson {

inline std::string at(int x, int y) {
  return std::to_string(x) + " " + std::to_string(y);
}

// From the menu: a simulation with the hypocentre at (x, y), the waves run for `ms`, left through
// " 終　了", back on the menu.
inline std::string simulation(int x, int y, int ms) {
  return "click 100 350\nwait 1200\nmouse " + at(x, y) + "\nwait 300\nclick " + at(x, y) +
         "\nwait " + std::to_string(ms) + "\nclick 400 290\nwait 2500\n";
}

// From the menu: a simulation run to completion, left through " 終　了", back on the menu. Its
// snaps, like those of the analysis and the farewell, compose the text plane while it shows
// the section's texts (the glyphs of the text plane are looked up only then).
inline const std::string kSimulation =
    "click 100 350\nwait 1200\nmouse 380 290\nwait 300\nsnap prompt.png\nclick 380 290\n"
    "wait 2000\nsnap announced.png\nwait 148000\nsnap result.png\nclick 400 290\nwait 2500\n";

struct Places {
  int x[11], y[11];
  int farP, farS;  // the entries of the farthest station's points, where the lines end
};

// Where each point belongs, from the table's values and the graph's scale and mapping.
inline Places places(const QuakeRecord& q) {
  Places p{};
  bool wide = wideGraphScale(q);
  float origin = clockTextSeconds(q.quakeTimes[0]);
  float axisStart = origin - static_cast<float>(static_cast<int>(origin) % 30);
  for (int i = 1; i <= 10; ++i) {
    int station = i <= 5 ? i : i - 5;
    // An arrival whose clock reads earlier than the origin came on the next day.
    float arrival = clockTextSeconds(q.quakeTimes[i]);
    if (arrival < origin) arrival += 86400;
    p.x[i] = roundHalfEven(timeToX(arrival, axisStart, wide));
    p.y[i] = roundHalfEven(distanceToY(q.quakeKm[station], wide));
  }
  p.farP = 1;
  for (int i = 2; i <= 5; ++i) {
    if (q.quakeKm[i] > q.quakeKm[p.farP]) p.farP = i;
  }
  p.farS = p.farP + 5;
  return p;
}

// From the menu: all ten points, both lines, back on the menu.
inline std::string graph(const Places& p) {
  std::string s = "click 280 350\nwait 700\n";
  for (int i = 1; i <= 10; ++i) {
    s += std::string("click ") + (i <= 5 ? "585 110" : "585 155") + "\nwait 300\nclick " +
         at(p.x[i], p.y[i]) + "\nwait 1500\n";
  }
  for (int i : {p.farP, p.farS}) {
    s += std::string(i == p.farP ? "click 585 200\nwait 400\n" : "") + "mouse " +
         at(p.x[i], p.y[i]) + "\nwait 100\nclick " + at(p.x[i], p.y[i]) +
         "\nwait 500\nclick 150 15\nwait 1500\n";
  }
  return s + "dump graph.json\nclick 585 287\nwait 2500\n";
}

// From the menu: both axes read, back on the menu.
inline const std::string kAnalysis =
    "click 430 350\nwait 300\nclick 585 110\nwait 500\nmouse 300 240\nwait 100\n"
    "text time.txt\nsnap time.png\nrclick 300 240\nwait 300\nclick 585 155\nwait 500\n"
    "mouse 60 170\nwait 100\nclick 60 170\nwait 300\ntext distance.txt\nsnap distance.png\n"
    "rclick 60 170\nwait 300\nclick 585 287\nwait 2500\n";

inline const std::string kFarewell =
    "click 545 350\nwait 1000\ntext bye.txt\nsnap bye.png\nwait 3000\n";

// Milliseconds of virtual time a script takes.
inline int64_t length(const std::string& script) {
  int64_t ms = 0;
  size_t i = 0;
  while (i < script.size()) {
    size_t end = script.find('\n', i);
    std::string line = script.substr(i, end - i);
    if (line.rfind("wait ", 0) == 0) ms += std::stoll(line.substr(5));
    if (line.rfind("click ", 0) == 0 || line.rfind("rclick ", 0) == 0) ms += 100;
    i = end == std::string::npos ? script.size() : end + 1;
  }
  return ms;
}

}  // namespace lesson
