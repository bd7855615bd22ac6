// The generated default track's furniture: every file is there, the whole
// folder reads with no warning through the game's readers, the objects sit
// where the circuit needs them, and the track writers give the files back
// byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

#include "core/vfs.h"
#include "rabbithill.h"
#include "track_fixture.h"
#include "world/image.h"
#include "world/terrain_shading.h"
#include "world/terrain_surface.h"
#include "world/world_services.h"

using namespace track_fixture;

namespace {

std::set<std::string> &missing() {
  static std::set<std::string> names;
  return names;
}

// A texture, model or shape "loads" when its file opens.
bool opens(const char *name) {
  vfs_stream *stream = vfs_open(name, "rb");
  if (!stream) {
    missing().insert(name);
    return false;
  }
  vfs_close(stream);
  return true;
}

uint32_t file_texture_load(const char *name) { return opens(name) ? fake_texture_load(name) : 0; }
void *file_model_get(const char *name) { return opens(name) ? fake_model_get(name) : nullptr; }
void *file_shape(const char *name) { return opens(name) ? strdup(name) : nullptr; }

// The generated data folder becomes the game's data folder (before the
// file layer's first use in this process).
void use_generated_data() {
  ASSERT_FALSE(kv_test_data_dir().empty());
  setenv("KV_HOME", kv_test_data_dir().c_str(), 1);
  setup();
  world_services.texture_load = file_texture_load;
  world_services.model_get = file_model_get;
  world_services.shape_instance_create = file_shape;
  world_services.shape_instance_free = free;
  strcpy(track.folder_name, "rabbithill");
  missing().clear();
}

// Everything the track loader reads, in its order.
void read_whole_track() {
  track_lighting_read("@rabbithill/lighting");
  ASSERT_EQ(terrain_load(&world_terrain, "@rabbithill", 2), 1);
  track_timing_gates_read("@rabbithill/timing_gates");
  for (int k = 0; k < 2000; ++k) track_billboard_add(0, 0, 0, 1, 1, nullptr);  // the particles' billboards
  track_flaggers_read("@rabbithill/flaggers");
  track_billboards_read("@rabbithill/billboards");
  track_statues_read("@rabbithill/statues");
  track_cameras_read("@rabbithill/cameras");
}

std::string generated(const char *name) { return kv_test_read_file(kv_test_data_dir() + "/rabbithill/" + name); }

}  // namespace

TEST(RabbithillFurniture, EveryFileIsThere) {
  ASSERT_FALSE(kv_test_data_dir().empty());
  for (const char *name : {"timing_gates", "statues", "billboards", "flaggers", "shadows.pgm", "decals", "lighting",
                           "cameras", "map.png", "desc"})
    EXPECT_FALSE(generated(name).empty()) << name;
  EXPECT_TRUE(!generated("shading.ppm").empty() || !generated("shadingx2.ppm").empty());
  std::string desc = generated("desc");
  EXPECT_EQ(desc.substr(0, desc.find('\n')), "Rabbit Hill");
}

TEST(RabbithillFurniture, LoadsWithNoWarning) {
  use_generated_data();
  message_mark mark;
  read_whole_track();
  for (const std::string &line : mark.since()) {
    EXPECT_EQ(line.find("arning"), std::string::npos) << line;
    EXPECT_EQ(line.find("rror"), std::string::npos) << line;
    EXPECT_EQ(line.find("Can't"), std::string::npos) << line;
  }
  // Every file of the track's own folder that its files name is there (the
  // shared particle texture of the ground types is not the track's).
  for (const std::string &name : missing())
    if (name.rfind("@rabbithill/", 0) == 0) ADD_FAILURE() << "named but not there: " << name;

  // Lighting: dynamic, fogged, a sky of its own, one sun flare.
  EXPECT_EQ(track.lighting.dynamic_lighting, 1);
  EXPECT_GT(track.fog_density, 0);
  EXPECT_GT(track.lighting.sun_vector[1], 0.5f);
  for (uint32_t id : track.sky_textures) EXPECT_NE(id, 0u);
  EXPECT_NE(track.sky_environment, 0u);
  ASSERT_EQ(track.flares.count, 1);
  EXPECT_EQ(item<track_flare>(track.flares, 0).element_count, 4);
  // Terrain surface: shadows, decals.
  size_t shaded = 0, points = static_cast<size_t>(world_terrain.grid_size) * world_terrain.grid_size;
  for (size_t k = 0; k < points; ++k) shaded += world_terrain.shadows[k] > 20;
  EXPECT_GT(shaded, points / 100);
  EXPECT_GE(world_terrain.decals.count, 10);
  // Gates, laps, objects, flaggers, cameras.
  EXPECT_EQ(track.slots.count, 20);
  EXPECT_GE(track.checkpoint_count, 8);
  EXPECT_EQ(track.first_lap_timed, track.checkpoint_count);
  EXPECT_EQ(track.normal_lap_timed, track.checkpoint_count);
  EXPECT_GT(track.statues.count - track.first_file_statue, 20);
  EXPECT_GT(track.billboards.count - track.first_file_billboard, 100);
  EXPECT_EQ(track.start_flagger.billboard, 2000);
  EXPECT_EQ(track.lap_flagger.billboard, 2001);
  for (uint32_t id : track.start_flagger.textures) EXPECT_NE(id, 0u);
  for (uint32_t id : track.lap_flagger.textures) EXPECT_NE(id, 0u);
  EXPECT_GE(track.flaggers.count, 3);
  EXPECT_EQ(track.cameras.count, track.checkpoint_count);
  for (int32_t g = 0; g < track.checkpoint_count; ++g) EXPECT_NE(track.gate_camera[g], -1) << g;
  track_objects_free();
  terrain_free(&world_terrain);
}

TEST(RabbithillFurniture, ObjectsFollowTheCircuit) {
  use_generated_data();
  read_whole_track();
  track_layout layout = track_layout_rabbithill(world_terrain.field_size);
  auto nearest = [&](float x, float z) {
    const track_sample *best = &layout.samples[0];
    float d2 = 1e30f;
    for (const track_sample &s : layout.samples) {
      float e = (s.x - x) * (s.x - x) + (s.z - z) * (s.z - z);
      if (e < d2) {
        d2 = e;
        best = &s;
      }
    }
    return std::make_pair(best, std::sqrt(d2));
  };
  // Slots stand on the start straight, facing along it, with their gates in front.
  for (int32_t i = 0; i < track.slots.count; ++i) {
    auto [s, d] = nearest(track.slots.position[i][0], track.slots.position[i][2]);
    EXPECT_LT(d, s->half_width) << i;
    EXPECT_EQ(layout.pieces[s->piece].feature, FEATURE_START) << i;
    float a = track.slots.angle[i];
    EXPECT_GT(-sinf(a) * s->dx - cosf(a) * s->dz, 0.99f) << i;
    const track_statue &gate = item<track_statue>(track.statues, track.slots.gate_statue[i]);
    EXPECT_GT((gate.x - track.slots.position[i][0]) * s->dx + (gate.z - track.slots.position[i][2]) * s->dz, 2.9f);
    EXPECT_NE(gate.shape, nullptr);
  }
  // The timing gates lie on the circuit in riding order, all the way round,
  // each facing the way the riders pass it and wide enough for the track.
  float last = -1, covered = 0;
  for (int32_t k = 0; k < track.checkpoint_count; ++k) {
    const track_checkpoint &c = track.checkpoints[k];
    auto [s, d] = nearest(c.centre[0], c.centre[2]);
    EXPECT_LT(d, 2.0f) << k;
    EXPECT_GT(c.direction[0] * s->dx + c.direction[2] * s->dz, 0.95f) << k;
    EXPECT_GT(c.radius, s->half_width) << k;
    EXPECT_GT(s->distance, last) << k;
    if (last >= 0) {
      EXPECT_LT(s->distance - last, 320.0f) << k;
      covered += s->distance - last;
    }
    last = s->distance;
  }
  EXPECT_GT(covered, layout.length * 0.8f);
  // Statues stand off the riding line; every camera is near the circuit.
  for (int32_t i = track.first_file_statue; i < track.statues.count; ++i) {
    const track_statue &st = item<track_statue>(track.statues, i);
    auto [s, d] = nearest(st.x, st.z);
    EXPECT_GT(d, s->half_width + 2) << i;
  }
  for (int32_t i = 0; i < track.cameras.count; ++i) {
    const track_camera &cam = item<track_camera>(track.cameras, i);
    auto [s, d] = nearest(cam.position[0], cam.position[2]);
    EXPECT_GT(d, s->half_width) << i;
    EXPECT_LT(d, 100.0f) << i;
    EXPECT_GT(cam.position[1], terrain_height_at(&world_terrain, cam.position[0], cam.position[2]) + 5);
  }
  track_objects_free();
  terrain_free(&world_terrain);
}

TEST(RabbithillFurniture, WritersGiveTheFilesBack) {
  use_generated_data();
  read_whole_track();
  ASSERT_EQ(track_timing_gates_write(), 1);
  ASSERT_EQ(track_statues_write(), 1);
  ASSERT_EQ(track_billboards_write(), 1);
  ASSERT_EQ(terrain_surface_save_decals(&world_terrain, "@rabbithill"), 1);
  for (const char *name : {"timing_gates", "statues", "billboards", "decals"}) {
    std::string saved = kv_test_read_file(kv_test_home() + "/Kestrova/rabbithill/" + name);
    EXPECT_EQ(saved, generated(name)) << name;
  }
  track_objects_free();
  terrain_free(&world_terrain);
}
