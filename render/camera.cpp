/*
 * Computes ground heights, camera directions and rotations, and statue facings from the values
 * passed in, keeping no state between calls. The chase functions chain: camera_chase_direction
 * gives an unnormalised direction, camera_chase_offset divides out its length to place the camera,
 * and that place can serve as the eye of camera_look_at. Rotations are stored row by row with the
 * columns right, up and back, so a camera looks along its negated third column. Tests are often
 * written as !(x > 0) so that NaN takes the fallback path too.
 */
#include "render/camera.h"

#include <cmath>

#include "world/terrain.h"
#include "world/track.h"

namespace {

const float eye_low[3] = {0.0f, 0.5f, -0.4f};
const float eye_high[3] = {0.0f, 1.0583829879760742f, -1.1933695077896118f};

int32_t clamp_index(int32_t i, int32_t n) { return i < 0 ? 0 : i > n - 1 ? n - 1 : i; }

// floor/ceil of a float into a bounded int (NaN and huge values stay on the grid's scale).
int32_t bounded(float v) {
  // The negated test also catches NaN, which fails every comparison; converting NaN or an
  // out-of-range float to an integer is undefined.
  if (!(v > -1e8f)) return -100000000;
  if (v > 1e8f) return 100000000;
  return (int32_t)v;
}

float length3(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

}  // namespace

float camera_average_ground_height(const terrain_state *t, float x, float z, float r) {
  const int32_t n = t->grid_size;
  if (!t->heights || n <= 0 || !(t->cell_spacing > 0.0f)) return 0.0f;
  const float s = t->cell_spacing, inv = 1.0f / s;
  // Floor and ceil widen the box just enough to take in the nodes between r and r + s that still
  // carry weight.
  const int32_t i0 = bounded(std::floor((x - r) * inv)), i1 = bounded(std::ceil((x + r) * inv));
  const int32_t j0 = bounded(std::floor((z - r) * inv)), j1 = bounded(std::ceil((z + r) * inv));
  const float r2 = r * r, rs2 = (r + s) * (r + s);
  float sum = 0.0f, weights = 0.0f;
  // A box wider than the grid plus a margin is as good as the grid itself
  // repeated at its edges; it is never walked past that.
  const int32_t span_limit = 4 * n + 8;
  if ((int64_t)i1 - i0 <= span_limit && (int64_t)j1 - j0 <= span_limit) {
    for (int32_t j = j0; j <= j1; ++j)
      for (int32_t i = i0; i <= i1; ++i) {
        const float dx = (float)i * s - x, dz = (float)j * s - z;
        const float d2 = dx * dx + dz * dz;
        float w;
        // With r = 10, s = 4 and a node 12 away, the weight is (10 + 4 - 12) / 4 = 0.5; it meets 1
        // at r and 0 at r + s, so the average has no jumps as the camera moves.
        if (d2 < r2) w = 1.0f;
        else if (d2 < rs2) w = (r + s - std::sqrt(d2)) / s;
        else continue;
        // Rows run along z and columns along x. Only the index is clamped, so a node off the grid
        // keeps its true distance but takes the edge's height.
        sum += w * t->heights[(size_t)clamp_index(j, n) * (size_t)n + (size_t)clamp_index(i, n)];
        weights += w;
      }
  }
  // No weight gathered, as when the box was too wide to walk: the answer is the one sample at the
  // box's low corner, clamped to the grid.
  if (weights > 0.0f) return sum / weights;
  return t->heights[(size_t)clamp_index(j0, n) * (size_t)n + (size_t)clamp_index(i0, n)];
}

void camera_rider_eye_point(float t, float eye[3]) {
  // t is not clamped, so values outside 0..1 extrapolate; 0.5 gives about (0, 0.78, -0.80).
  for (int k = 0; k < 3; ++k) eye[k] = eye_low[k] + t * (eye_high[k] - eye_low[k]);
}

void camera_tilt_down(float m[9], float degrees) {
  const float a = degrees * 0.017453292519943295f, c = std::cos(a), s = std::sin(a);
  for (int row = 0; row < 3; ++row) {
    // Both new columns need both old ones, so they are saved before being overwritten. At 90
    // degrees back becomes the old up, and a level camera looks straight down.
    const float m1 = m[row * 3 + 1], m2 = m[row * 3 + 2];
    m[row * 3 + 1] = m1 * c - m2 * s;
    m[row * 3 + 2] = m1 * s + m2 * c;
  }
}

void camera_chase_direction(const float f[3], const float velocity[3], int32_t rigid, float d[3]) {
  const float v[3] = {velocity[0], 0.0f, velocity[2]};
  const float speed2 = v[0] * v[0] + v[2] * v[2];
  if (rigid) {
    for (int k = 0; k < 3; ++k) d[k] = f[k];
  } else if (speed2 < 900.0f) {
    // The weight runs from 0 at speed 10 to 1 at 30, the square root of the 900 above. At 20 it is
    // 0.5, halfway between the heading and the full velocity vector, so d's length varies with
    // speed.
    float w = (std::sqrt(speed2) - 10.0f) * 0.05f;
    w = w < 0.0f ? 0.0f : w > 1.0f ? 1.0f : w;
    for (int k = 0; k < 3; ++k) d[k] = f[k] + w * (v[k] - f[k]);
  } else {
    for (int k = 0; k < 3; ++k) d[k] = v[k];
  }
}

void camera_chase_offset(const float target[3], const float d[3], float distance, float sign, float camera[3]) {
  // The length includes d[1] although only x and z move: for d = (0.6, 0.8, 0), distance 10 and
  // sign -1, the camera sits 6 back in x at the target's height.
  const float len = length3(d);
  camera[0] = target[0];
  camera[1] = target[1];
  camera[2] = target[2];
  if (!(len > 0.0f) || !std::isfinite(len)) return;
  camera[0] += sign * distance / len * d[0];
  camera[2] += sign * distance / len * d[2];
}

void camera_look_at(const float eye[3], const float target[3], float R[9]) {
  float back[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
  float blen = length3(back);
  if (!(blen > 0.0f) || !std::isfinite(blen)) {
    back[0] = 0.0f;
    back[1] = 0.0f;
    back[2] = 1.0f;
    blen = 1.0f;
  }
  // This is world up (0, 1, 0) crossed with back; having no y part, it keeps the horizon level.
  float right[3] = {back[2], 0.0f, -back[0]};
  float rlen = std::sqrt(right[0] * right[0] + right[2] * right[2]);
  if (!(rlen > 0.0f)) {
    // Straight above (or below) the target: any horizontal right will do.
    right[0] = 1.0f;
    right[2] = 0.0f;
    rlen = 1.0f;
  }
  for (float &v : right) v /= rlen;
  for (float &v : back) v /= blen;
  // Back crossed with right. For an eye straight above its target this gives (0, 0, -1), so the
  // top of the picture faces -z.
  float up[3] = {back[1] * right[2] - back[2] * right[1], back[2] * right[0] - back[0] * right[2],
                 back[0] * right[1] - back[1] * right[0]};
  const float ulen = length3(up);
  for (float &v : up) v /= ulen;
  for (int row = 0; row < 3; ++row) {
    R[row * 3 + 0] = right[row];
    R[row * 3 + 1] = up[row];
    R[row * 3 + 2] = back[row];
  }
}

int32_t camera_face_statue(track_statue *s, const float camera[3], float bias, float scale) {
  const float D = s->face_distance;
  if (!(D != 0.0f)) return 0;
  const float d[3] = {camera[0] - s->x, camera[1] - s->y, camera[2] - s->z};
  // Comparing squares leaves the sign of D - bias without effect. With D = 100, bias 20 and scale
  // 1, the statue turns only while the camera is more than 80 away.
  const float dist = length3(d) * scale, near = D - bias;
  if (!(near * near < dist * dist)) return 0;
  const float h = std::sqrt(d[0] * d[0] + d[2] * d[2]);
  if (!(h > 0.0f) || !std::isfinite(h)) return 0;  // straight above: keep the last facing
  // Rows: 0 = (d.z, 0, -d.x), 1 = (0, 1, 0), 2 = (d.x, 0, d.z), normalised;
  // the orientation is their transpose.
  const float row0[3] = {d[2] / h, 0.0f, -d[0] / h}, row1[3] = {0.0f, 1.0f, 0.0f}, row2[3] = {d[0] / h, 0.0f, d[2] / h};
  // The model's z axis ends up pointing at the camera horizontally and its y axis stays upright: d
  // = (3, 9, 4) gives h = 5 and a third column of (0.6, 0, 0.8).
  for (int k = 0; k < 3; ++k) {
    s->orientation[k][0] = row0[k];
    s->orientation[k][1] = row1[k];
    s->orientation[k][2] = row2[k];
  }
  return 1;
}
