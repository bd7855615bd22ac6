// A track load with the simulation's services: statues get their shapes and
// are put into the object grid, each distinct shape file goes into the track
// digest once, and the particle pool gets its billboards.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/ripemd160.h"
#include "sim/object_grid.h"
#include "sim/particles.h"
#include "sim/sim_install.h"
#include "support/kv_test.h"
#include "world/terrain.h"
#include "world/terrain_fixtures.h"
#include "world/track.h"
#include "world/track_load.h"
#include "world/world_services.h"

namespace {

const std::string hay_shape = "2\n0 1 0 1.5 1 20000 300\n0 3 0 1 1 20000 300\n";

std::string data(const std::string &name) { return kv_test_home() + "/" + name; }

// A 640 ft terrain with four statues: two share "@hay.shp", one uses a copy
// of it under another name, one has no shape.
void write_track() {
  terrain_folder t;
  t.path = data("shapes");
  t.write();
  kv_test_write_file(data("hay.shp"), hay_shape);
  kv_test_write_file(data("hay_copy.shp"), hay_shape);
  kv_test_write_file(data("shapes/statues"),
                     "[ 300 0 300 ] 0 hay.jm hay.png @hay.shp\n"
                     "[ 302 0 301 ] 0 hay.jm hay.png @hay.shp\n"
                     "[ 500 0 300 ] 0 hay.jm hay.png @hay_copy.shp\n"
                     "[ 305 0 305 ] 0 hay.jm hay.png null\n");
}

std::vector<uint8_t> expected_digest() {
  std::string all;
  for (const char *name : {"terrain.hf", "terrain.png", "texturelist", "tilemap", "tileinfo", "timing_gates", "statues"}) {
    bool ok = false;
    std::string bytes = kv_test_read_file(data("shapes/") + name, &ok);
    if (ok) all += bytes;
  }
  all += hay_shape + hay_shape;
  std::vector<uint8_t> digest(20);
  ripemd160_digest(all.data(), all.size(), digest.data());
  return digest;
}

std::vector<int32_t> candidates(float x, float z) {
  int32_t count = 0;
  const int32_t *list = object_grid_candidates(x, z, OBJECT_GRID_RIDER_REACH, &count);
  return std::vector<int32_t>(list, list + count);
}

int load() {
  world_services_reset();
  sim_install();
  return track_load("shapes");
}

}  // namespace

TEST(TrackObjectsLoad, StatuesGetShapesGridAndDigest) {
  write_track();
  ASSERT_EQ(load(), 1);
  ASSERT_EQ(track.statues.count, 4);
  const track_statue *statues = growable_array_items<track_statue>(&track.statues);
  EXPECT_NE(statues[0].shape, nullptr);
  EXPECT_EQ(statues[3].shape, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(track.digest, track.digest + 20), expected_digest());
  EXPECT_EQ(candidates(301, 300), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(candidates(500, 300), (std::vector<int32_t>{2}));
  track_unload();
}

TEST(TrackObjectsLoad, ParticlePoolGetsTheFirstBillboards) {
  write_track();
  ASSERT_EQ(load(), 1);
  for (int32_t i = 0; i < PARTICLE_POOL_SIZE; ++i) ASSERT_EQ(particle_node(i)->billboard, i);
  track_unload();
}

TEST(TrackObjectsLoad, LoadUnloadLoadWithShapes) {
  write_track();
  ASSERT_EQ(load(), 1);
  track_unload();
  ASSERT_EQ(load(), 1);
  EXPECT_EQ(candidates(301, 300), (std::vector<int32_t>{0, 1}));
  track_unload();
  // Shape instances, grid lists and track lists not freed by the unloads
  // would be reported as leaks of this process by the address sanitizer.
}
