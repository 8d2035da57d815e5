/*
 * Draws the distance-time panel and converts between clock texts, distances and pixels, for
 * drawing and reading alike. The scale is worked out afresh from the quake record on each request,
 * while the axis start is kept in graphAxes, which drawGraphFrame fills in. The mappings that take
 * no axis start read it from there, so the frame must be drawn for the current record before they
 * are used. Overloads with explicit arguments do the arithmetic and the short ones supply the
 * program's own state.
 */
#include "graph/graph_frame.h"

#include <algorithm>
#include <cstdio>

#include "graph/graph_records.h"
#include "platform/machine.h"
#include "simulation/quake_record.h"
#include "ui/graphic_text.h"

namespace {

// Reads up to two digits and stops at the first other character or the end of the text, so an
// empty or short clock text gives 0.
int digits(std::string_view s, size_t from) {
  int v = 0;
  for (size_t i = from; i < from + 2 && i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') break;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

// One family of grid lines: the base position plus a single-precision offset growing by
// `step` while it stays within `bound`.
void verticalLines(float base, float step, float bound, int style) {
  // The bound limits the offset, not the column: base 60, step 75 and bound 470 end at offset 450,
  // column 510.
  for (float offset = 0; offset <= bound; offset += step) {
    drawLine(base + offset, 30, base + offset, 240, 0, style);
  }
}

void horizontalLines(float base, float step, float bound, int style) {
  for (float offset = 0; offset <= bound; offset += step) {
    drawLine(60, base + offset, 510, base + offset, 0, style);
  }
}

constexpr int kSolid = -1;
constexpr int kDotted = 0xCCCC;

// Rows per 100 km on the 900-km scale: the mapping's factor and its grid's pitch.
constexpr float kRowsPer100Km900 = 23.33f;

}  // namespace

bool wideGraphScale(const QuakeRecord& q) {
  if (q.farthestKm > 600) return true;
  float start = axisStartFor(q.quakeTimes[0]);
  for (int i = 1; i <= 10; ++i) {
    if (q.quakeTimes[i].empty()) continue;
    // Exactly 180 s still fits, at 180 x 2.5 + 60 = 510. The origin is passed explicitly so that
    // `q` is judged by its own times, not the program's record.
    if (arrivalSeconds(q.quakeTimes[i], q.quakeTimes[0]) - start > 180) return true;
  }
  return false;
}

bool wideGraphScale() {
  return wideGraphScale(quakeRecord);
}

float axisStartFor(std::string_view origin) {
  // The tens digit of the seconds decides the half minute: 09:41:37 gives 09:41:30, or 34890.
  char tens = origin.size() > 6 ? origin[6] : '0';
  bool halfMinute = tens == '3' || tens == '4' || tens == '5';
  return clockToSeconds(static_cast<float>(digits(origin, 0)),
                        static_cast<float>(digits(origin, 3)), halfMinute ? 30.0f : 0.0f);
}

int rightmostPointColumn() {
  const QuakeRecord& q = quakeRecord;
  int right = 510;
  for (int i = 1; i <= 10; ++i) {
    if (q.quakeTimes[i].empty()) continue;
    // An arrival 306 s after the start of the 900-km axis gives 306 x 1.5 + 60 = 519.
    right = std::max(right, roundHalfEven(timeToX(arrivalSeconds(q.quakeTimes[i]))));
  }
  // Inside the panel's border at column 530, with room for the dot.
  return std::min(right, 526);
}

float timeScale(bool wide) {
  return wide ? 1.5f : 2.5f;
}

float timeScale() {
  return timeScale(wideGraphScale());
}

float clockToSeconds(float h, float m, float s) {
  return h * 3600 + m * 60 + s;
}

float clockTextSeconds(std::string_view clock) {
  return clockToSeconds(static_cast<float>(digits(clock, 0)), static_cast<float>(digits(clock, 3)),
                        static_cast<float>(digits(clock, 6)));
}

float arrivalSeconds(std::string_view clock, std::string_view origin) {
  float seconds = clockTextSeconds(clock);
  // With origin 23:59:50, an arrival at 00:00:12 becomes 86412, 22 s after 86390. An equal time
  // stays on the same day.
  if (seconds < clockTextSeconds(origin)) seconds += 86400;
  return seconds;
}

float arrivalSeconds(std::string_view clock) {
  return arrivalSeconds(clock, quakeRecord.quakeTimes[0]);
}

float timeToX(float seconds, float axisStartSeconds, bool wide) {
  return (seconds - axisStartSeconds) * timeScale(wide) + 60;
}

float timeToX(float seconds) {
  return timeToX(seconds, graphAxes.axisStartSeconds, wideGraphScale());
}

// 400 km lies at row 100 on the 600-km scale and at about 146.7 on the other.
float distanceToY(int km, bool wide) {
  return wide ? 240 - static_cast<float>(km) * kRowsPer100Km900 / 100
              : 240 - static_cast<float>(km) * 70 / 200;
}

float distanceToY(int km) {
  return distanceToY(km, wideGraphScale());
}

float distanceAtRow(int y, bool wide) {
  int rows = 240 - y;
  float half = wide ? rows * 30 / 13.998f : rows * 100 / 70.0f;
  return half * 2;
}

float secondsAcross(float columns, float k) {
  // 30 k is 75 or 45 exactly; columns / k could differ in the last place.
  return columns * 30 / (k * 30);
}

std::string nextLabelTime(std::string_view hhmm, int step) {
  int h = digits(hhmm, 0), m = digits(hhmm, 3) + step;
  // Carries a single hour, so `step` must not exceed 60.
  if (m >= 60) {
    m -= 60;
    h += 1;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", h, m);
  return text;
}

void drawGraphFrame() {
  const std::string& origin = quakeRecord.quakeTimes[0];
  fillBox(10, 3, 530, 300, 7);
  drawBox(10, 3, 530, 300, 0);
  bool wide = wideGraphScale();
  const char* const labels600[4] = {"600", "400", "200", "  0"};
  const char* const labels900[4] = {"900", "600", "300", "  0"};
  const int labelRows[4] = {24, 94, 164, 232};
  for (int i = 0; i < 4; ++i)
    GraphicText(29, labelRows[i], (wide ? labels900 : labels600)[i], 0, 7);
  if (!wide) {
    verticalLines(60, 75, 470, kSolid);
    // Dotted lines stand 10 s apart on both scales: 25 columns here, 15 on the wider one.
    verticalLines(85, 25, 400, kDotted);
    horizontalLines(30, 70, 220, kSolid);
    horizontalLines(37, 7, 200, kDotted);
    horizontalLines(65, 35, 200, kSolid);
  } else {
    verticalLines(60, 45, 470, kSolid);
    verticalLines(61, 90, 470, kSolid);
    verticalLines(75, 15, 440, kDotted);
    horizontalLines(30, kRowsPer100Km900, 220, kSolid);
    horizontalLines(41.67f, 11.67f, 200, kDotted);
  }
  float axisStart = axisStartFor(origin);
  bool halfMinute = static_cast<int>(axisStart) % 60 == 30;
  const char* seconds = halfMinute ? ":30" : ":00";
  const int steps600[4] = {0, 1, 1, 1}, steps900[4] = {0, 2, 2, 1};
  const int columns600[4] = {35, 185, 335, 465}, columns900[4] = {35, 215, 390, 465};
  std::string hhmm = origin.substr(0, 5);
  for (int i = 0; i < 4; ++i) {
    // The steps add up from label to label: 0, 1, 2, 3 minutes, or 0, 2, 4, 5 on the 900-km scale.
    if (i > 0) hhmm = nextLabelTime(hhmm, (wide ? steps900 : steps600)[i]);
    GraphicText((wide ? columns900 : columns600)[i], 246, hhmm + seconds, 0, 7);
  }
  const char* const caption[4] = {"震", "源", "距", "離"};
  const int captionRows[4] = {40, 60, 120, 140};
  for (int i = 0; i < 4; ++i) GraphicText(15, captionRows[i], caption[i], 0, 7);
  GraphicText(15, 200, "(Km)", 0, 7);
  GraphicText(235, 280, "時　　刻 (時：分：秒)", 0, 7);
  float h = static_cast<float>(digits(origin, 0)), m = static_cast<float>(digits(origin, 3));
  graphAxes.originSeconds = clockToSeconds(h, m, static_cast<float>(digits(origin, 6)));
  // Must be set before the timeToX call below, which reads it; otherwise the origin would be
  // placed against the previous frame's axis.
  graphAxes.axisStartSeconds = axisStart;
  float x = timeToX(graphAxes.originSeconds);
  drawLine(x, 240, x, 265, 1);
  drawCircle(x, 240, 3, 1);
  floodFill(x, 240, 1, 1);
  // The tick already has the border colour 1 through the circle's lower half, so further fills
  // start on either side of it.
  floodFill(x + 1, 241, 1, 1);
  floodFill(x - timeScale(wide), 239, 1, 1);
  GraphicText(roundHalfEven(x - 40), 265, "地震発生時刻", 7, 1);
  GraphicText(roundHalfEven(x - 30), 281, origin, 0, 7);
}
