// One simulation step (collision passes, world step, rider steps) with 1, 40
// and 160 riders spread around "rabbithill" and with 40 bunched at the
// start. Prints how many times faster than real time (1/128 s per step) a
// step runs and the share of it spent inside dWorldStep.
#include <benchmark/benchmark.h>
#include <cstdlib>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/bike.h"
#include "sim/collision_passes.h"
#include "sim/dynamics.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "sim/sim_step.h"
#include "track_layout.h"
#include "world/terrain.h"

namespace {

// The height is not stored, as place_all takes it from the terrain. Heading is in radians about
// the y axis, where 0 faces -z and a quarter turn faces -x.
struct placement {
  float x, z, heading, speed;
};

// riders[i] belongs to places[i], so both vectors must grow together. The scene does not destroy
// its riders; run does that at its end.
struct scene {
  std::vector<rider *> riders;
  std::vector<placement> places;
  double world_seconds = 0;

  // Can be called again at any time: the reset comes first, so that turning and moving start from
  // a fresh pose and not from where the rider has got to.
  void place_all() {
    for (size_t i = 0; i < riders.size(); i++) {
      rider *r = riders[i];
      const placement &p = places[i];
      rider_reset(r);
      rider_rotate(r, 0, 1, 0, p.heading);
      rider_translate(r, p.x, terrain_height_at(&world_terrain, p.x, p.z) + 0.06f, p.z);
      float s = std::sin(p.heading), c = std::cos(p.heading);
      // Each body gets the same velocity along the heading, so the parts of the bike do not start
      // by pulling at each other.
      for (int b = 0; b < RIDER_BODIES; b++) dBodySetLinearVel(r->bodies[b], -s * p.speed, 0, -c * p.speed);
      for (auto &v : r->rider_velocity_ring) {
        v[0] = -s * p.speed;
        v[1] = 0;
        v[2] = -c * p.speed;
      }
      // Rolling without slip: the spin is speed over outer radius, so 20 ft/s on a radius of 1 ft
      // would be 20 rad/s.
      float wr = p.speed / (r->bike.rear_rim_radius + r->bike.rear_tube_radius);
      float wf = p.speed / (r->bike.front_rim_radius + r->bike.front_tube_radius);
      // The axis lies across the heading, with the sign that moves the top of the wheel forwards
      // and cancels the speed where it touches the ground.
      dBodySetAngularVel(r->bodies[body_front_wheel], -c * wf, 0, s * wf);
      dBodySetAngularVel(r->bodies[body_rear_wheel], -c * wr, 0, s * wr);
      // Matches the engine to the rear wheel through the gearing, so the drive does not start with
      // a jolt.
      r->engine_speed = wr * r->bike.gear_ratios[0] * r->bike.primary_ratio * r->final_drive;
      rider_set_clutch(r, 1);
      rider_set_throttle(r, p.speed > 0 ? 0.3f : 0.0f);
      rider_set_auto_dab(r, 1);
    }
  }

  // The order matters: the collision passes supply the contacts, dWorldStep uses them, and the
  // group is emptied so that none lasts into the next step.
  void step() {
    for (rider *r : riders) rider_collide_terrain(r);
    // Pairs whose frames are within reach of each other.
    for (size_t a = 0; a < riders.size(); a++) {
      const dReal *pa = dBodyGetPosition(riders[a]->bodies[body_frame]);
      // Starting at a + 1 visits each pair once: 780 pairs for 40 riders, 12720 for 160.
      for (size_t b = a + 1; b < riders.size(); b++) {
        const dReal *pb = dBodyGetPosition(riders[b]->bodies[body_frame]);
        double dx = pa[0] - pb[0], dy = pa[1] - pb[1], dz = pa[2] - pb[2];
        // Compares squares to save the root. On level ground, grid neighbours 12 ft apart are
        // tested, but those exactly 16 ft apart are not.
        if (dx * dx + dy * dy + dz * dz < 16.0 * 16.0) rider_collide_riders(riders[a], riders[b], 0);
      }
    }
    auto t0 = std::chrono::steady_clock::now();
    dWorldStep(physics_world, SIM_DT);
    world_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    dJointGroupEmpty(physics_contact_group);
    for (rider *r : riders) rider_step(r, 1);
    sim_tick++;
  }
};

bool track_ready() {
  // -1 means not tried yet, 0 failed, 1 loaded. The track is loaded once for all runs, and a
  // failure is not retried.
  static int state = -1;
  if (state < 0) {
    // The stock shapes are found in the data folder.
    setenv("KV_HOME", KV_BENCH_DATA_DIR, 1);
    state = terrain_load(&world_terrain, KV_BENCH_DATA_DIR "/rabbithill", 1) == 1;
    if (state) physics_world_open();
  }
  return state == 1;
}

void run(benchmark::State &state, bool bunched) {
  if (!track_ready()) {
    state.SkipWithError("rabbithill could not be loaded");
    return;
  }
  const int n = (int)state.range(0);
  track_layout layout = track_layout_rabbithill(world_terrain.field_size);
  scene sc;
  for (int i = 0; i < n; i++) {
    placement p;
    const track_sample *s;
    if (bunched) {
      // A start grid: rows of 10 riders 4 ft apart, rows 8 ft apart.
      s = &layout.samples.front();
      // Rider 13 is in row 1, column 3: 18 ft along the track and 6 ft to the negative side. The
      // side direction is the track direction turned by a right angle, (-dz, dx).
      float along = 10.0f + 8.0f * (float)(i / 10), side = -18.0f + 4.0f * (float)(i % 10);
      p.x = s->x + s->dx * along - s->dz * side;
      p.z = s->z + s->dz * along + s->dx * side;
      p.speed = 0;
    } else {
      // Spreads the riders evenly over the samples: with 1000 samples and 40 riders, every 25th.
      // Multiplying before dividing keeps the index below the size.
      s = &layout.samples[(size_t)i * layout.samples.size() / (size_t)n];
      p.x = s->x;
      p.z = s->z;
      p.speed = 20;
    }
    // Inverse of the direction used in place_all: -sin and -cos of this heading give back dx and
    // dz.
    p.heading = std::atan2(-s->dx, -s->dz);
    sc.places.push_back(p);
    sc.riders.push_back(rider_create("crf450(2013)", i, "1", nullptr, nullptr, nullptr, nullptr));
  }
  if (!sc.riders.empty() && !sc.riders[0]->rider_shape) std::fprintf(stderr, "warning: stock shapes not found\n");
  sim_tick = 0;
  sc.place_all();
  // Half a second of simulation lets the bikes settle; the clock is then cleared so that only
  // measured steps count.
  for (int k = 0; k < 64; k++) sc.step();
  sc.world_seconds = 0;
  int64_t steps = 0;
  auto t0 = std::chrono::steady_clock::now();
  double paused = 0;
  for (auto _ : state) {
    sc.step();
    // 1024 steps are 8 s of riding.
    if (++steps % 1024 == 0) {
      // Start over now and then so the riders stay on the track.
      auto p0 = std::chrono::steady_clock::now();
      state.PauseTiming();
      sc.place_all();
      state.ResumeTiming();
      // PauseTiming stops only the library's clock, so the time spent placing riders is collected
      // here and taken off the total below.
      paused += std::chrono::duration<double>(std::chrono::steady_clock::now() - p0).count();
    }
  }
  double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() - paused;
  double per_step = total / (double)steps;
  // A step of 0.5 ms against the 7.8 ms it simulates gives about 15.6.
  state.counters["realtime_x"] = SIM_DT / per_step;
  state.counters["world_step_%"] = 100.0 * sc.world_seconds / total;
  state.counters["riders"] = n;
  dJointGroupEmpty(physics_contact_group);
  // The physics world is shared by the runs, so riders left in it would be stepped in the next one
  // too.
  for (rider *r : sc.riders) rider_destroy(r);
}

void BM_RidersSpread(benchmark::State &state) { run(state, false); }
void BM_RidersBunched(benchmark::State &state) { run(state, true); }

}  // namespace

BENCHMARK(BM_RidersSpread)->Arg(1)->Arg(40)->Arg(160)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RidersBunched)->Arg(40)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The world is open only if a benchmark ran and the track loaded, hence the test.
  if (physics_world) physics_world_close();
  terrain_free(&world_terrain);
  return 0;
}
