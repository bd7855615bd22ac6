#include "track_layout.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

static const float kPi = 3.14159265358979f;

static float deg(float d) { return d * kPi / 180.0f; }

float track_smooth01(float t) {
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return t * t * (3 - 2 * t);
}

float track_feature_profile(const track_piece &piece, float s) {
  switch (piece.feature) {
    case FEATURE_TABLETOP: {
      // 28 ft face up to 7 ft, 36 ft table, 44 ft landing.
      const float start = 26, face = 28, table = 36, landing = 44, height = 7;
      float u = s - start;
      if (u <= 0) return 0;
      if (u < face) return height * std::pow(u / face, 1.4f);
      u -= face;
      if (u < table) return height;
      u -= table;
      if (u < landing) return height * (1 - track_smooth01(u / landing));
      return 0;
    }
    case FEATURE_RHYTHM: {
      // Seven rollers of 3.5 ft, 26 ft apart.
      const float start = 30, period = 26, height = 3.5f;
      float u = s - start;
      if (u <= 0 || u >= 7 * period) return 0;
      float w = std::sin(kPi * u / period);
      return height * w * w;
    }
    case FEATURE_DOUBLE: {
      // Take-off (22 ft up to 6 ft, 10 ft back down), a 34 ft gap, and a
      // landing ramp (10 ft up, 40 ft down).
      const float start = 20, height = 6;
      float u = s - start;
      if (u <= 0) return 0;
      if (u < 22) return height * std::pow(u / 22, 1.6f);
      if (u < 32) return height * (1 - track_smooth01((u - 22) / 10));
      if (u < 66) return 0;
      if (u < 76) return height * track_smooth01((u - 66) / 10);
      if (u < 116) return height * (1 - track_smooth01((u - 76) / 40));
      return 0;
    }
    case FEATURE_WHOOPS: {
      const float start = 40, period = 12, height = 1.4f;
      float u = s - start;
      if (u <= 0 || u >= 10 * period) return 0;
      float w = std::sin(kPi * u / period);
      return height * w * w;
    }
    default:
      return 0;
  }
}

// End point and heading after a run of pieces from the origin.
static void walk(const std::vector<track_piece> &pieces, double *x, double *z, double *heading) {
  *x = *z = *heading = 0;
  for (const track_piece &p : pieces) {
    if (p.radius == 0) {
      *x += p.length * std::cos(*heading);
      *z += p.length * std::sin(*heading);
    } else {
      // Centre of the arc is to the left for a left turn.
      double side = p.turn > 0 ? 1 : -1;
      double cx = *x - side * p.radius * std::sin(*heading), cz = *z + side * p.radius * std::cos(*heading);
      double end = *heading + p.turn;
      *x = cx + side * p.radius * std::sin(end);
      *z = cz - side * p.radius * std::cos(end);
      *heading = end;
    }
  }
}

static track_piece straight(float length, track_feature_kind feature) { return {length, 0, 0, feature}; }
static track_piece arc(float radius, float degrees) { return {std::fabs(deg(degrees)) * radius, radius, deg(degrees), FEATURE_BERM}; }

track_layout track_layout_rabbithill(float field_size) {
  track_layout layout;
  std::vector<track_piece> &p = layout.pieces;
  p.push_back(straight(560, FEATURE_START));
  p.push_back(arc(65, 90));  // turn 1
  p.push_back(straight(250, FEATURE_TABLETOP));
  p.push_back(arc(58, 90));
  p.push_back(straight(80, FEATURE_NONE));
  p.push_back(arc(80, -60));  // a sweeping left-right
  p.push_back(arc(80, 60));
  p.push_back(straight(250, FEATURE_RHYTHM));
  p.push_back(arc(58, -140));  // the switchback
  p.push_back(straight(210, FEATURE_DOUBLE));
  p.push_back(arc(54, 140));
  size_t first_free = p.size();
  p.push_back(straight(100, FEATURE_WHOOPS));  // length solved below
  p.push_back(arc(64, 90));
  size_t second_free = p.size();
  p.push_back(straight(100, FEATURE_TABLETOP));  // length solved below
  p.push_back(arc(72, 90));

  // Close the loop: the two free straights run at known headings, so the
  // gap left by the rest is a 2 x 2 linear system in their lengths.
  p[first_free].length = 0;
  p[second_free].length = 0;
  double ex, ez, eh;
  walk(p, &ex, &ez, &eh);
  auto heading_before = [&p](size_t k) {
    double x, z, heading;
    walk(std::vector<track_piece>(p.begin(), p.begin() + (long)k), &x, &z, &heading);
    return heading;
  };
  const double h1 = heading_before(first_free), h2 = heading_before(second_free);
  // a * (cos h1, sin h1) + b * (cos h2, sin h2) = -(ex, ez)
  double a11 = std::cos(h1), a12 = std::cos(h2), a21 = std::sin(h1), a22 = std::sin(h2);
  double det = a11 * a22 - a12 * a21;
  double a = (-ex * a22 + ez * a12) / det;
  double b = (-ez * a11 + ex * a21) / det;
  if (a < 140 || b < 60) {
    fprintf(stderr, "trackgen: the circuit does not close (%.1f, %.1f)\n", a, b);
    exit(1);
  }
  p[first_free].length = (float)a;
  p[second_free].length = (float)b;

  // Sample every foot from the origin, then centre the circuit's bounds in
  // the field.
  double x = 0, z = 0, heading = 0, distance = 0;
  std::vector<track_sample> &out = layout.samples;
  for (size_t k = 0; k < p.size(); ++k) {
    const track_piece &piece = p[k];
    int steps = (int)std::lround(piece.length);
    if (steps < 1) steps = 1;
    double step = piece.length / steps;
    double curvature = piece.radius == 0 ? 0 : (piece.turn > 0 ? 1.0 : -1.0) / piece.radius;
    for (int s = 0; s < steps; ++s) {
      track_sample sample;
      sample.x = (float)x;
      sample.z = (float)z;
      sample.dx = (float)std::cos(heading);
      sample.dz = (float)std::sin(heading);
      sample.curvature = (float)curvature;
      sample.distance = (float)distance;
      sample.piece = (int32_t)k;
      sample.local = (float)(s * step);
      sample.half_width = 17;
      if (piece.feature == FEATURE_START) sample.half_width = 17 + 15 * (1 - track_smooth01((sample.local - 60) / 200));
      out.push_back(sample);
      // Advance along the piece.
      x += step * std::cos(heading + 0.5 * step * curvature);
      z += step * std::sin(heading + 0.5 * step * curvature);
      heading += step * curvature;
      distance += step;
    }
  }
  layout.length = (float)distance;
  float min_x = 1e9f, max_x = -1e9f, min_z = 1e9f, max_z = -1e9f;
  for (const track_sample &s : out) {
    min_x = std::fmin(min_x, s.x);
    max_x = std::fmax(max_x, s.x);
    min_z = std::fmin(min_z, s.z);
    max_z = std::fmax(max_z, s.z);
  }
  float shift_x = std::round(field_size / 2 - (min_x + max_x) / 2);
  float shift_z = std::round(field_size / 2 - (min_z + max_z) / 2);
  for (track_sample &s : out) {
    s.x += shift_x;
    s.z += shift_z;
  }
  layout.start_x = out[0].x;
  layout.start_z = out[0].z;
  return layout;
}
