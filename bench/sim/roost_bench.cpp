// One simulation step of roost from 40 spinning wheels plus the particle
// update, both with the pool kept full (every emission dropped) and in the
// steady state where particles die on the ground and the roost replaces
// them.
#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <cstdint>
#include <vector>

#include "core/mt19937.h"
#include "sim/particles.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "sim/roost.h"
#include "world/ground_types.h"
#include "world/terrain.h"
#include "world/track.h"

namespace {

// A flat field with one ground type throwing roost and splash, the track's
// particle billboards, and 40 wheels spinning on it.
struct roost_scene {
  std::vector<float> heights;
  std::vector<uint8_t> tiles;
  std::vector<wheel_contact> wheels;

  roost_scene() {
    physics_world_open();
    const int32_t n = 8, s = 2 * (1 << n) + 1;
    heights.assign(static_cast<size_t>(s) * s, 0.0f);
    tiles.assign(static_cast<size_t>(1) << (2 * n), 0);
    world_terrain = terrain_state();
    world_terrain.heights = heights.data();
    world_terrain.tile_map = tiles.data();
    world_terrain.grid_exponent = n;
    world_terrain.grid_size = s;
    world_terrain.cell_spacing = 1.0f;
    world_terrain.field_size = static_cast<float>(1 << (n + 1));
    tileinfo_roost &roost = world_terrain.roost_sets[0][0];
    roost = tileinfo_roost();
    roost.mode = ROOST_MODE_ROOST;
    roost.count = 3.5f;
    roost.slip_threshold = 2;
    roost.slow_angle = 0.2f;
    roost.fast_angle = 1.2f;
    roost.slow_speed = 10;
    roost.fast_speed = 80;
    roost.size = 0.3f;
    roost.grow = 1;
    roost.drag = 1;
    roost.vscale = 0.8f;
    roost.randomize = 4;
    roost.fade_a = -2;
    tileinfo_roost &splash = world_terrain.roost_sets[0][1];
    splash = roost;
    splash.mode = ROOST_MODE_SPLASH;
    splash.count = 1.5f;
    track_objects_create();
    for (int32_t i = 0; i < PARTICLE_POOL_SIZE; ++i)
      particle_pool_set_billboard(i, track_billboard_add(0, 0, 0, 1, 1, nullptr));
    particle_pool_reset();
    for (int i = 0; i < 40; ++i) {
      wheel_contact w = {};
      w.body = dBodyCreate(physics_world);
      float x = 20.0f + 10.0f * i, z = 100.0f;
      dBodySetPosition(w.body, x, 1, z);
      dBodySetLinearVel(w.body, 0, 0, -20);
      dBodySetAngularVel(w.body, -60, 0, 0);
      w.axle[0] = 1;
      w.rim_radius = 0.7f;
      w.tube_radius = 0.3f;
      w.point[0] = x;
      w.point[2] = z;
      w.normal[1] = 1;
      w.depth = 0.05f;
      dVector3 v;
      dBodyGetPointVel(w.body, x, 0, z, v);
      for (int k = 0; k < 3; ++k) w.point_velocity[k] = static_cast<float>(v[k]);
      wheels.push_back(w);
    }
  }
  void step() {
    for (wheel_contact &w : wheels) roost_emit_wheel(&w, 1, roost_budget(roost_frequency), 6.2831853f);
    particle_update_all();
  }
};

roost_scene &scene() {
  static roost_scene s;
  return s;
}

void BM_RoostAndParticlesFullPool(benchmark::State &state) {
  roost_scene &s = scene();
  mt_seed(1);
  particle_pool_reset();
  // Climbing fast, far above the ground: none dies while the benchmark runs.
  tileinfo_roost &roost = world_terrain.roost_sets[0][0];
  const float up[3] = {0, 1e4f, 0};
  for (int i = 0; i < PARTICLE_POOL_SIZE; ++i) {
    const float p[3] = {static_cast<float>(i % 500), 1000.0f, static_cast<float>(i / 4)};
    particle_emit(p, up, &roost);
  }
  float saved_drag = roost.drag;
  roost.drag = 0;
  for (auto _ : state) s.step();
  roost.drag = saved_drag;
  state.counters["live"] = particle_live_count();
}
BENCHMARK(BM_RoostAndParticlesFullPool)->Unit(benchmark::kMicrosecond);

void BM_RoostAndParticlesSteady(benchmark::State &state) {
  roost_scene &s = scene();
  mt_seed(2);
  particle_pool_reset();
  for (int i = 0; i < 512; ++i) s.step();  // reach the steady state
  long live = 0, steps = 0;
  for (auto _ : state) {
    s.step();
    live += particle_live_count();
    ++steps;
  }
  state.counters["live"] = steps ? static_cast<double>(live) / steps : 0;
}
BENCHMARK(BM_RoostAndParticlesSteady)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
