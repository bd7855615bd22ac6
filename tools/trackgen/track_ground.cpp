/*
 * Turns a sampled circuit into a square of ground: point heights, a tile type per 2 x 2 cells and
 * a baked light colour per point. The build first smooths the land's height along the lap, then
 * ties grid points near the circuit to their closest centre-line segment and blends track into
 * land from that table. Tiles reuse the table, and shading comes last because it takes its slopes
 * from the finished heights. Noise depends on position and fixed seeds alone, so equal input gives
 * equal ground.
 */
#include "track_ground.h"

#include <cmath>
#include <cstring>

namespace {

// The nearest-segment search must reach at least this far past the track edge, since track height
// is still mixed in up to there.
const float kShoulder = 26.0f;  // feet over which the track blends into the land

// Maps the low 16 bits of the hash to -1..1: 0 gives -1 and 65535 gives 1.
float lattice(int32_t x, int32_t z, uint32_t seed) { return (float)(ground_hash(x, z, seed) & 0xFFFF) / 32767.5f - 1.0f; }

// Where a grid point lies relative to the centre line.
struct nearest {
  float distance2;
  // Stays -1 where no segment came within reach; later steps take that as plain land.
  int32_t sample;
  float along;    // 0..1 along the segment to the next sample
  float lateral;  // signed, positive to the left of travel
};

}  // namespace

// Unsigned arithmetic wraps on overflow, so negative coordinates are valid input.
uint32_t ground_hash(int32_t x, int32_t z, uint32_t seed) {
  uint32_t h = (uint32_t)x * 0x8da6b343u ^ (uint32_t)z * 0xd8163841u ^ seed * 0xcb1ab31fu;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return h;
}

// Blends the four surrounding lattice values, along x on both rows and then along z. Smoothing the
// fractions flattens the slope at cell borders, which would otherwise show as creases.
float ground_noise(float x, float z, float cell, uint32_t seed) {
  float fx = x / cell, fz = z / cell;
  // Rounding down rather than towards zero keeps cells equal across the origin: x = -5 with cell
  // 10 gives cell -1 and fraction 0.5.
  float ix = std::floor(fx), iz = std::floor(fz);
  float u = track_smooth01(fx - ix), v = track_smooth01(fz - iz);
  int32_t i = (int32_t)ix, j = (int32_t)iz;
  float a = lattice(i, j, seed), b = lattice(i + 1, j, seed);
  float c = lattice(i, j + 1, seed), d = lattice(i + 1, j + 1, seed);
  return (a + (b - a) * u) + ((c + (d - c) * u) - (a + (b - a) * u)) * v;
}

float ground_base_height(float x, float z, float field_size) {
  float h = 20.0f;
  h += 6.0f * std::sin(x / 310.0f + 0.7f) * std::cos(z / 270.0f - 0.3f);
  h += 3.5f * std::sin((x + z) / 190.0f + 1.9f);
  h += 4.0f * ground_noise(x, z, 160.0f, 11) + 1.5f * ground_noise(x, z, 55.0f, 12) + 0.4f * ground_noise(x, z, 17.0f, 13);
  // The hill the track is named after, off the north-east corner of the circuit.
  float hx = field_size * 0.79f, hz = field_size * 0.76f;
  float r2 = (x - hx) * (x - hx) + (z - hz) * (z - hz);
  // Adds 42 ft at the centre and about 25.5 ft at a distance of 230 ft.
  h += 42.0f * std::exp(-r2 / (2.0f * 230.0f * 230.0f));
  // A ridge rising toward the far edges frames the valley.
  float edge = std::fmax(std::fabs(x / field_size - 0.5f), std::fabs(z / field_size - 0.5f));
  // edge runs from 0 mid-field to 0.5 at the border, so the rise starts a fifth of the field in
  // from each side.
  h += 30.0f * track_smooth01((edge - 0.3f) / 0.2f);
  return h;
}

// The layout must be a closed loop of at least 60 samples, or the wrapped indexes below go
// negative, and must be placed for a field of (grid - 1) * spacing feet.
track_ground track_ground_build(const track_layout &layout, int32_t exponent, float spacing) {
  track_ground ground;
  // An odd point count gives each tile a grid point at its centre: exponent 8 makes 513 points and
  // 256 tiles per side.
  int32_t grid = 2 * (1 << exponent) + 1;
  ground.grid = grid;
  ground.spacing = spacing;
  float field = (float)(grid - 1) * spacing;
  const std::vector<track_sample> &samples = layout.samples;
  int32_t count = (int32_t)samples.size();

  // The track surface follows the land, smoothed along the lap so that the
  // riding line has no short bumps of its own.
  std::vector<float> surface(count), work(count);
  for (int32_t k = 0; k < count; ++k) surface[k] = ground_base_height(samples[k].x, samples[k].z, field);
  // Each pass is a 121-sample moving average around the loop, and three passes come close to a
  // bell-shaped filter. The running sum still needs old values behind k, so results go to work and
  // are swapped in afterwards.
  for (int pass = 0; pass < 3; ++pass) {
    const int32_t half = 60;
    double sum = 0;
    for (int32_t k = -half; k <= half; ++k) sum += surface[(k + count) % count];
    for (int32_t k = 0; k < count; ++k) {
      work[k] = (float)(sum / (2 * half + 1));
      sum += surface[(k + half + 1) % count] - surface[(k - half + count) % count];
    }
    surface.swap(work);
  }

  // Per sample: feature height and berm height (outside of the turn).
  std::vector<float> feature(count), berm(count);
  for (int32_t k = 0; k < count; ++k) {
    const track_sample &s = samples[k];
    const track_piece &piece = layout.pieces[s.piece];
    feature[k] = track_feature_profile(piece, s.local);
    if (piece.feature == FEATURE_BERM) {
      float ramp = track_smooth01(s.local / 22.0f) * track_smooth01((piece.length - s.local) / 22.0f);
      // Tighter turns bank higher: radius 80 gives 3 ft, radius 60 would give 4 ft. The ramp
      // brings the berm to zero at both ends, so it meets the neighbouring pieces without a step.
      berm[k] = (240.0f / piece.radius) * ramp;
    }
  }

  // Nearest centre-line point of every grid point near the track.
  size_t points = (size_t)grid * grid;
  std::vector<nearest> near(points, nearest{1e30f, -1, 0, 0});
  for (int32_t k = 0; k < count; ++k) {
    const track_sample &a = samples[k], &b = samples[(k + 1) % count];
    // By this distance the shoulder blend has fully reached the land, so points left out of the
    // table join without a seam. The extra 2 ft are margin.
    float reach = std::fmax(a.half_width, b.half_width) + kShoulder + 2.0f;
    int32_t i0 = (int32_t)std::floor((std::fmin(a.x, b.x) - reach) / spacing);
    int32_t i1 = (int32_t)std::ceil((std::fmax(a.x, b.x) + reach) / spacing);
    int32_t j0 = (int32_t)std::floor((std::fmin(a.z, b.z) - reach) / spacing);
    int32_t j1 = (int32_t)std::ceil((std::fmax(a.z, b.z) + reach) / spacing);
    float ex = b.x - a.x, ez = b.z - a.z;
    float len2 = ex * ex + ez * ez;
    for (int32_t j = j0 < 0 ? 0 : j0; j <= j1 && j < grid; ++j)
      for (int32_t i = i0 < 0 ? 0 : i0; i <= i1 && i < grid; ++i) {
        float px = (float)i * spacing - a.x, pz = (float)j * spacing - a.z;
        float t = len2 > 0 ? (px * ex + pz * ez) / len2 : 0;
        // Clamping ties a point beyond either end to the end sample, which covers the wedge
        // outside a bend between two segments.
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        float qx = px - t * ex, qz = pz - t * ez;
        float d2 = qx * qx + qz * qz;
        nearest &n = near[(size_t)j * grid + i];
        if (d2 < n.distance2) {
          n.distance2 = d2;
          n.sample = k;
          n.along = t;
          // Projects the offset onto the left-hand normal (-dz, dx) of the travel direction.
          n.lateral = qx * -a.dz + qz * a.dx;
        }
      }
  }

  ground.heights.resize(points);
  for (int32_t j = 0; j < grid; ++j)
    for (int32_t i = 0; i < grid; ++i) {
      size_t index = (size_t)j * grid + i;
      float x = (float)i * spacing, z = (float)j * spacing;
      float base = ground_base_height(x, z, field);
      const nearest &n = near[index];
      if (n.sample < 0) {
        ground.heights[index] = base;
        continue;
      }
      int32_t k = n.sample, k1 = (k + 1) % count;
      float t = n.along;
      float width = samples[k].half_width + (samples[k1].half_width - samples[k].half_width) * t;
      float top = surface[k] + (surface[k1] - surface[k]) * t;
      float bump = feature[k] + (feature[k1] - feature[k]) * t;
      float bank = berm[k] + (berm[k1] - berm[k]) * t;
      float distance = std::sqrt(n.distance2);
      // Outside of the turn is to the right of a left turn, and so on.
      float outside = samples[k].curvature > 0 ? -n.lateral : (samples[k].curvature < 0 ? n.lateral : 0.0f);
      float across = std::fmin(distance, width);
      // The bank rises slowly first: halfway to the edge it has about a third of its height, at
      // the edge all of it.
      float bank_here = outside > 0 ? bank * std::pow(across / width, 1.6f) : 0.0f;
      float track_height = top + bump + bank_here;
      if (distance <= width) {
        ground.heights[index] = track_height;
      } else {
        // Berms keep a lip just past their edge before falling away.
        float lip = outside > 0 ? bank * 0.3f * (1.0f - track_smooth01((distance - width) / 8.0f)) : 0.0f;
        // At 13 ft past the edge the blend is 0.5, midway between track and land.
        float blend = track_smooth01((distance - width) / kShoulder);
        ground.heights[index] = track_height + lip + (base - track_height) * blend;
      }
    }

  // Tile map: one tile per 2 x 2 cells, classified at its centre.
  int32_t tiles = grid / 2;
  ground.tile_map.resize((size_t)tiles * tiles);
  for (int32_t tz = 0; tz < tiles; ++tz)
    for (int32_t tx = 0; tx < tiles; ++tx) {
      int32_t i = 2 * tx + 1, j = 2 * tz + 1;
      const nearest &n = near[(size_t)j * grid + i];
      float x = (float)i * spacing, z = (float)j * spacing;
      uint8_t type = GROUND_GRASS;
      if (n.sample >= 0) {
        const track_sample &s = samples[n.sample];
        const track_piece &piece = layout.pieces[s.piece];
        float distance = std::sqrt(n.distance2);
        float outside = s.curvature > 0 ? -n.lateral : (s.curvature < 0 ? n.lateral : 0.0f);
        // The 1.5 ft margin matches the noise amplitude below, so a 17 ft half width gives an edge
        // between 17 and 20 ft and the ragged border does not cut into the riding width.
        float edge = s.half_width + 1.5f + (piece.feature == FEATURE_BERM && outside > 0 ? 5.0f : 0.0f);
        // Ragged edges look less drawn.
        edge += 1.5f * ground_noise(x, z, 9.0f, 21);
        if (distance <= edge)
          type = (piece.feature == FEATURE_START && s.local < 130.0f) ? GROUND_HARDPACK : GROUND_DIRT;
      }
      // Sand replaces grass alone, more than 40 ft from the centre line, where the broad noise
      // peaks; the finer noise breaks up the patch outlines.
      if (type == GROUND_GRASS && (n.sample < 0 || n.distance2 > 40.0f * 40.0f) &&
          ground_noise(x, z, 110.0f, 31) + 0.25f * ground_noise(x, z, 15.0f, 32) > 0.78f)
        type = GROUND_SAND;
      ground.tile_map[(size_t)tz * tiles + tx] = type;
    }

  // Baked sun light, half scale (128 is full brightness).
  ground.shading.resize(points * 3);
  const float sun[3] = {-0.45f, 0.8f, -0.4f};
  float sun_length = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
  const float tint[3] = {1.0f, 0.97f, 0.9f};
  for (int32_t j = 0; j < grid; ++j)
    for (int32_t i = 0; i < grid; ++i) {
      // Border points lack one neighbour and use a one-sided slope; dividing by the real index
      // span keeps it correct.
      int32_t il = i > 0 ? i - 1 : i, ir = i < grid - 1 ? i + 1 : i;
      int32_t jl = j > 0 ? j - 1 : j, jr = j < grid - 1 ? j + 1 : j;
      float dhx = (ground.heights[(size_t)j * grid + ir] - ground.heights[(size_t)j * grid + il]) / ((float)(ir - il) * spacing);
      float dhz = (ground.heights[(size_t)jr * grid + i] - ground.heights[(size_t)jl * grid + i]) / ((float)(jr - jl) * spacing);
      float nx = -dhx, ny = 1.0f, nz = -dhz;
      float nl = std::sqrt(nx * nx + ny * ny + nz * nz);
      float lit = (nx * sun[0] + ny * sun[1] + nz * sun[2]) / (nl * sun_length);
      // Slopes facing away from the sun keep 0.45. Flat ground gets about 0.93, stored as 119,
      // 115, 107.
      float brightness = 0.45f + 0.6f * (lit > 0 ? lit : 0);
      for (int c = 0; c < 3; ++c) {
        float v = brightness * tint[c] * 128.0f + 0.5f;
        ground.shading[((size_t)j * grid + i) * 3 + c] = (uint8_t)(v > 255 ? 255 : v);
      }
    }
  return ground;
}
