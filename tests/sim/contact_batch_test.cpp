// The contact passes shared out over the step threads give what one thread
// gives: a ring of riders rides into a pile-up round two statues on bumpy
// ground, and a hash of every body and every rider's contact state is the
// same after every tick on 1, 2, 4 and 8 threads (and on 8 threads with the
// share of riders per thread changing every tick), rider against rider by
// joints and by penalty forces, in a local race and in a network one, and
// with one rider's state made non-finite on the way (the guard resets it).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ride_fixture.h"
#include "sim/collision_passes.h"
#include "sim/object_grid.h"
#include "sim/physics_world.h"
#include "sim/rider_guard.h"
#include "sim/sim_install.h"
#include "terrain_fixture.h"
#include "world/track.h"
#include "world/world_services.h"

namespace {

const int kRiders = 24;
const int kTicks = 320;
const int kFaultTick = 150, kFaultRider = 5;

void mix(uint64_t *h, const void *v, size_t n) {
  const unsigned char *p = static_cast<const unsigned char *>(v);
  for (size_t i = 0; i < n; i++) {
    *h ^= p[i];
    *h *= 1099511628211ull;  // FNV-1a
  }
}

uint64_t hash_of(const ride_scene &scene) {
  uint64_t h = 14695981039346656037ull;
  for (const rider *r : scene.riders) {
    for (int b = 0; b < RIDER_BODIES; b++) {
      mix(&h, dBodyGetPosition(r->bodies[b]), 3 * sizeof(dReal));
      mix(&h, dBodyGetQuaternion(r->bodies[b]), 4 * sizeof(dReal));
      mix(&h, dBodyGetLinearVel(r->bodies[b]), 3 * sizeof(dReal));
      mix(&h, dBodyGetAngularVel(r->bodies[b]), 3 * sizeof(dReal));
    }
    mix(&h, &r->contact_timer, sizeof r->contact_timer);
    mix(&h, &r->last_contact_tick, sizeof r->last_contact_tick);
    mix(&h, &r->front_contact.depth, sizeof r->front_contact.depth);
    mix(&h, r->front_contact.point, sizeof r->front_contact.point);
    mix(&h, &r->rear_contact.depth, sizeof r->rear_contact.depth);
  }
  for (int32_t i = 0; i < track.statues.count; i++)
    mix(&h, &growable_array_items<track_statue>(&track.statues)[i].last_contact_tick, sizeof(int32_t));
  return h;
}

struct trail {
  std::vector<uint64_t> hashes;
  int rider_touches = 0, statue_touches = 0;
  bool fault_mended = false;
};

// threads: the pool; share_at(tick): riders per thread that tick (0 = all).
template <typename Share>
trail ride(int threads, Share share_at, int network) {
  terrain_fixture ground{2.0f, [](float x, float z) { return 0.4f * std::sin(x * 0.7f) * std::cos(z * 0.5f); }};
  kv_test_write_file(kv_test_home() + "/post.shp", "2\n0 1 0 1 1 20000 300\n0 2.5 0 1.2 1 20000 300\n");
  world_services_reset();
  sim_install();
  track_objects_create();
  track_statue_add(252, 0, 256, 0, nullptr, nullptr, "@post.shp");
  track_statue_add(260, 0, 257, 0, nullptr, nullptr, "@post.shp");
  object_grid_rebuild();
  trail out;
  {
    ride_scene scene;
    physics_world_set_threads(threads);
    for (int k = 0; k < kRiders; k++) {
      const float a = 6.2831853f * (float)k / kRiders;
      const float radius = 18.0f + 3.0f * (float)(k % 3);
      scene.add(256 + radius * std::cos(a), 256 + radius * std::sin(a), 16.0f + (float)(k % 5),
                1.5707963f - a + 0.05f * (float)(k % 4));
    }
    std::vector<rider_pair> pairs;
    for (int32_t i = 0; i < kRiders; i++)
      for (int32_t j = i + 1; j < kRiders; j++) pairs.push_back(rider_pair{i, j});
    for (int t = 0; t < kTicks; t++) {
      // A physics fault in the middle of the pile-up: the guard resets the
      // rider (on the stepping thread, in list order) before any joint is
      // made.
      if (t == kFaultTick) dBodySetLinearVel(scene.riders[kFaultRider]->bodies[body_frame], NAN, 0, 0);
      physics_world_set_islands_per_thread(share_at(t));
      rider *const *list = scene.riders.data();
      // Every other tick the ground passes' joints are made while the
      // pairs' overlap tests run, as the race tick does.
      const int later = t % 2;
      const int placed = rider_collide_world_all(list, kRiders, nullptr, nullptr, later);
      rider_collide_pairs(list, kRiders, pairs.data(), (int32_t)pairs.size(), network, placed,
                          later ? rider_collide_world_replay : nullptr);
      for (const rider *r : scene.riders)
        if (r->last_contact_tick == sim_tick) out.rider_touches++;
      physics_world_step(kRiders);
      dJointGroupEmpty(physics_contact_group);
      for (rider *r : scene.riders) rider_step(r, 1);
      sim_tick++;
      out.hashes.push_back(hash_of(scene));
      if (t == kFaultTick) out.fault_mended = rider_state_finite(scene.riders[kFaultRider]);
    }
    for (int32_t i = 0; i < track.statues.count; i++)
      if (growable_array_items<track_statue>(&track.statues)[i].last_contact_tick > 0) out.statue_touches++;
  }
  physics_world_set_islands_per_thread(PHYSICS_ISLANDS_PER_THREAD);
  track_objects_free();
  return out;
}

int every_thread(int) { return 0; }
const int kShares[4] = {24, 12, 8, 0};

}  // namespace

TEST(ContactPasses, APileUpCollidesTheSameOnAnyThreadCount) {
  for (int network : {0, 1}) {
    SCOPED_TRACE(network ? "network race" : "local race");
    const trail one = ride(1, every_thread, network);
    // The fixture must reach what it tests: riders meeting riders on many
    // ticks (a rider met by a second rider in one tick is pushed by penalty
    // forces) and both statues.
    EXPECT_GT(one.rider_touches, 200);
    EXPECT_EQ(one.statue_touches, 2);
    EXPECT_TRUE(one.fault_mended);
    for (int threads : {2, 4, 8}) {
      SCOPED_TRACE(threads);
      const trail many = ride(threads, every_thread, network);
      ASSERT_EQ(many.hashes.size(), one.hashes.size());
      for (size_t t = 0; t < one.hashes.size(); t++) ASSERT_EQ(many.hashes[t], one.hashes[t]) << "tick " << t;
    }
    // The share changing every tick: 24 riders stepped on 1, 2, 3 or all 8
    // threads, their passes on 2, 4, 6 or 8.
    const trail changing = ride(8, [](int t) { return kShares[t % 4]; }, network);
    for (size_t t = 0; t < one.hashes.size(); t++) ASSERT_EQ(changing.hashes[t], one.hashes[t]) << "tick " << t;
  }
}

TEST(ContactPasses, PassesTakeOneThreadPerHalfTheWorldStepsShareOfRiders) {
  // Held to 1..the pool, every thread with a share of 0, and a share of 1
  // (half of it rounds to 0) still one thread per rider.
  physics_world_open();
  const struct {
    int pool, share, riders, threads;
  } cases[] = {{1, 8, 160, 1}, {4, 8, 0, 1},  {4, 8, 7, 1},  {4, 8, 8, 2},  {4, 8, 12, 3}, {4, 8, 40, 4},
               {8, 8, 40, 8},  {8, 8, 20, 5}, {8, 16, 40, 5}, {8, 0, 1, 8}, {8, 1, 3, 3},  {8, 1, 30, 8}};
  for (const auto &c : cases) {
    physics_world_set_threads(c.pool);
    physics_world_set_islands_per_thread(c.share);
    EXPECT_EQ(rider_passes_share_threads(c.riders), c.threads) << c.pool << " " << c.share << " " << c.riders;
  }
  physics_world_close();
}
