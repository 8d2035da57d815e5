// The colour-vision-safe display ("colours cud"), measured on the lesson's own screens: the
// colours of the P and S fronts, dots, lines and labels, the ground, the sky, the graph's paper
// and the red texts with their blue are read from the snaps' pixels where each element lies,
// then held to the targets for normal vision and simulated protanopia, deuteranopia and
// tritanopia: P and S at least 40 apart in CIEDE2000, each against the ground, the sky and the
// paper and the red texts against their blue at least 30, every pair at least 3:1 in contrast
// for normal vision and protanopia, and the graph's P and S 30 apart in L*. The standard
// colours fail the same table. Either scheme leaves the program, its records and its text plane
// as they are; only what is shown changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <numbers>
#include <set>
#include <tuple>

#include "app/main_program.h"
#include "graph/graph_frame.h"
#include "graph/graph_records.h"
#include "platform/machine.h"
#include "platform/numbers.h"
#include "simulation/quake_record.h"
#include "tests/lesson_script.h"
#include "tests/replay_support.h"

namespace {

// Colour science, on 8-bit sRGB pixels.

struct Rgb {
  double r, g, b;  // linear sRGB, 0-1
};
struct Lab {
  double l, a, b;
};

enum Vision { kNormal, kProtan, kDeutan, kTritan };
const char* const kVisionNames[] = {"normal", "protanopia", "deuteranopia", "tritanopia"};

// Machado, Oliveira and Fernandes (2009), severity 1.0, applied to linear sRGB.
const double kSimulation[4][3][3] = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {{0.152286, 1.052583, -0.204868},
     {0.114503, 0.786281, 0.099216},
     {-0.003882, -0.048116, 1.051998}},
    {{0.367322, 0.860646, -0.227968},
     {0.280085, 0.672501, 0.047413},
     {-0.011820, 0.042940, 0.968881}},
    {{1.255528, -0.076749, -0.178779},
     {-0.078411, 0.930809, 0.147602},
     {0.004733, 0.691367, 0.303900}},
};

double linear(int c8) {
  double c = c8 / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

Rgb seenAs(uint32_t pixel, Vision v) {
  const double in[3] = {linear(pixel >> 16 & 0xFF), linear(pixel >> 8 & 0xFF),
                        linear(pixel & 0xFF)};
  double out[3];
  for (int i = 0; i < 3; ++i) {
    double s = 0;
    for (int j = 0; j < 3; ++j) s += kSimulation[v][i][j] * in[j];
    out[i] = std::clamp(s, 0.0, 1.0);
  }
  return {out[0], out[1], out[2]};
}

double luminance(const Rgb& c) {
  return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
}

// WCAG 2.x contrast ratio.
double contrast(const Rgb& x, const Rgb& y) {
  double a = luminance(x), b = luminance(y);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// CIE L*a*b* under D65.
Lab labOf(const Rgb& c) {
  double x = (0.4124564 * c.r + 0.3575761 * c.g + 0.1804375 * c.b) / 0.95047;
  double y = 0.2126729 * c.r + 0.7151522 * c.g + 0.0721750 * c.b;
  double z = (0.0193339 * c.r + 0.1191920 * c.g + 0.9503041 * c.b) / 1.08883;
  auto f = [](double t) {
    return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
  };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double degrees(double radians) {
  return radians * 180 / std::numbers::pi;
}
double radians(double degrees) {
  return degrees * std::numbers::pi / 180;
}

// CIEDE2000 (Sharma, Wu and Dalal 2005), kL = kC = kH = 1.
double deltaE2000(const Lab& x, const Lab& y) {
  const double c1 = std::hypot(x.a, x.b), c2 = std::hypot(y.a, y.b);
  const double cMean7 = std::pow((c1 + c2) / 2, 7);
  const double g = 0.5 * (1 - std::sqrt(cMean7 / (cMean7 + std::pow(25.0, 7))));
  const double a1 = (1 + g) * x.a, a2 = (1 + g) * y.a;
  const double cp1 = std::hypot(a1, x.b), cp2 = std::hypot(a2, y.b);
  auto hue = [](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    double h = degrees(std::atan2(b, a));
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(x.b, a1), h2 = hue(y.b, a2);
  double dh = 0;
  if (cp1 * cp2 != 0) {
    dh = h2 - h1;
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  const double dL = y.l - x.l, dC = cp2 - cp1;
  const double dH = 2 * std::sqrt(cp1 * cp2) * std::sin(radians(dh / 2));
  const double lMean = (x.l + y.l) / 2, cpMean = (cp1 + cp2) / 2;
  double hMean = h1 + h2;
  if (cp1 * cp2 != 0) {
    if (std::abs(h1 - h2) <= 180) {
      hMean = (h1 + h2) / 2;
    } else {
      hMean = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
    }
  }
  const double t = 1 - 0.17 * std::cos(radians(hMean - 30)) + 0.24 * std::cos(radians(2 * hMean)) +
                   0.32 * std::cos(radians(3 * hMean + 6)) -
                   0.20 * std::cos(radians(4 * hMean - 63));
  const double dTheta = 30 * std::exp(-std::pow((hMean - 275) / 25, 2));
  const double cpMean7 = std::pow(cpMean, 7);
  const double rc = 2 * std::sqrt(cpMean7 / (cpMean7 + std::pow(25.0, 7)));
  const double sl = 1 + 0.015 * std::pow(lMean - 50, 2) / std::sqrt(20 + std::pow(lMean - 50, 2));
  const double sc = 1 + 0.045 * cpMean, sh = 1 + 0.015 * cpMean * t;
  const double rt = -std::sin(radians(2 * dTheta)) * rc;
  return std::sqrt(std::pow(dL / sl, 2) + std::pow(dC / sc, 2) + std::pow(dH / sh, 2) +
                   rt * (dC / sc) * (dH / sh));
}

// Where the lesson's elements are, and their colours as the snaps show them.

std::string hex(uint32_t pixel) {
  char s[8];
  std::snprintf(s, sizeof s, "#%06X", pixel & 0xFFFFFF);
  return s;
}

// The colours in a rectangle, with their pixel counts.
std::map<uint32_t, int> coloursIn(const std::vector<uint32_t>& p, int x1, int y1, int x2, int y2) {
  std::map<uint32_t, int> c;
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) ++c[at(p, x, y)];
  }
  return c;
}

uint32_t mostCommon(const std::map<uint32_t, int>& counts) {
  uint32_t best = 0;
  int n = -1;
  for (const auto& [colour, count] : counts) {
    if (count > n) best = colour, n = count;
  }
  return best;
}

// The colour of text (or a reverse cell's fill) in a rectangle of text cells over a ground of
// one colour: the one other colour there. Fails unless there are exactly two.
uint32_t inkOver(const std::vector<uint32_t>& p, int row, int column, int cells, uint32_t ground,
                 const char* what) {
  auto c =
      coloursIn(p, 8 * (column - 1), 16 * (row - 1), 8 * (column - 1 + cells) - 1, 16 * row - 1);
  EXPECT_EQ(c.size(), 2u) << what;
  EXPECT_EQ(c.count(ground), 1u) << what << ": no " << hex(ground) << " under it";
  c.erase(ground);
  return c.empty() ? ground : c.begin()->first;
}

// The colour most pixels along a line from (x1, y1) to (x2, y2) have, within a pixel of it,
// where they are not the paper's (grid crossings change a complemented line's colour, and
// grid lines and dots lie near it): from a fifth to nine tenths of its length.
uint32_t lineColour(const std::vector<uint32_t>& p, int x1, int y1, int x2, int y2,
                    uint32_t paper) {
  std::map<uint32_t, int> counts;
  for (int k = 20; k <= 90; ++k) {
    double x = x1 + (x2 - x1) * k / 100.0, y = y1 + (y2 - y1) * k / 100.0;
    std::set<std::pair<int, int>> near;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        near.insert({static_cast<int>(std::lround(x)) + dx, static_cast<int>(std::lround(y)) + dy});
      }
    }
    for (auto [px, py] : near) {
      if (at(p, px, py) != paper) ++counts[at(p, px, py)];
    }
  }
  return mostCommon(counts);
}

// A filled dot of radius 3 centred at (x, y): the colour of most of its inner pixels (a line
// drawn over it may change a few).
uint32_t dotColour(const std::vector<uint32_t>& p, float x, float y) {
  int cx = roundHalfEven(x), cy = roundHalfEven(y);
  std::map<uint32_t, int> counts;
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) {
      if (dx * dx + dy * dy <= 4) ++counts[at(p, cx + dx, cy + dy)];
    }
  }
  return mostCommon(counts);
}

struct Element {
  std::string name;
  uint32_t colour;
};

// Everything the table is made of, found on one lesson's snaps.
struct LessonColours {
  uint32_t ground = 0, sky = 0, paper = 0, panel = 0, strip = 0;
  std::vector<Element> p, s;  // P's and S's elements, in the same order
  uint32_t graphP = 0, graphS = 0;
  std::vector<Element> redTexts;  // each with the colour it lies on
  std::vector<uint32_t> redGrounds;
};

// One pair's worst figures over the four kinds of vision.
struct PairFigures {
  double deltaE[4], contrast[4];
  double minDeltaE() const { return *std::min_element(deltaE, deltaE + 4); }
  // Contrast counts for normal vision and protanopia.
  double minContrast() const { return std::min(contrast[kNormal], contrast[kProtan]); }
};

PairFigures figures(uint32_t x, uint32_t y) {
  PairFigures f;
  for (int v = 0; v < 4; ++v) {
    Rgb a = seenAs(x, Vision(v)), b = seenAs(y, Vision(v));
    f.deltaE[v] = deltaE2000(labOf(a), labOf(b));
    f.contrast[v] = contrast(a, b);
  }
  return f;
}

struct Target {
  std::string what;
  uint32_t x, y;
  double deltaE;  // at least this in every kind of vision, and 3:1
};

std::vector<Target> targetsOf(const LessonColours& c) {
  std::vector<Target> t;
  for (size_t i = 0; i < c.p.size(); ++i) {
    t.push_back({"P " + c.p[i].name + " / S " + c.s[i].name, c.p[i].colour, c.s[i].colour, 40});
  }
  for (const auto* side : {&c.p, &c.s}) {
    for (const Element& e : *side) {
      const char* wave = side == &c.p ? "P " : "S ";
      t.push_back({wave + e.name + " / ground", e.colour, c.ground, 30});
      t.push_back({wave + e.name + " / sky", e.colour, c.sky, 30});
      t.push_back({wave + e.name + " / paper", e.colour, c.paper, 30});
    }
  }
  for (size_t i = 0; i < c.redTexts.size(); ++i) {
    t.push_back({c.redTexts[i].name, c.redTexts[i].colour, c.redGrounds[i], 30});
  }
  return t;
}

double lightnessApart(uint32_t x, uint32_t y) {
  return std::abs(labOf(seenAs(x, kNormal)).l - labOf(seenAs(y, kNormal)).l);
}

// The targets a lesson's colours miss, one line each; on `table`, one line for each distinct
// pair of colours, named by its first pair.
std::vector<std::string> missedTargets(const LessonColours& c, std::ostream& table) {
  std::vector<std::string> missed;
  std::map<std::tuple<uint32_t, uint32_t, double>, std::pair<std::string, int>> rows;
  std::vector<std::tuple<uint32_t, uint32_t, double>> order;
  for (const Target& t : targetsOf(c)) {
    PairFigures f = figures(t.x, t.y);
    for (int v = 0; v < 4; ++v) {
      if (f.deltaE[v] < t.deltaE) {
        missed.push_back(t.what + ": dE00 " + std::to_string(f.deltaE[v]) + " for " +
                         kVisionNames[v]);
      }
    }
    if (f.minContrast() < 3) {
      missed.push_back(t.what + ": contrast " + std::to_string(f.minContrast()));
    }
    auto key = std::make_tuple(t.x, t.y, t.deltaE);
    auto [row, fresh] = rows.emplace(key, std::make_pair(t.what, 0));
    if (fresh) order.push_back(key);
    ++row->second.second;
  }
  char line[256];
  table << "pair (and how many like it)                 colours          at least  dE00 "
           "normal protan deutan tritan  contrast normal protan\n";
  for (const auto& key : order) {
    const auto& [x, y, least] = key;
    PairFigures f = figures(x, y);
    const auto& [name, n] = rows[key];
    // Appended, not "+" + a temporary: GCC 12's Release build takes that for an overlapping copy.
    std::string more = n > 1 ? std::string("+").append(std::to_string(n - 1)) : std::string();
    std::snprintf(line, sizeof line,
                  "%-38s %4s  %s %s  %2.0f  %5.1f %5.1f %5.1f %5.1f  %5.2f %5.2f\n", name.c_str(),
                  more.c_str(), hex(x).c_str(), hex(y).c_str(), least, f.deltaE[0], f.deltaE[1],
                  f.deltaE[2], f.deltaE[3], f.contrast[0], f.contrast[1]);
    table << line;
  }
  double dl = lightnessApart(c.graphP, c.graphS);
  std::snprintf(line, sizeof line, "graph P / S lightness apart: %.1f L*\n", dl);
  table << line;
  if (dl < 30) missed.push_back("graph P / S: " + std::to_string(dl) + " L* apart");
  return missed;
}

const std::string kStart = "clock 09:41:07\n";
// The hypocentre, and the waves' snap while both fronts are well inside the cross-section.
constexpr int kHx = 380, kHy = 290;

class Colours : public Replay {
 protected:
  void SetUp() override {
    Replay::SetUp();
    copyDeliveredMap();
    run(kStart + "wait 1500\n" + lesson::kSimulation);
    ASSERT_EQ(quakeRecord.simulationDone, 1);
    places_ = lesson::places(quakeRecord);
  }

  // The lesson with the given colours line (none when empty): the waves, the result panel,
  // the graph with both lines, the analysis screen.
  std::string script(const std::string& colours) {
    std::string graph = lesson::graph(places_);
    graph.replace(graph.find("dump graph.json\n"), 16, "snap graph.png\ntext graph.txt\n");
    return kStart + colours + "wait 1500\nsnap title.png\nclick 100 350\nwait 1200\nmouse " +
           lesson::at(kHx, kHy) + "\nwait 300\nclick " + lesson::at(kHx, kHy) +
           "\nwait 30000\nsnap waves.png\ntext waves.txt\nwait 120000\nsnap after.png\n"
           "text after.txt\nclick 400 290\nwait 2500\n" +
           graph +
           "click 430 350\nwait 300\nsnap analysis.png\ntext analysis.txt\ndump end.json\n"
           "record end.csv\n";
  }

  // Runs the lesson and reads every element's colour where it lies.
  LessonColours measure(const std::string& colours) {
    LessonColours c;
    EXPECT_EQ(run(script(colours)), 0) << errors_.str();
    auto waves = snap("waves.png"), after = snap("after.png");
    auto graph = snap("graph.png"), analysis = snap("analysis.png");

    // The simulation: the ground below the cross-section's top, the sky between the panel and
    // the map strip, the blue depth strip at a blank row of its scale.
    c.ground = at(after, 600, 250);
    EXPECT_EQ(at(after, 600, 380), c.ground);
    EXPECT_EQ(at(waves, 600, 250), c.ground);
    c.sky = at(after, 300, 120);
    EXPECT_EQ(at(waves, 60, 130), c.sky);
    c.panel = at(after, 340, 20);
    c.strip = at(after, 25, 248);

    // The fronts around the hypocentre: along its row to the left and down its column (past
    // the cross, skipping the dotted depth lines), the inner circle is S's, the outer P's.
    auto fronts = [&](int dx, int dy) {
      std::vector<uint32_t> hits;
      for (int x = kHx + 6 * dx, y = kHy + 6 * dy; x > 50 && y < 400; x += dx, y += dy) {
        if (dy && (y - 201) % 32 == 0) continue;
        uint32_t colour = at(waves, x, y);
        if (colour == c.ground) continue;
        hits.push_back(colour);
        x += dx, y += dy;  // a circle's outline is a pixel or two thick on its axis
        if (at(waves, x, y) != c.ground) x += dx, y += dy;
      }
      return hits;
    };
    auto left = fronts(-1, 0), down = fronts(0, 1);
    EXPECT_EQ(left.size(), 2u);
    EXPECT_EQ(left, down);
    if (left.size() == 2) {
      c.p.push_back({"front", left[1]});
      c.s.push_back({"front", left[0]});
    }

    // The arrival times under "Ｐ波到着時刻:" and "Ｓ波到着時刻:", column 44 on.
    c.p.push_back({"arrival times", inkOver(after, 3, 44, 35, c.panel, "P arrival times")});
    c.s.push_back({"arrival times", inkOver(after, 4, 44, 35, c.panel, "S arrival times")});

    // The graph section's and the analysis's dots (where the records put them), lines and
    // labels, over the paper.
    const ArrivalPoints& a = arrivalPoints;
    const TravelTimeLines& l = travelTimeLines;
    const int x0 = roundHalfEven(timeToX(graphAxes.originSeconds));
    for (const auto* screen : {&graph, &analysis}) {
      const auto& s = *screen;
      const std::string where = screen == &graph ? "graph " : "analysis ";
      uint32_t paper = at(s, 520, 20);
      if (screen == &graph) c.paper = paper;
      EXPECT_EQ(paper, c.paper);
      for (int i = 1; i <= 10; ++i) {
        auto& side = i <= 5 ? c.p : c.s;
        side.push_back({where + "dot " + std::to_string(i <= 5 ? i : i - 5),
                        dotColour(s, a.expectedX[i], a.expectedY[i])});
      }
      c.p.push_back({where + "line", lineColour(s, x0, 240, l.pEndX, l.pEndY, paper)});
      c.s.push_back({where + "line", lineColour(s, x0, 240, l.sEndX, l.sEndY, paper)});
      auto label = [&](int x, int y) {
        auto colours = coloursIn(s, x, y, x + 15, y + 15);
        EXPECT_EQ(colours.size(), 2u) << where << "label at " << x << ", " << y;
        colours.erase(paper);
        return colours.empty() ? paper : colours.begin()->first;
      };
      c.p.push_back({where + "label", label(l.pEndX, l.pEndY + 10)});
      c.s.push_back({where + "label", label(l.sEndX, l.sEndY + 10)});
      if (screen == &graph) {
        c.graphP = c.p.back().colour;
        c.graphS = c.s.back().colour;
      }
    }

    // The red texts: the S times over the panel, the announcement (row 6, column 22, blinking,
    // snapped while shown) over the sky, and "深さ" (row 14, reversed: the cell is the text's
    // colour, the strokes show the blue strip).
    c.redTexts.push_back({"S arrival times / panel", c.s[1].colour});
    c.redGrounds.push_back(c.panel);
    c.redTexts.push_back({"announcement / sky", inkOver(waves, 6, 22, 46, c.sky, "announcement")});
    c.redGrounds.push_back(c.sky);
    c.redTexts.push_back(
        {"depth caption / its blue", inkOver(after, 14, 2, 4, c.strip, "depth caption")});
    c.redGrounds.push_back(c.strip);
    return c;
  }

  lesson::Places places_;
};

}  // namespace

TEST(ColourScience, MatchesPublishedFigures) {
  // Sharma, Wu and Dalal's CIEDE2000 test data: pairs 1, 7, 17, 25 and 34 (hue wrap-around,
  // a zero chroma, large differences).
  const struct {
    Lab x, y;
    double deltaE;
  } pairs[] = {
      {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
      {{50, 0, 0}, {50, -1, 2}, 2.3669},
      {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
      {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
      {{22.7233, 20.0904, -46.694}, {23.0331, 14.973, -42.5619}, 2.0373},
  };
  for (const auto& p : pairs) {
    EXPECT_NEAR(deltaE2000(p.x, p.y), p.deltaE, 1e-4);
    EXPECT_NEAR(deltaE2000(p.y, p.x), p.deltaE, 1e-4);
  }
  // sRGB white is L* 100 with no chroma; WCAG's extremes are 21:1 and 1:1.
  Lab white = labOf(seenAs(0xFFFFFFFF, kNormal));
  EXPECT_NEAR(white.l, 100, 1e-3);
  EXPECT_NEAR(white.a, 0, 1e-2);
  EXPECT_NEAR(white.b, 0, 1e-2);
  EXPECT_NEAR(contrast(seenAs(0xFF000000, kNormal), seenAs(0xFFFFFFFF, kNormal)), 21, 1e-9);
  // The simulations keep the greys (each matrix row sums to 1) and lose red's lightness where
  // red is not seen: pure red falls to about a third of its luminance for protanopia.
  for (int v = 0; v < 4; ++v) {
    Rgb grey = seenAs(0xFF777777, Vision(v));
    EXPECT_NEAR(grey.r, grey.g, 1e-4) << kVisionNames[v];
    EXPECT_NEAR(grey.g, grey.b, 1e-4) << kVisionNames[v];
  }
  EXPECT_NEAR(luminance(seenAs(0xFFFF0000, kProtan)), 0.1144, 1e-3);
}

TEST_F(Colours, TheSafeColoursMeetEveryTargetOnTheLessonsScreens) {
  LessonColours safe = measure("colours cud\n");
  std::ostringstream table;
  std::vector<std::string> missed = missedTargets(safe, table);
  std::cout << table.str();
  for (const std::string& m : missed) ADD_FAILURE() << m;
  // Every element was found, and P and S are each one colour everywhere they are shown.
  ASSERT_EQ(safe.p.size(), safe.s.size());
  EXPECT_EQ(safe.p.size(), 1u + 1 + 2 * (5 + 1 + 1));
  for (const auto* side : {&safe.p, &safe.s}) {
    for (const Element& e : *side) EXPECT_EQ(e.colour, side->front().colour) << e.name;
  }
  // S keeps its meaning: the hint calls it red, and it stays a red (a vermilion).
  uint32_t s = safe.s.front().colour;
  int r = s >> 16 & 0xFF, g = s >> 8 & 0xFF, b = s & 0xFF;
  EXPECT_GT(r, 2 * g) << hex(s);
  EXPECT_GT(g, b) << hex(s);
}

TEST_F(Colours, TheStandardColoursFailTheSameTable) {
  LessonColours standard = measure("colours standard\n");
  // The elements were found where they are: each has the program's own colour.
  EXPECT_EQ(hex(standard.ground), "#00FF00");
  EXPECT_EQ(hex(standard.sky), "#00FFFF");
  EXPECT_EQ(hex(standard.paper), "#FFFFFF");
  EXPECT_EQ(hex(standard.panel), "#FFFFFF");
  EXPECT_EQ(hex(standard.strip), "#0000FF");
  for (const Element& e : standard.p) EXPECT_EQ(hex(e.colour), "#000000") << e.name;
  for (const Element& e : standard.s) EXPECT_EQ(hex(e.colour), "#FF0000") << e.name;
  for (const Element& e : standard.redTexts) EXPECT_EQ(hex(e.colour), "#FF0000") << e.name;
  std::ostringstream table;
  std::vector<std::string> missed = missedTargets(standard, table);
  std::cout << table.str();
  auto misses = [&](const std::string& start) {
    return std::any_of(missed.begin(), missed.end(),
                       [&](const std::string& m) { return m.rfind(start, 0) == 0; });
  };
  // Black and red fall to 36 apart for protanopia; red stands 2.9:1 on the bright green
  // ground and 2.1:1 on the blue.
  EXPECT_TRUE(misses("P front / S front: dE00")) << table.str();
  EXPECT_TRUE(misses("P graph dot 1 / S graph dot 1: dE00")) << table.str();
  EXPECT_TRUE(misses("S front / ground: contrast")) << table.str();
  EXPECT_TRUE(misses("depth caption / its blue: contrast")) << table.str();
}

TEST_F(Colours, OnlyWhatIsShownChanges) {
  // Without a colours line and with "colours standard" the screens are the same to the bit;
  // with "colours cud" each screen is the same picture in other colours: one shown colour
  // for each of the program's, distinct ones staying distinct. The records, the text plane,
  // the pupil's record and the tones do not change.
  const char* const files[] = {"title", "waves", "after", "graph", "analysis"};
  const char* const texts[] = {"waves.txt",    "after.txt", "graph.txt",
                               "analysis.txt", "end.json",  "end.csv"};
  struct Run {
    std::map<std::string, std::vector<uint32_t>> snaps;
    std::map<std::string, std::string> texts;
    std::vector<ToneLogEntry> tones;
  };
  auto runWith = [&](const std::string& colours) {
    Run r;
    EXPECT_EQ(run(script(colours)), 0) << errors_.str();
    for (const char* f : files) r.snaps[f] = snap(std::string(f) + ".png");
    for (const char* t : texts) r.texts[t] = read(t);
    r.tones = machine.toneLog;
    return r;
  };
  Run plain = runWith(""), standard = runWith("colours standard\n"),
      safe = runWith("colours cud\n");
  // Shown last, the safe run must not leave its colours to the runs after it.
  Run again = runWith("");
  for (const char* f : files) {
    SCOPED_TRACE(f);
    EXPECT_TRUE(standard.snaps[f] == plain.snaps[f]);
    EXPECT_TRUE(again.snaps[f] == plain.snaps[f]);
    EXPECT_FALSE(safe.snaps[f] == plain.snaps[f]);
    std::map<uint32_t, uint32_t> shownAs;
    std::map<uint32_t, uint32_t> shownFrom;
    const auto& from = plain.snaps[f];
    const auto& to = safe.snaps[f];
    for (size_t i = 0; i < from.size(); ++i) {
      auto [it, fresh] = shownAs.emplace(from[i], to[i]);
      if (!fresh && it->second != to[i]) {
        ADD_FAILURE() << hex(from[i]) << " shown as both " << hex(it->second) << " and "
                      << hex(to[i]) << " at " << i % 640 << ", " << i / 640;
        break;
      }
      auto [back, first] = shownFrom.emplace(to[i], from[i]);
      if (!first && back->second != from[i]) {
        ADD_FAILURE() << hex(back->second) << " and " << hex(from[i]) << " both shown as "
                      << hex(to[i]);
        break;
      }
    }
  }
  for (const char* t : texts) {
    EXPECT_EQ(safe.texts[t], plain.texts[t]) << t;
    EXPECT_FALSE(plain.texts[t].empty()) << t;
  }
  ASSERT_EQ(safe.tones.size(), plain.tones.size());
  for (size_t i = 0; i < plain.tones.size(); ++i) {
    EXPECT_EQ(safe.tones[i].start, plain.tones[i].start) << i;
    EXPECT_EQ(safe.tones[i].frequency, plain.tones[i].frequency) << i;
  }
}
