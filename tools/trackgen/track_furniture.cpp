/*
 * Furnishes the track: from the laid-out circuit and its heights it writes the object art, gates,
 * statues, billboards, flaggers, decals, shadows, lighting, cameras and map. Positions come from
 * distances along the centre line, looked up in the layout's samples and then pushed sideways. The
 * gate plan and the tree list are recomputed by each writer that needs them, and agree because
 * they depend on the build alone. The objects writer works through the game's global track record
 * and has to set it up before adding anything; other files refer to the art by name, so those
 * names must match.
 */
#include "track_furniture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/intern.h"
#include "core/xmalloc.h"
#include "track_art.h"
#include "world/terrain.h"
#include "world/terrain_shading.h"
#include "world/terrain_surface.h"
#include "world/track.h"
#include "world/world_services.h"

namespace {

// Values the track files round-trip exactly through "%f".
float q16(float v) { return std::round(v * 16) / 16 + 0.0f; }
// Steps of 1/64 need at most six decimals (0.015625), which is what "%f" prints. 0.71 becomes
// 45/64 = 0.703125, so a rounded direction is only nearly of unit length. Adding 0.0f turns a
// negative zero into a plain one.
float q64(float v) { return std::round(v * 64) / 64 + 0.0f; }

std::string folder_file(const rabbithill_build &build, const char *name) { return build.folder + "/" + name; }
// The name a track file gives for a file of this track.
std::string track_name(const char *name) { return std::string("@rabbithill/") + name; }

// Takes any distance, wrapped into one lap: on a lap of 3000, -20 means 2980. The result is the
// first sample at or after that point, not an interpolation, and the last sample when none
// follows. The samples must be sorted by distance and not empty, and the reference lives only as
// long as the layout.
const track_sample &sample_at(const track_layout &layout, float distance) {
  float d = std::fmod(distance, layout.length);
  if (d < 0) d += layout.length;
  auto it = std::lower_bound(layout.samples.begin(), layout.samples.end(), d,
                             [](const track_sample &s, float value) { return s.distance < value; });
  if (it == layout.samples.end()) return layout.samples.back();
  return *it;
}

// A terrain record over the generated heights, for height queries.
const terrain_state &ground_terrain(const rabbithill_build &build) {
  // One record is shared by all callers and refilled on each call. It borrows the height array, so
  // it must not be used after the build is gone, and a call with another build redirects
  // references handed out earlier.
  static terrain_state terrain;
  terrain.heights = const_cast<float *>(build.ground.heights.data());
  terrain.grid_size = build.ground.grid;
  terrain.grid_exponent = build.exponent;
  terrain.cell_spacing = build.spacing;
  // The field spans one cell fewer than it has grid points: 257 points at a spacing of 8 give
  // 2048.
  terrain.field_size = static_cast<float>(build.ground.grid - 1) * build.spacing;
  return terrain;
}

float ground_height(const rabbithill_build &build, float x, float z) {
  return terrain_height_at(&ground_terrain(build), x, z);
}

// Distance in the ground plane from a point to the circuit's centre line.
float distance_to_circuit(const track_layout &layout, float x, float z) {
  float best = 1e30f;
  // Looks at every fourth sample and compares squared distances, taking one root at the end. The
  // result can be slightly larger than the true distance, so limits tested against it need some
  // slack.
  for (size_t k = 0; k < layout.samples.size(); k += 4) {
    float dx = layout.samples[k].x - x, dz = layout.samples[k].z - z;
    best = std::min(best, dx * dx + dz * dz);
  }
  return std::sqrt(best);
}

// Heading of a rider (or a gate) facing along (dx, dz): forward is (-sin a, -cos a).
float facing(float dx, float dz) { return std::atan2(-dx, -dz); }
// Yaw that lays an object's own x axis along (dx, dz).
float along(float dx, float dz) { return std::atan2(-dz, dx); }

// Gives 0 to 1, both ends included, from the low 16 bits of the hash. The same cell and seed give
// the same value, and different seeds serve as independent draws for one cell.
float unit_hash(int32_t x, int32_t z, uint32_t seed) {
  return static_cast<float>(ground_hash(x, z, seed) & 0xFFFF) / 65535.0f;
}

// Stands in for the game's shape loading while the objects are written: whatever the name, it
// returns the same non-null address. That address is static storage, so the matching free function
// has nothing to release.
void *generator_shape(const char *) {
  static char shape;
  return &shape;
}
void generator_shape_free(void *) {}

}  // namespace

// Tries one tree in each 36 ft cell, shifted by hashes of the cell, so trees spread without a
// visible grid. With no other source of chance, the billboards and the painted shadows get the
// same trees.
std::vector<furniture_tree> furniture_trees(const rabbithill_build &build) {
  const float field = static_cast<float>(build.ground.grid - 1) * build.spacing;
  std::vector<furniture_tree> trees;
  for (int32_t j = 0; j * 36 < field; ++j)
    for (int32_t i = 0; i * 36 < field; ++i) {
      float x = i * 36 + 36 * unit_hash(i, j, 1), z = j * 36 + 36 * unit_hash(i, j, 2);
      if (x < 30 || z < 30 || x > field - 30 || z > field - 30) continue;
      // The noise forms the clumps and the hash frays their edges: noise of 0.35 or more passes
      // whatever the hash, noise below 0.05 fails, and between them the hash decides.
      if (ground_noise(x, z, 160, 41) + 0.3f * unit_hash(i, j, 3) < 0.35f) continue;
      if (distance_to_circuit(build.layout, x, z) < 60) continue;
      // Heights run from 20 to 34, and the lowest bit of another hash picks pine or the other
      // kind.
      trees.push_back({q16(x), q16(z), q16(20 + 14 * unit_hash(i, j, 4)), static_cast<int>(ground_hash(i, j, 5) & 1) == 0});
    }
  return trees;
}

// The divisor is the length of (-0.45, 0.8, -0.4), the root of 1.0025, so this is a unit vector.
// The lighting file writes the same direction undivided; change both together, or the painted
// shadows no longer fit the light.
const float rabbithill_sun[3] = {-0.45f / 1.0012492f, 0.8f / 1.0012492f, -0.4f / 1.0012492f};

furniture_plan furniture_plan_make(const rabbithill_build &build) {
  const track_layout &layout = build.layout;
  furniture_plan plan;
  plan.gate_distance = 60;
  // Gates all the way round, evenly spaced, then the finish line just
  // before the start straight (the grid's back rows stay past it).
  const int timed = 11;
  // Eleven gates run from 200 to 184 before the end of the lap, and the twelfth is the finish, 24
  // before the end. On a lap of 3000 they stand 261.6 apart up to 2816, with the finish at 2976. A
  // lap of 384 or less would put them out of riding order.
  const float first = 200, last = layout.length - 24 - 160;
  for (int k = 0; k <= timed; ++k) {
    float d = k < timed ? first + (last - first) * k / (timed - 1) : layout.length - 24;
    const track_sample &s = sample_at(layout, d);
    // The gate keeps the distance of the sample found rather than the one asked for, so the
    // flagger and camera writers start from the gate's real place. The radius reaches 8 past the
    // track's edge.
    plan.checkpoints.push_back({q16(s.x), q16(s.z), q64(s.dx), q64(s.dz), q16(s.half_width + 8), s.distance});
  }
  return plan;
}

// Draws and writes each picture in turn. Results are gathered with &=, so one failure makes the
// return value 0 but the remaining files are still attempted.
int rabbithill_write_object_art(const rabbithill_build &build) {
  int ok = 1;
  // Models and shapes: the starting gate panel; the shapes of the hay bale
  // and the commentary tower (their models and textures come from
  // modelgen). The race raises a closed gate by 33.75 degrees about its
  // hinge, so the panel's rest pose is the dropped one: flat on the ground, reaching
  // from the hinge back toward the riders (+z), low enough to ride over.
  // Closed, its end stands about 0.9 ft up, in front of the front wheels.
  ok &= art_write_text(folder_file(build, "startgate.jm"),
                       art_box_model({{{-1.45f, 0, 0}, {1.45f, 0.16f, 1.62f}}, {{-1.5f, -0.1f, -0.3f}, {1.5f, 0, 0.3f}}}));
  // Two rows of three spheres follow the panel lying flat. With centres at 0.08 and a radius of
  // 0.3 their tops stand at 0.38, and the far row ends at z = 1.6, just inside the panel's 1.62.
  // If the panel's size changes, these have to follow.
  ok &= art_write_text(folder_file(build, "startgate.shp"),
                       art_shape({{-1, 0.08f, 1.3f, 0.3f, 0.5f, 40000, 3000}, {0, 0.08f, 1.3f, 0.3f, 0.5f, 40000, 3000},
                                  {1, 0.08f, 1.3f, 0.3f, 0.5f, 40000, 3000}, {-1, 0.08f, 0.5f, 0.3f, 0.5f, 40000, 3000},
                                  {0, 0.08f, 0.5f, 0.3f, 0.5f, 40000, 3000}, {1, 0.08f, 0.5f, 0.3f, 0.5f, 40000, 3000}}));
  // Three spheres along the object's own x axis, 1.25 apart with a radius of 0.8, overlap and
  // leave no gap to slip through. The statues turn that axis along the track.
  ok &= art_write_text(folder_file(build, "hay.shp"),
                       art_shape({{-1.25f, 0.75f, 0, 0.8f, 0.7f, 15000, 2500}, {0, 0.75f, 0, 0.8f, 0.7f, 15000, 2500},
                                  {1.25f, 0.75f, 0, 0.8f, 0.7f, 15000, 2500}}));
  // The spheres sit on the corners of a 6 by 6 square whose first corner is the origin, so the
  // spot where the tower is placed is a corner of the shape, not its middle.
  ok &= art_write_text(folder_file(build, "tower.shp"),
                       art_shape({{0, 2, 0, 0.6f, 0.5f, 60000, 5000}, {6, 2, 0, 0.6f, 0.5f, 60000, 5000},
                                  {0, 2, 6, 0.6f, 0.5f, 60000, 5000}, {6, 2, 6, 0.6f, 0.5f, 60000, 5000}}));

  // Textures of the models.
  art_canvas metal = art_canvas_make(64, 64, {178, 182, 188, 255});
  for (int y = 0; y < 64; y += 16) art_rect(&metal, 0, y, 64, y + 3, {120, 124, 130, 255});
  art_grain(&metal, 6, 0.08f, 7);
  ok &= art_write_png(folder_file(build, "startgate.png"), metal);

  // Trees (two kinds) and the banner, whose colour comes from the name.
  art_canvas tree = art_canvas_make(64, 128, {40, 90, 30, 0});
  art_rect(&tree, 28, 84, 36, 128, {92, 64, 40, 255});
  art_ellipse(&tree, 32, 52, 28, 40, {52, 104, 38, 255});
  art_ellipse(&tree, 22, 64, 14, 16, {44, 92, 32, 255});
  art_ellipse(&tree, 42, 40, 14, 14, {62, 118, 44, 255});
  art_grain(&tree, 4, 0.3f, 10);
  ok &= art_write_png(folder_file(build, "tree.png"), tree);
  art_canvas pine = art_canvas_make(64, 128, {30, 70, 36, 0});
  art_rect(&pine, 29, 100, 35, 128, {84, 58, 38, 255});
  for (int y = 4; y < 108; ++y) {
    // Widens the crown row by row in integer steps: half is 2 at row 4 and 29 at row 107, which
    // stays inside the 64 pixel width. The last rows overlap the trunk, which starts at row 100.
    int half = (y - 4) * 28 / 104 + 2;
    art_rect(&pine, 32 - half, y, 32 + half, y + 1, {34, 80, 42, 255});
  }
  art_grain(&pine, 3, 0.3f, 11);
  ok &= art_write_png(folder_file(build, "pine.png"), pine);
  art_canvas banner = art_canvas_make(128, 32, {250, 250, 250, 255});
  art_rect(&banner, 0, 0, 128, 4, {60, 60, 60, 255});
  art_rect(&banner, 0, 28, 128, 32, {60, 60, 60, 255});
  for (int x = 8; x < 120; x += 24) art_rect(&banner, x, 10, x + 14, 22, {200, 200, 200, 255});
  ok &= art_write_png(folder_file(build, "banner.png"), banner);

  // Flaggers: a figure in a marshal's vest holding a board or flag.
  auto figure = [](art_colour held, int raised) {
    art_canvas c = art_canvas_make(32, 64, {0, 0, 0, 0});
    art_rect(&c, 12, 44, 15, 64, {40, 44, 80, 255});  // legs
    art_rect(&c, 17, 44, 20, 64, {40, 44, 80, 255});
    art_rect(&c, 11, 22, 21, 45, {240, 120, 20, 255});  // vest
    art_ellipse(&c, 16, 16, 5, 6, {224, 184, 150, 255});  // head
    if (raised) {
      art_rect(&c, 21, 4, 23, 30, {60, 60, 60, 255});
      art_rect(&c, 23, 4, 32, 14, held);
    } else {
      art_rect(&c, 21, 26, 23, 44, {60, 60, 60, 255});
      art_rect(&c, 23, 34, 30, 42, held);
    }
    return c;
  };
  const art_colour start_colours[5] = {{220, 30, 30, 255}, {240, 240, 240, 255}, {40, 160, 60, 255},
                                       {240, 210, 40, 255}, {40, 90, 220, 255}};
  // The files are numbered from 1, and the flaggers file lists the same names, so both counts must
  // change together. The first three figures hold their colour up, the last two down.
  for (int k = 0; k < 5; ++k) {
    char name[40];
    snprintf(name, sizeof name, "flagger_start%d.png", k + 1);
    ok &= art_write_png(folder_file(build, name), figure(start_colours[k], k < 3));
  }
  const art_colour lap_colours[4] = {{240, 240, 240, 255}, {40, 160, 60, 255}, {30, 30, 30, 255}, {240, 240, 240, 255}};
  for (int k = 0; k < 4; ++k) {
    char name[40];
    snprintf(name, sizeof name, "flagger_lap%d.png", k + 1);
    art_canvas c = figure(lap_colours[k], k != 3);
    // The loops cover just the raised cloth, x 23 to 31 and y 4 to 13, in 3 pixel squares. At (23,
    // 4) 7 xor 1 is 6, even, and stays dark; at (24, 4) 8 xor 1 is 9, odd, and turns light.
    if (k == 2)  // the chequered flag
      for (int y = 4; y < 14; ++y)
        for (int x = 23; x < 32; ++x)
          if (((x / 3) ^ (y / 3)) & 1) art_rect(&c, x, y, x + 1, y + 1, {245, 245, 245, 255});
    ok &= art_write_png(folder_file(build, name), c);
  }
  ok &= art_write_png(folder_file(build, "flagger.png"), figure({240, 210, 40, 255}, 0));
  ok &= art_write_png(folder_file(build, "flagger_yellow.png"), figure({250, 220, 30, 255}, 1));

  // Decal textures: the start box and mud.
  art_canvas box = art_canvas_make(32, 256, {96, 72, 52, 210});
  // Twenty light lines, 13 rows apart. Over the 62 ft long side of the start box decal that is
  // about 3.1 ft each, close to the 3 ft between gate slots.
  for (int y = 0; y < 256; y += 13) art_rect(&box, 0, y, 32, y + 2, {220, 220, 210, 230});
  art_grain(&box, 3, 0.2f, 12);
  ok &= art_write_png(folder_file(build, "startbox.png"), box);
  art_canvas mud = art_glow(64, {70, 52, 36, 230}, 0.6f);
  art_grain(&mud, 3, 0.35f, 13);
  ok &= art_write_png(folder_file(build, "mud.png"), mud);

  // Sky box faces (top row up), the environment and the flare elements.
  const art_colour zenith = {86, 136, 206, 255}, horizon = {196, 214, 232, 255};
  art_canvas side = art_canvas_make(128, 128, zenith);
  for (int y = 0; y < 128; ++y) {
    // The power keeps the blue well down the picture and gathers the haze near the bottom: at row
    // 64 t is about 0.22 and red is 110, between 86 and 196.
    float t = std::pow(y / 127.0f, 2.2f);
    art_colour c = {static_cast<uint8_t>(zenith.r + (horizon.r - zenith.r) * t),
                    static_cast<uint8_t>(zenith.g + (horizon.g - zenith.g) * t),
                    static_cast<uint8_t>(zenith.b + (horizon.b - zenith.b) * t), 255};
    art_rect(&side, 0, y, 128, y + 1, c);
  }
  // All four sides share one picture, so they meet without a seam at the corners. Its top row is
  // pure zenith colour and therefore joins the plain upper face.
  for (const char *face : {"sky-n.ppm", "sky-e.ppm", "sky-s.ppm", "sky-w.ppm"})
    ok &= art_write_ppm(folder_file(build, face), side);
  ok &= art_write_ppm(folder_file(build, "sky-u.ppm"), art_canvas_make(128, 128, zenith));
  art_canvas env = art_canvas_make(64, 64, horizon);
  art_ellipse(&env, 32, 32, 24, 24, {140, 176, 220, 255});
  art_ellipse(&env, 32, 32, 12, 12, zenith);
  ok &= art_write_ppm(folder_file(build, "sky-env.ppm"), env);
  ok &= art_write_png(folder_file(build, "flare_sun.png"), art_glow(64, {255, 250, 235, 255}, 2.5f));
  art_canvas ring = art_canvas_make(64, 64, {255, 255, 255, 0});
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      float d = std::hypot(x + 0.5f - 32, y + 0.5f - 32) / 32;
      // A soft ring peaking at three quarters of the way out with alpha 0.6, plus a faint disc
      // inside 0.7. Where the two overlap the sum is at most about 0.53, so the byte cannot
      // overflow.
      float a = std::exp(-std::pow((d - 0.75f) / 0.08f, 2.0f)) * 0.6f + (d < 0.7f ? 0.12f : 0);
      ring.rgba[(static_cast<size_t>(y) * 64 + x) * 4 + 3] = static_cast<uint8_t>(a * 255);
    }
  ok &= art_write_png(folder_file(build, "flare_ring.png"), ring);
  return ok;
}

// Fills the game's global track record as if a track had been loaded, then lets the game's own
// writers save it. The folder and the shape functions are set before the first object is added,
// because adding and writing go through these globals.
int rabbithill_write_objects(const rabbithill_build &build) {
  const track_layout &layout = build.layout;
  const furniture_plan plan = furniture_plan_make(build);
  snprintf(track.folder_name, sizeof track.folder_name, "rabbithill");
  track_files_folder = build.folder.c_str();
  world_services.shape_instance_create = generator_shape;
  world_services.shape_instance_free = generator_shape_free;
  track_objects_create();

  // The starting gate: 20 slots 3 ft apart across the wide start straight.
  const track_sample &gate = sample_at(layout, plan.gate_distance);
  const float left_x = -gate.dz, left_z = gate.dx;
  const float heading = q64(track_wrap_angle(facing(gate.dx, gate.dz)));
  const std::string gate_model = track_name("startgate.jm"), gate_texture = track_name("startgate.png"),
                    gate_shape = track_name("startgate.shp");
  track.slots.count = 0;
  for (int i = 0; i < 20; ++i) {
    // Centres the row on the track: the slots run from -28.5 to 28.5.
    float lateral = (i - 9.5f) * 3;
    float x = q16(gate.x + lateral * left_x), z = q16(gate.z + lateral * left_z);
    int32_t s = track.slots.count++;
    track.slots.position[s][0] = x;
    track.slots.position[s][1] = 0;
    track.slots.position[s][2] = z;
    track.slots.angle[s] = heading;
    // The panel's hinge goes 3 ft ahead of the slot along the heading. As the panel reaches 1.62
    // back toward the rider, its near end lies 1.38 ahead of the slot position.
    track.slots.gate_statue[s] = track_statue_add(x - 3 * std::sin(heading), 0, z - 3 * std::cos(heading), heading,
                                                  gate_model.c_str(), gate_texture.c_str(), gate_shape.c_str());
  }

  // Timing gates in riding order; both laps run through all of them and end
  // at the finish line.
  const int32_t count = static_cast<int32_t>(plan.checkpoints.size());
  track.checkpoints = static_cast<track_checkpoint *>(xcalloc(static_cast<size_t>(count), sizeof(track_checkpoint)));
  track.checkpoint_count = count;
  for (int32_t k = 0; k < count; ++k) {
    const furniture_gate &g = plan.checkpoints[k];
    track_checkpoint &c = track.checkpoints[k];
    c.centre[0] = g.x;
    // Height is looked up at the rounded position, and the centre is then raised 3 ft above the
    // ground.
    c.centre[1] = q16(ground_height(build, g.x, g.z) + 3);
    c.centre[2] = g.z;
    c.direction[0] = g.dx;
    c.direction[1] = 0;
    c.direction[2] = g.dz;
    c.radius = g.radius;
  }
  // Holds the first lap's gates followed by those of a normal lap. With 12 gates, entries 0 to 11
  // and 12 to 23 both read 0 to 11.
  track.gate_sequence = static_cast<int32_t *>(xmalloc_array(static_cast<size_t>(count) * 2, sizeof(int32_t)));
  for (int32_t k = 0; k < count; ++k) track.gate_sequence[k] = track.gate_sequence[count + k] = k;
  track.first_lap_count = track.normal_lap_count = count;
  track.first_lap_timed = track.normal_lap_timed = count;

  // Statues: hay bales round the outside of every turn, the tower by the start.
  track.first_file_statue = track.statues.count;
  const std::string hay_model = track_name("hay.jm"), hay_texture = track_name("hay.png"), hay_shape = track_name("hay.shp");
  for (size_t p = 0; p < layout.pieces.size(); ++p) {
    const track_piece &piece = layout.pieces[p];
    // Straights have a radius of 0 and get no bales.
    if (piece.radius == 0) continue;
    float start = 0;
    for (size_t k = 0; k < p; ++k) start += layout.pieces[k].length;
    // Bales stand 11 ft apart and keep 6 ft from both ends of the turn: a turn of 40 gets them at
    // 6, 17 and 28. One of 12 or less gets none.
    for (float local = 6; local < piece.length - 6; local += 11) {
      const track_sample &s = sample_at(layout, start + local);
      float out = s.curvature > 0 ? 1.0f : -1.0f;  // the outside of the turn (right of a left turn)
      float x = s.x + out * s.dz * (s.half_width + 9), z = s.z - out * s.dx * (s.half_width + 9);
      track_statue_add(q16(x), 0, q16(z), q64(along(s.dx, s.dz)), hay_model.c_str(), hay_texture.c_str(),
                       hay_shape.c_str());
    }
  }
  const track_sample &by_tower = sample_at(layout, 250);
  track_statue_add(q16(by_tower.x - by_tower.dz * 70), 0, q16(by_tower.z + by_tower.dx * 70),
                   q64(along(by_tower.dx, by_tower.dz)), track_name("tower.jm").c_str(), track_name("tower.png").c_str(),
                   track_name("tower.shp").c_str());

  // Billboards: trees in clumps on the land away from the circuit, banners
  // along the start straight.
  track.first_file_billboard = track.billboards.count;
  const std::string tree = track_name("tree.png"), pine = track_name("pine.png");
  for (const furniture_tree &t : furniture_trees(build))
    track_billboard_add(t.x, 0, t.z, t.height, 0.5f, (t.pine ? pine : tree).c_str());
  const char *const colours[4] = {"#e02828#", "#2850e0#", "#f0c820#", ""};
  const std::string banner = track_name("banner.png");
  int n = 0;
  // Runs from 90 to 506, giving 14 pairs. The counter n moves once per pair, so the banners facing
  // each other across the track share a colour prefix. Their 3 by 4 matches the 128 by 32 picture,
  // as 0.5 does for the trees' 64 by 128.
  for (float d = 90; d < 520; d += 32, ++n)
    for (int side = -1; side <= 1; side += 2) {
      const track_sample &s = sample_at(layout, d);
      float off = side * (s.half_width + 4);
      std::string name = std::string(colours[n % 4]) + banner;
      track_billboard_add(q16(s.x - s.dz * off), 0, q16(s.z + s.dx * off), 3, 4, name.c_str());
    }

  // Stops at the first writer that fails. The cleanup below runs either way, and the folder
  // pointer is cleared because it points into the build's own string.
  int ok = track_timing_gates_write() && track_statues_write() && track_billboards_write();
  track_objects_free();
  track_files_folder = nullptr;
  return ok;
}

int rabbithill_write_flaggers(const rabbithill_build &build) {
  const track_layout &layout = build.layout;
  const furniture_plan plan = furniture_plan_make(build);
  char line[512];
  std::string text;
  // The start flagger walks off the track's left edge beside the gate.
  const track_sample &gate = sample_at(layout, plan.gate_distance + 4);
  const float lx = -gate.dz, lz = gate.dx;
  const float edge = gate.half_width + 2;
  // Two spots on one line across the track, the first 2 ft outside the edge and the second 14 ft
  // farther out.
  snprintf(line, sizeof line, "[ %.4f 0 %.4f ] [ %.4f 0 %.4f ] 5.5 0.5 3\n", gate.x + lx * edge, gate.z + lz * edge,
           gate.x + lx * (edge + 14), gate.z + lz * (edge + 14));
  text += line;
  for (int k = 1; k <= 5; ++k) text += track_name(("flagger_start" + std::to_string(k) + ".png").c_str()) + (k < 5 ? " " : "\n");
  // The lap flagger stands at the finish line.
  const furniture_gate &finish = plan.checkpoints.back();
  const track_sample &at_finish = sample_at(layout, finish.distance);
  snprintf(line, sizeof line, "[ %.4f 0 %.4f ] 5.5 0.5\n", at_finish.x - at_finish.dz * (at_finish.half_width + 3),
           at_finish.z + at_finish.dx * (at_finish.half_width + 3));
  text += line;
  for (int k = 1; k <= 4; ++k) text += track_name(("flagger_lap" + std::to_string(k) + ".png").c_str()) + (k < 4 ? " " : "\n");
  // Trackside flaggers at every other gate watch the section ending there
  // and the next one.
  const int32_t count = static_cast<int32_t>(plan.checkpoints.size());
  // With 12 gates this gives flaggers at gates 1, 3, 5, 7 and 9, each standing 30 ft before its
  // gate and naming that gate and the next. The bound keeps k + 1 a valid gate.
  for (int32_t k = 1; k + 1 < count; k += 2) {
    const track_sample &s = sample_at(layout, plan.checkpoints[k].distance - 30);
    float side = s.curvature > 0 ? 1.0f : -1.0f;  // the inside of a turn, where it is safe
    // Positive offsets go toward (-dz, dx), the opposite side from the hay bales in a turn. Where
    // the curvature is 0 the side is -1.
    float off = side * (s.half_width + 5);
    snprintf(line, sizeof line, "[ %.4f 0 %.4f ] 5.5 0.5 %d %d -1 -1 %s %s\n", s.x - s.dz * off, s.z + s.dx * off, k,
             k + 1, track_name("flagger.png").c_str(), track_name("flagger_yellow.png").c_str());
    text += line;
  }
  return art_write_text(folder_file(build, "flaggers"), text);
}

// Makes a binary greyscale picture with one byte for each grid point: first the shadows of the
// land by marching toward the sun, then the tree shadows darkened on top. The text header and the
// pixel bytes share one string.
int rabbithill_write_shadows(const rabbithill_build &build) {
  const terrain_state &terrain = ground_terrain(build);
  const int32_t grid = build.ground.grid;
  const float g = build.spacing;
  // Splits the sun vector into a unit direction on the ground and a slope. Here the slope is 0.8 /
  // 0.602, about 1.33 up for each foot across, so t below is a plain ground distance.
  const float horizontal = std::hypot(rabbithill_sun[0], rabbithill_sun[2]);
  const float hx = rabbithill_sun[0] / horizontal, hz = rabbithill_sun[2] / horizontal;
  const float rise = rabbithill_sun[1] / horizontal;  // sun elevation as a slope
  float highest = -1e30f;
  for (float h : build.ground.heights) highest = std::max(highest, h);
  std::string text = "P5\n" + std::to_string(grid) + " " + std::to_string(grid) + "\n255\n";
  const size_t header = text.size();
  text.resize(header + static_cast<size_t>(grid) * grid);
  for (int32_t j = 0; j < grid; ++j)
    for (int32_t i = 0; i < grid; ++i) {
      const float x = i * g, z = j * g, h0 = build.ground.heights[static_cast<size_t>(j) * grid + i];
      // The steepest rise of the land towards the sun decides the light, with
      // a soft edge where it is close to the sun's own elevation.
      float horizon = -1e30f;
      // Steps one cell at a time near the point and by 4 percent of the distance once t passes 25
      // cells, which spares work where detail matters less. Land 900 ft or more away is ignored.
      for (float t = g; t < 900; t += std::max(g, t * 0.04f)) {
        // Past this point the sun's ray is above the highest ground and still climbing, so nothing
        // farther on can block it. If that holds at the first step, the horizon keeps its huge
        // negative start and the point is fully lit.
        if (h0 + t * rise > highest + 1) break;
        horizon = std::max(horizon, (terrain_height_at(&terrain, x + hx * t, z + hz * t) - h0) / t);
      }
      // A horizon exactly at the sun's slope gives 0.5. The edge is 1/12 wide on each side in
      // slope: that much lower is full light, that much higher full shadow. The bytes below then
      // run from 105 in shadow through 180 to 255.
      float lit = std::min(1.0f, std::max(0.0f, (rise - horizon) * 6 + 0.5f));
      text[header + static_cast<size_t>(j) * grid + i] = static_cast<char>(static_cast<uint8_t>(105 + 150 * lit + 0.5f));
    }
  // Soft shadows of the trees' crowns, cast away from the sun.
  for (const furniture_tree &t : furniture_trees(build)) {
    // Projects the crown's middle, at 0.6 of the height, onto level ground. A tree of 30 has it at
    // 18, so the shadow lands about 13.5 ft away from the sun, with a radius of 8.4.
    const float cx = t.x - hx * t.height * 0.6f / rise, cz = t.z - hz * t.height * 0.6f / rise;
    const float radius = t.height * 0.28f;
    // Limits the loop to grid points under the shadow and inside the picture. The extra 1 makes up
    // for truncation at the upper end.
    const int32_t i0 = std::max(0, static_cast<int32_t>((cx - radius) / g)), i1 = std::min(grid - 1, static_cast<int32_t>((cx + radius) / g) + 1);
    const int32_t j0 = std::max(0, static_cast<int32_t>((cz - radius) / g)), j1 = std::min(grid - 1, static_cast<int32_t>((cz + radius) / g) + 1);
    for (int32_t j = j0; j <= j1; ++j)
      for (int32_t i = i0; i <= i1; ++i) {
        float d = std::hypot(i * g - cx, j * g - cz) / radius;
        if (d >= 1) continue;
        float shade = 255 - 120 * (1 - d * d);
        char &v = text[header + static_cast<size_t>(j) * grid + i];
        // Keeps the darker of the two values, so overlapping crowns or a tree in the land's shadow
        // do not add up. The centre of a crown gives 135, its rim 255. The byte is read as
        // unsigned because a signed char would make bright values negative.
        if (shade < static_cast<uint8_t>(v)) v = static_cast<char>(static_cast<uint8_t>(shade));
      }
  }
  return art_write_text(folder_file(build, "shadows.pgm"), text);
}

int rabbithill_write_decals(const rabbithill_build &build) {
  const track_layout &layout = build.layout;
  const furniture_plan plan = furniture_plan_make(build);
  // A record of its own, apart from the one for height queries, carrying little more than the
  // decal list. It is static, so untouched fields stay zero, and the list is created and freed
  // within each call.
  static terrain_state terrain;
  growable_array_create(&terrain.decals, sizeof(terrain_decal), 16);
  terrain.texture_method = 2;
  auto add = [&](float x, float z, float angle, float size, float aspect, const std::string &name) {
    terrain_decal d = {};
    d.x = q16(x);
    d.z = q16(z);
    d.angle = q64(angle);
    d.size = q16(size);
    d.aspect = q64(aspect);
    // Interned because the callers pass temporary strings, whose characters are gone once the call
    // to add ends.
    d.name = intern_string(name.c_str());
    growable_array_append(&terrain.decals, &d);
  };
  // The start box: a strip across the track behind the gate.
  const track_sample &gate = sample_at(layout, plan.gate_distance - 5);
  // Its long side (the decal's t axis, along (sin a, cos a)) runs across the track.
  add(gate.x, gate.z, std::atan2(-gate.dz, gate.dx), 62, 10.0f / 62, track_name("startbox.png"));
  // Mud where the riders brake into each turn and at its apex.
  float start = 0;
  for (const track_piece &piece : layout.pieces) {
    if (piece.radius != 0) {
      // A turn of 80 that starts at 400 gets mud at 408 and 440. The angle here follows the riding
      // direction.
      for (float f : {0.1f, 0.5f}) {
        const track_sample &s = sample_at(layout, start + piece.length * f);
        add(s.x, s.z, std::atan2(s.dx, s.dz), 14, 1.5f, track_name("mud.png"));
      }
    }
    // Straights must be counted too, or later turns would get their mud too early on the lap.
    start += piece.length;
  }
  int ok = terrain_surface_save_decals(&terrain, build.folder.c_str());
  growable_array_free(&terrain.decals);
  return ok;
}

int rabbithill_write_lighting(const rabbithill_build &build) {
  // The sun and flare vectors here repeat the direction behind rabbithill_sun and have to change
  // with it. The picture names below are those the object art writer uses.
  std::string text =
      "sun_vector [ -0.45 0.8 -0.4 ]\n"
      "sun_color [ 1 0.96 0.88 ]\n"
      "ambient [ 0.42 0.45 0.5 ]\n"
      "global_ambient [ 0.2 0.2 0.22 ]\n"
      "dynamic_lighting 1\n"
      "near_plane 0.25\n"
      "far_plane 6000\n"
      "fog [ 0.74 0.8 0.88 ] 0.00035\n";
  const char *const faces[6][2] = {{"sky_n", "sky-n.ppm"}, {"sky_e", "sky-e.ppm"}, {"sky_s", "sky-s.ppm"},
                                   {"sky_w", "sky-w.ppm"}, {"sky_u", "sky-u.ppm"}, {"sky_env", "sky-env.ppm"}};
  for (const auto &face : faces) text += std::string(face[0]) + " " + track_name(face[1]) + "\n";
  text += "flare_element [ 0 0 ] [ 1 0.95 0.8 ] 6 " + track_name("flare_sun.png") + "\n";
  text += "flare_element [ 0.4 0.4 ] [ 0.6 0.8 1 ] 1.5 " + track_name("flare_ring.png") + "\n";
  text += "flare_element [ 0.7 0.7 ] [ 1 0.7 0.5 ] 0.8 " + track_name("flare_ring.png") + "\n";
  text += "flare_element [ 1.2 1.2 ] [ 0.5 1 0.6 ] 2 " + track_name("flare_ring.png") + "\n";
  text += "flare_vector [ -0.45 0.8 -0.4 ]\n";
  return art_write_text(folder_file(build, "lighting"), text);
}

int rabbithill_write_cameras(const rabbithill_build &build) {
  const track_layout &layout = build.layout;
  const furniture_plan plan = furniture_plan_make(build);
  const int32_t count = static_cast<int32_t>(plan.checkpoints.size());
  const float field = static_cast<float>(build.ground.grid - 1) * build.spacing;
  std::string text;
  char line[256];
  // One camera per section, beside its middle, on whichever side keeps it
  // clear of the rest of the circuit; passing the gate that starts the
  // section switches to it.
  for (int32_t k = 0; k < count; ++k) {
    // The section before gate 0 starts at the finish of the previous lap, so its distance is taken
    // one lap back. On a lap of 3000 with the finish at 2976 that is -24, and with gate 0 at 200
    // the middle is 88.
    float from = k == 0 ? plan.checkpoints[count - 1].distance - layout.length : plan.checkpoints[k - 1].distance;
    const track_sample &s = sample_at(layout, (from + plan.checkpoints[k].distance) / 2);
    float x = s.x, z = s.z;
    // Tries both sides at 45 ft, then farther out, then closer, and takes the first spot 20 ft
    // inside the field and more than 26 from the centre line. If none fits, the last one tried,
    // -30, is used.
    for (float off : {45.0f, -45.0f, 70.0f, -70.0f, 30.0f, -30.0f}) {
      x = s.x - s.dz * off;
      z = s.z + s.dx * off;
      if (x > 20 && z > 20 && x < field - 20 && z < field - 20 && distance_to_circuit(layout, x, z) > 26) break;
    }
    // Names the gate that opens the section. Adding count before the remainder makes section 0
    // give the last gate instead of -1.
    snprintf(line, sizeof line, "gate %d\nfov 55\nautofovsize 14\naddcamera %.4f 14 %.4f\n", (k + count - 1) % count,
             x, z);
    text += line;
  }
  return art_write_text(folder_file(build, "cameras"), text);
}

int rabbithill_write_map(const rabbithill_build &build) {
  const track_layout &layout = build.layout;
  const float field = static_cast<float>(build.ground.grid - 1) * build.spacing;
  art_canvas map = art_canvas_make(256, 256, {0, 0, 0, 0});
  const float scale = 256 / field;
  // Draws all the dark, wider dots before the light ones, so the outline of one stretch cannot
  // cover the line of another that passes close by.
  for (int pass = 0; pass < 2; ++pass)
    for (size_t k = 0; k < layout.samples.size(); k += 2) {
      const track_sample &s = layout.samples[k];
      if (pass == 0)
        art_ellipse(&map, s.x * scale, s.z * scale, 4, 4, {20, 20, 20, 200});
      else
        art_ellipse(&map, s.x * scale, s.z * scale, 2.2f, 2.2f, {240, 236, 220, 255});
    }
  // Marks the starting gate; 60 repeats the plan's gate_distance and must follow it.
  const track_sample &start = sample_at(layout, 60);
  art_ellipse(&map, start.x * scale, start.z * scale, 3, 3, {230, 40, 30, 255});
  return art_write_png(folder_file(build, "map.png"), map);
}

// Writes the track's title on the first line and its description on the second.
int rabbithill_write_desc(const rabbithill_build &build) {
  return art_write_text(folder_file(build, "desc"),
                        "Rabbit Hill\n"
                        "A hillside circuit: a long start straight, two tabletops, a rhythm section, a double, "
                        "whoops and banked berms.\n");
}
