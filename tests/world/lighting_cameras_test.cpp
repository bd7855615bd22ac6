// The "lighting" and "cameras" files: defaults, clamps, normalisation, the
// flare element limit, fog, camera fields of view and the gate-to-camera map.
#include <gtest/gtest.h>

#include <cmath>

#include "track_fixture.h"
#include "world/world_services.h"

using namespace track_fixture;

// Writes short "lighting" and "cameras" files, runs the track readers on them and compares the
// shared global track with the expected values. Fog is seen through a replaced callback and
// messages through a mark in the log. Because track outlives a test, each test runs the setup
// before its first read; a few then read twice on purpose, to show what a second read resets and
// what it keeps.
static float fog_seen[5];
static int fog_calls;

// Runs the fixture's setup first and then puts its own fog callback in place. Only the call
// counter is cleared, so fog_seen holds the values of an earlier test until fog is applied again;
// check fog_calls before trusting it.
static void setup_lighting() {
  setup();
  fog_calls = 0;
  world_services.fog_apply = [](const float colour[4], float density) {
    for (int k = 0; k < 4; ++k) fog_seen[k] = colour[k];
    fog_seen[4] = density;
    ++fog_calls;
  };
}

static void read_lighting(const std::string &text) {
  write_data_file("lighting", text);
  track_lighting_read(path("lighting").c_str());
}

// An absent file differs from an empty one. Here the sun vector keeps its raw x of 1 and no sky
// texture is loaded, while the empty text in SunNormalisationTable gives a vector scaled to length
// 1.
TEST(TrackLighting, NoFileKeepsDefaultsWithoutSkyOrFog) {
  setup_lighting();
  track_lighting_read(path("absent").c_str());
  const track_lighting &l = track.lighting;
  EXPECT_FLOAT_EQ(l.near_plane, 0.25f);
  EXPECT_FLOAT_EQ(l.far_plane, 5000);
  EXPECT_FLOAT_EQ(l.sun_vector[0], 1);  // not normalised
  EXPECT_FLOAT_EQ(l.ambient[1], 0.5f);
  EXPECT_FLOAT_EQ(l.global_ambient[2], 0.2f);
  EXPECT_EQ(l.dynamic_lighting, 0);
  EXPECT_EQ(track.sky_textures[TRACK_SKY_N], 0u);
  EXPECT_EQ(fog_calls, 0);
}

// The near plane is held between 1/1024 and 0.875, and the far plane between the near plane and
// 1048576. In the third row far 0.5 lies below near 0.875 and is raised to it. A value that is not
// a number leaves the default.
TEST(TrackLighting, PlaneClampTable) {
  struct {
    const char *text;
    float near_plane, far_plane;
  } cases[] = {
      {"near_plane 0\n", 0.0009765625f, 5000},
      {"near_plane 2\n", 0.875f, 5000},
      {"near_plane 0.875\nfar_plane 0.5\n", 0.875f, 0.875f},
      {"far_plane 2000000\n", 0.25f, 1048576},
      {"near_plane 0.5\nfar_plane 100\n", 0.5f, 100},
      {"near_plane x\n", 0.25f, 5000},
  };
  for (auto &c : cases) {
    setup_lighting();
    read_lighting(c.text);
    EXPECT_FLOAT_EQ(track.lighting.near_plane, c.near_plane) << c.text;
    EXPECT_FLOAT_EQ(track.lighting.far_plane, c.far_plane) << c.text;
  }
}

// The vector [ 3 0 4 ] has length 5, so it becomes 0.6, 0, 0.8. A zero vector has no direction, so
// the default takes its place with a warning. Two numbers are too few: the default is used whole,
// not mixed with the 1 and 2, and nothing is reported.
TEST(TrackLighting, SunNormalisationTable) {
  const float third = 1 / sqrtf(3);
  struct {
    const char *text;
    float x, y, z;
    bool warns;
  } cases[] = {
      {"sun_vector [ 0 2 0 ]\n", 0, 1, 0, false},
      {"sun_vector [ 3 0 4 ]\n", 0.6f, 0, 0.8f, false},
      {"", third, third, third, false},
      {"sun_vector [ 0 0 0 ]\n", third, third, third, true},
      {"sun_vector [ 1 2 ]\n", third, third, third, false},
  };
  for (auto &c : cases) {
    setup_lighting();
    // Marked after the setup, so that only messages from this row's read count.
    message_mark mark;
    read_lighting(c.text);
    const float *s = track.lighting.sun_vector;
    EXPECT_FLOAT_EQ(s[0], c.x) << c.text;
    EXPECT_FLOAT_EQ(s[1], c.y) << c.text;
    EXPECT_FLOAT_EQ(s[2], c.z) << c.text;
    EXPECT_EQ(!mark.since().empty(), c.warns) << c.text;
  }
}

// The value is stored as 0 or 1: -1 becomes 0 and 3 becomes 1.
TEST(TrackLighting, DynamicLightingTable) {
  struct {
    const char *text;
    int on;
  } cases[] = {{"dynamic_lighting 0\n", 0}, {"dynamic_lighting -1\n", 0}, {"dynamic_lighting 3\n", 1},
               {"dynamic_lighting 1\n", 1}, {"dynamic_lighting x\n", 0}};
  for (auto &c : cases) {
    setup_lighting();
    read_lighting(c.text);
    EXPECT_EQ(track.lighting.dynamic_lighting, c.on) << c.text;
  }
}

TEST(TrackLighting, ColoursSkyAndFog) {
  setup_lighting();
  read_lighting(
      "sun_color [ 1 0.5 0.25 ]\n"
      "\tambient [ 0.25 0.25 0.5 ]\n"
      "global_ambient [ 0.125 0.125 0.125 ]\n"
      "\n"
      "sky_n @mysky-n.png\n"
      "sky_u   @mysky-u.png\n"
      "sky_env @env.png\n"
      "fog [ 0.5 0.75 1 ] 0.002\n");
  const track_lighting &l = track.lighting;
  EXPECT_FLOAT_EQ(l.sun_colour[1], 0.5f);
  EXPECT_FLOAT_EQ(l.ambient[2], 0.5f);
  EXPECT_FLOAT_EQ(l.global_ambient[0], 0.125f);
  EXPECT_EQ(texture_of(track.sky_textures[TRACK_SKY_N]), "@mysky-n.png");
  EXPECT_EQ(texture_of(track.sky_textures[TRACK_SKY_U]), "@mysky-u.png");
  // The text names no east texture, so the default is loaded. sky_env sets the separate
  // environment texture and leaves this face alone.
  EXPECT_EQ(texture_of(track.sky_textures[TRACK_SKY_E]), "@sky-e.ppm");
  EXPECT_EQ(texture_of(track.sky_environment), "@env.png");
  ASSERT_EQ(fog_calls, 1);
  EXPECT_FLOAT_EQ(fog_seen[1], 0.75f);
  // The file gives three colour numbers; the fourth component reaches the callback as 1.
  EXPECT_FLOAT_EQ(fog_seen[3], 1);
  EXPECT_FLOAT_EQ(fog_seen[4], 0.002f);
  // Fog needs all four numbers; the density resets on the next read, the colour stays.
  read_lighting("fog [ 0 0 0 ]\n");
  EXPECT_FLOAT_EQ(fog_seen[1], 0.75f);
  // The callback must have run again for this to hold, since fog_seen[4] would otherwise still be
  // 0.002.
  EXPECT_FLOAT_EQ(fog_seen[4], 0);
}

// A refused name does not drop the entry around it. The sky falls back to its default textures,
// and the flare element still counts but has texture 0.
TEST(TrackLighting, UnsafeTextureNamesLoadNothing) {
  setup_lighting();
  message_mark mark;
  read_lighting(
      "sky_n ../../outside.png\n"
      "sky_env /etc/passwd\n"
      "flare_element [ 0 0 ] [ 1 1 1 ] 2 @../f.png\n"
      "flare_point [ 1 2 3 ]\n");
  EXPECT_TRUE(mark.saw("not a safe file name"));
  for (const auto &name : texture_ids()) {
    EXPECT_EQ(name.first.find(".."), std::string::npos) << name.first;
    EXPECT_NE(name.first, "/etc/passwd");
  }
  EXPECT_EQ(texture_of(track.sky_textures[TRACK_SKY_N]), "@sky-n.ppm");  // the default instead
  EXPECT_EQ(texture_of(track.sky_environment), "@sky-env.ppm");
  ASSERT_EQ(track.flares.count, 1);
  EXPECT_EQ(item<track_flare>(track.flares, 0).element_count, 1);
  EXPECT_EQ(item<track_flare>(track.flares, 0).element_textures[0], 0u);
}

// Elements gather until a flare_point or flare_vector line turns them into a flare, and then a new
// group begins. Nine elements come before the point but a flare holds eight, so f8.png is lost.
// The last element has no flare line after it and belongs to no flare.
TEST(TrackLighting, FlaresTable) {
  setup_lighting();
  std::string text;
  for (int i = 0; i < 9; ++i)
    text += "flare_element [ " + std::to_string(i) + " 0.5 ] [ 1 0.5 0.25 ] 2 f" + std::to_string(i) + ".png\n";
  text += "flare_point [ 100 50 25 ]\n";
  text += "flare_element [ 1 1 ] [ 1 1 1 ]\n";  // too few fields: ignored
  text += "flare_element [ 3 3 ] [ 0 1 0 ] 4 v.png\n";
  text += "flare_vector [ 0 1 ]\n";              // appended with what read
  text += "flare_element [ 5 5 ] [ 1 1 1 ] 1 dropped.png\n";
  read_lighting(text);
  ASSERT_EQ(track.flares.count, 2);
  const track_flare &point = item<track_flare>(track.flares, 0);
  EXPECT_EQ(point.kind, TRACK_FLARE_POINT);
  EXPECT_EQ(point.element_count, 8);
  EXPECT_FLOAT_EQ(point.element_values[7][0], 7);
  EXPECT_EQ(texture_of(point.element_textures[7]), "f7.png");
  EXPECT_FLOAT_EQ(point.element_sizes[0], 2);
  EXPECT_FLOAT_EQ(point.vector[2], 25);
  const track_flare &vector = item<track_flare>(track.flares, 1);
  EXPECT_EQ(vector.kind, TRACK_FLARE_VECTOR);
  EXPECT_EQ(vector.element_count, 1);
  EXPECT_FLOAT_EQ(vector.element_colours[0][1], 1);
  // Slot 1 is past element_count, so this shows that unused slots hold defaults and nothing left
  // from the first flare.
  EXPECT_FLOAT_EQ(vector.element_colours[1][1], 1);  // default colour
  EXPECT_FLOAT_EQ(vector.element_sizes[1], 1);       // default size
  EXPECT_FLOAT_EQ(vector.vector[1], 1);
  EXPECT_FLOAT_EQ(vector.vector[2], 0);
  // The list starts empty at every read.
  read_lighting("");
  EXPECT_EQ(track.flares.count, 0);
}

// An unknown keyword, a "#" line or a keyword without its argument ends the
// reading there; what came before stays and the clamps still apply.
TEST(TrackLighting, UnknownLineEndsTheReading) {
  // A null message means that the read must report nothing, as with the blank and indented lines
  // of the last row. In the third row the keyword is quoted with its line end, because no argument
  // follows it.
  struct {
    const char *text;
    float near_plane, far_plane;
    const char *message;
  } cases[] = {
      {"# a comment\nnear_plane 0.5\n", 0.25f, 5000, "Error reading lighting: Unknown identifier '#'\n"},
      {"near_plane 0.5\nbrightness 3\nfar_plane 300\n", 0.5f, 5000,
       "Error reading lighting: Unknown identifier 'brightness'\n"},
      {"near_plane 2\ndynamic_lighting\nfar_plane 300\n", 0.875f, 5000,
       "Error reading lighting: Unknown identifier 'dynamic_lighting\n'\n"},
      {"near_plane 0.5\n\n  far_plane 300\n", 0.5f, 300, nullptr},
  };
  for (auto &c : cases) {
    setup_lighting();
    message_mark mark;
    read_lighting(c.text);
    EXPECT_FLOAT_EQ(track.lighting.near_plane, c.near_plane) << c.text;
    EXPECT_FLOAT_EQ(track.lighting.far_plane, c.far_plane) << c.text;
    auto messages = mark.since();
    // Must be an ASSERT, as messages[0] is read below and would not exist in an empty list.
    ASSERT_EQ(messages.size(), c.message ? 1u : 0u) << c.text;
    if (c.message) {
      EXPECT_EQ(messages[0], c.message);
    }
  }
}

// The fov, autofovsize and gate lines apply to the addcamera line that follows them, and then fall
// back to 90, 0 and no gates. Signs are dropped, so -60 reads as 60. "gateway" does not count as
// "gate", and an addcamera with two numbers adds nothing.
TEST(TrackCameras, FileTable) {
  setup();
  write_data_file("cameras",
                  "fov -60\n"
                  "autofovsize -12.5\n"
                  "gate 3 7 300 4\n"
                  "addcamera 8 5 4\n"
                  "  gate 4\n"
                  "gateway 9\n"
                  "addcamera 16 2 0\n"
                  "addcamera 1 2\n"
                  "something else\n");
  track_cameras_read(path("cameras").c_str());
  ASSERT_EQ(track.cameras.count, 2);
  const track_camera &first = item<track_camera>(track.cameras, 0);
  EXPECT_FLOAT_EQ(first.fov, 60);
  EXPECT_FLOAT_EQ(first.auto_fov_size, 12.5f);
  // The second number of addcamera is a height above the ground, not an absolute one. The
  // fixture's ground at x = 8 is 8 / 8 + 1 = 2, so the camera stands at 7.
  EXPECT_FLOAT_EQ(first.position[1], 8 / 8.0f + 1 + 5);
  const track_camera &second = item<track_camera>(track.cameras, 1);
  EXPECT_FLOAT_EQ(second.fov, 90);
  EXPECT_FLOAT_EQ(second.auto_fov_size, 0);
  EXPECT_FLOAT_EQ(second.position[1], 16 / 8.0f + 1 + 2);
  EXPECT_EQ(track.gate_camera[3], 0);
  EXPECT_EQ(track.gate_camera[7], 0);
  EXPECT_EQ(track.gate_camera[4], 1);  // the list ended at 300; the later line maps it
  EXPECT_EQ(track.gate_camera[9], -1);
  EXPECT_EQ(track.gate_camera[0], -1);

  // A later read without a file: no cameras and no mapping.
  track_cameras_read(path("absent").c_str());
  EXPECT_EQ(track.cameras.count, 0);
  EXPECT_EQ(track.gate_camera[3], -1);
}

TEST(TrackCameras, DamagedFileWarnsAndKeepsWhatRead) {
  setup();
  // An out-of-range number skips its camera with the warning; a value that
  // does not read leaves the default; the file cut off inside the last
  // camera's line adds nothing; an overlong gate number ends the gate list.
  write_data_file("cameras",
                  "fov nan\n"
                  "addcamera 8 5 4\n"
                  "gate 2 99999999999999999999 3\n"
                  "addcamera 1e40 5 4\n"
                  "fov 45\n"
                  "addcamera 16 2 0\n"
                  "fov 30\n"
                  "addcamera 16 2");
  message_mark mark;
  track_cameras_read(path("cameras").c_str());
  ASSERT_EQ(track.cameras.count, 2);
  EXPECT_FLOAT_EQ(item<track_camera>(track.cameras, 0).fov, 90);
  EXPECT_FLOAT_EQ(item<track_camera>(track.cameras, 1).fov, 45);
  // Gate 2 was listed before the camera that is skipped. The gate stays pending and goes to the
  // next camera added, which has index 1.
  EXPECT_EQ(track.gate_camera[2], 1);
  EXPECT_EQ(track.gate_camera[3], -1);
  const auto messages = mark.since();
  // Only the 1e40 camera is reported. The nan, the overlong gate number and the cut-off last line
  // pass without a message.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Warning: cameras: entry with a number out of range skipped");
}
