// The strip's projection: a great-circle frame through Osaka and Ishinomaki on a sphere, and
// the along-line warp through the five stations.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "tools/maptool/map.h"

namespace maptool {

// City halls, degrees to 4 decimals (sources in data/MAP-SOURCES.txt).
const std::array<Station, 5> kStations = {{
    {"Osaka", {135.5022, 34.6937}, 140},
    {"Gifu", {136.7606, 35.4232}, 229},
    {"Matsumoto", {137.9720, 36.2381}, 320},
    {"Aizu", {139.9298, 37.4948}, 458},
    {"Ishinomaki", {141.3029, 38.4347}, 563},
}};

namespace {

constexpr double kRadPerDeg = 3.14159265358979323846 / 180.0;

// Puts the point on the unit sphere, x through longitude 0 on the equator and z through the north
// pole. fromLine undoes this with atan2 for the longitude and asin for the latitude.
void unit(LonLat p, double v[3]) {
  double lon = p.lon * kRadPerDeg, lat = p.lat * kRadPerDeg;
  v[0] = std::cos(lat) * std::cos(lon);
  v[1] = std::cos(lat) * std::sin(lon);
  v[2] = std::sin(lat);
}

double dot(const double a[3], const double b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void cross(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace

Projection::Projection() {
  double b[3];
  unit(kStations.front().at, a_);
  unit(kStations.back().at, b);
  // Osaka cross Ishinomaki points to the left of the way north-east, so a positive dot with p_
  // means the north-west side. Swapping the operands would reverse both that side and the
  // along-line direction.
  cross(a_, b, p_);
  double n = std::sqrt(dot(p_, p_));
  // Must come before e_ is formed: with p_ of unit length and at right angles to a_, their cross
  // product is a unit vector already.
  for (double& c : p_) c /= n;
  cross(p_, a_, e_);
  for (size_t k = 0; k < kStations.size(); ++k) {
    // toLine reads just a_, e_ and p_, so it can be called here, before the knots that the warp
    // needs are filled.
    knotKm_[k] = toLine(kStations[k].at).along;
    knotX_[k] = kStations[k].surfaceX;
    // Both must rise strictly, since warpedX divides by the kilometre steps and unwarpX by the
    // column steps.
    if (k > 0 && (knotKm_[k] <= knotKm_[k - 1] || knotX_[k] <= knotX_[k - 1]))
      throw std::logic_error("stations not in order along the line");
  }
}

LineKm Projection::toLine(LonLat p) const {
  double v[3];
  unit(p, v);
  // Rounding can leave the dot product slightly beyond 1, where asin gives NaN.
  double s = std::clamp(dot(v, p_), -1.0, 1.0);
  // The cosine of the cross-line angle scales both atan2 arguments alike and drops out, leaving
  // the signed angle from Osaka, negative to the west.
  return {kEarthRadiusKm * std::atan2(dot(v, e_), dot(v, a_)), kEarthRadiusKm * std::asin(s)};
}

LonLat Projection::fromLine(LineKm k) const {
  double s = k.along / kEarthRadiusKm, c = k.cross / kEarthRadiusKm;
  double v[3];
  // Turns by s along the great circle, then tilts by c towards the pole p_, which is the inverse
  // of toLine.
  for (int i = 0; i < 3; ++i)
    v[i] = std::cos(c) * (std::cos(s) * a_[i] + std::sin(s) * e_[i]) + std::sin(c) * p_[i];
  return {std::atan2(v[1], v[0]) / kRadPerDeg, std::asin(std::clamp(v[2], -1.0, 1.0)) / kRadPerDeg};
}

double Projection::plainX(double along) const {
  return knotX_[0] + (along - knotKm_[0]) * kPxPerKm;
}

// Linear between the stations; outside them the plain scale.
double Projection::warpedX(double along) const {
  // Handling both ends first also guarantees that the segment search below stops before k + 1 runs
  // past the last knot.
  if (along <= knotKm_.front()) return knotX_.front() + (along - knotKm_.front()) * kPxPerKm;
  if (along >= knotKm_.back()) return knotX_.back() + (along - knotKm_.back()) * kPxPerKm;
  size_t k = 0;
  while (along >= knotKm_[k + 1]) ++k;
  return knotX_[k] +
         (along - knotKm_[k]) * (knotX_[k + 1] - knotX_[k]) / (knotKm_[k + 1] - knotKm_[k]);
}

double Projection::unwarpX(double x) const {
  if (x <= knotX_.front()) return knotKm_.front() + (x - knotX_.front()) / kPxPerKm;
  if (x >= knotX_.back()) return knotKm_.back() + (x - knotX_.back()) / kPxPerKm;
  // Column 320 passes 229 and 320 but not 458, so k = 2 and the result is exactly Matsumoto's
  // kilometre.
  size_t k = 0;
  while (x >= knotX_[k + 1]) ++k;
  return knotKm_[k] + (x - knotX_[k]) * (knotKm_[k + 1] - knotKm_[k]) / (knotX_[k + 1] - knotX_[k]);
}

double Projection::screenY(double cross) const {
  // Rows grow downwards, so the north-west side is subtracted: 50 km gives row 181 - 32 = 149.
  return kLineRow - cross * kPxPerKm;
}

ScreenPoint Projection::toScreen(LonLat p) const {
  LineKm k = toLine(p);
  return {warpedX(k.along), screenY(k.cross)};
}

ScreenPoint Projection::toScreenPlain(LonLat p) const {
  LineKm k = toLine(p);
  return {plainX(k.along), screenY(k.cross)};
}

LonLat Projection::fromScreen(ScreenPoint s) const {
  return fromLine({unwarpX(s.x), (kLineRow - s.y) / kPxPerKm});
}

double Projection::segmentStretch(int k) const {
  // k must be 0 to 3. A 100 km segment drawn over 80 px gives 80 / 64 - 1 = 0.25, a stretch of 25
  // %.
  return (knotX_[k + 1] - knotX_[k]) / ((knotKm_[k + 1] - knotKm_[k]) * kPxPerKm) - 1.0;
}

// "before" is the plain projection with Osaka on its column; "shifted" the same with the one
// constant shift that best fits all five (least squares); "after" the warped one.
std::string residualReport(const Projection& proj) {
  double shift = 0;
  // The least-squares constant is the mean of the residuals. It is taken as column minus plain x,
  // so it is added to plain.x below.
  for (const Station& st : kStations) shift += st.surfaceX - proj.toScreenPlain(st.at).x;
  shift /= double(kStations.size());
  std::string out =
      "station     along km cross km plain col before px shifted px warped col after px  row\n";
  char line[128];
  for (const Station& st : kStations) {
    LineKm k = proj.toLine(st.at);
    ScreenPoint plain = proj.toScreenPlain(st.at), warped = proj.toScreen(st.at);
    std::snprintf(line, sizeof line, "%-11s %8.2f %8.2f %9.2f %+9.2f %+10.2f %10.2f %+8.2f %4.0f\n",
                  st.name, k.along, k.cross, plain.x, plain.x - st.surfaceX,
                  plain.x + shift - st.surfaceX, warped.x, warped.x - st.surfaceX,
                  std::round(warped.y));
    out += line;
  }
  std::snprintf(line, sizeof line, "best constant shift %+.2f px\n", shift);
  out += line;
  for (size_t k = 0; k + 1 < kStations.size(); ++k) {
    std::snprintf(line, sizeof line, "warp %s-%s: %+.2f%% of scale\n", kStations[k].name,
                  kStations[k + 1].name, 100.0 * proj.segmentStretch(int(k)));
    out += line;
  }
  return out;
}

}  // namespace maptool
