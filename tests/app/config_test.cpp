// The settings file: the defaults byte for byte, every setting written and
// read back, clamps and refused numbers, bindings, the over-long line, the
// server history, and a write cut short keeping the previous file.
#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

#include <string>

#include "app/config.h"
#include "app/menu_lists.h"
#include "app/options.h"
#include "app/setup.h"
#include "app/startup.h"
#include "core/vfs.h"
#include "support/kv_test.h"

namespace {

std::string config_path() { return kv_test_home() + "/Kestrova/config"; }

void start() {
  vfs_startup("0000000000000000000000000000000000000000");
  config_reset();
  setup_reset();
}

// The defaults over this mode list.
const velk_display_mode fake_modes[] = {{1024, 768, 32}, {800, 600, 32}, {640, 480, 16}, {640, 480, 32}, {0, 0, 0}};

const char *const golden_defaults = R"golden(
xres=640
yres=480
draw_fps=0
draw_time=0
draw_ping=1
spy=0
track=rabbithill
record=No
skill=Novice
minutes=0.000000
laps=5.000000
slot00=Empty
slot01=Empty
slot02=Empty
slot03=Empty
slot04=Empty
slot05=Empty
slot06=Empty
slot07=Empty
slot08=Empty
slot09=Empty
slot10=Empty
slot11=Empty
slot12=Empty
slot13=Empty
slot14=Empty
slot15=Empty
slot16=Empty
slot17=Robot
slot18=Robot
slot19=Human
slot20=Robot
slot21=Robot
slot22=Robot
slot23=Empty
slot24=Empty
slot25=Empty
slot26=Empty
slot27=Empty
slot28=Empty
slot29=Empty
slot30=Empty
slot31=Empty
slot32=Empty
slot33=Empty
slot34=Empty
slot35=Empty
slot36=Empty
slot37=Empty
slot38=Empty
slot39=Empty
ghost_fade_distance=10.000000
time_trial_abort=Yes
bike=450sxf(2013)
name=Joe Motocross
number=999
rider_texture=default
head_texture=default
bike_texture=default
wheel_texture=default
stability=100.000000
leveling=20.000000
roll_damping=80.000000
roll_limit_angle=35.000000
roll_limit_factor=32.000000
steering_damping=45.000000
steering_strength=75.000000
max_steering_force=400.000000
direct_steering=0.000000
slow_damping_speed=40.000000
slow_damping_factor=2.000000
land_damping_falloff=0.250000
land_damping_factor=2.000000
full_lock_speed=10.000000
restricted_lock_speed=50.000000
restricted_lock=5.000000
arcade=Yes
front_brake=Antilock
rear_brake=Normal
stop_wheelies=No
auto_shift=Yes
auto_dab=Yes
auto_align=Yes
sticky_dab=No
reverse_steering=Yes
lean_indicator=Yes
auto_clutch_rpms=5000.000000
brake_torque=250.000000
rear_brake_torque=250.000000
max_dab_speed=20.000000
front_sprocket_adjustment=0.000000
rear_sprocket_adjustment=0.000000
fork_compression_adjustment=50.000000
fork_rebound_adjustment=50.000000
fork_spring_rate_adjustment=50.000000
fork_preload_adjustment=50.000000
fork_oil_level_adjustment=50.000000
shock_compression_adjustment=50.000000
shock_rebound_adjustment=50.000000
shock_spring_rate_adjustment=50.000000
shock_preload_adjustment=50.000000
rider_yspring=50.000000
rider_ydamping=50.000000
rider_zspring=50.000000
rider_zdamping=50.000000
rider_mass_distribution=0.330000
video_mode=Default Fullscreen
server_name=race.kestrova.net
server_name_hist00=
server_name_hist01=
server_name_hist02=
server_name_hist03=
server_name_hist04=
server_name_hist05=
server_name_hist06=
server_name_hist07=
server_name_hist08=
server_name_hist09=
server_name_hist10=
server_name_hist11=
server_name_hist12=
server_name_hist13=
server_name_hist14=
server_name_hist15=
ground_detail=70.000000
ground_texture_detail=9.000000
ground_texture_dim=64x64
ground_mipmaps=Yes
texture_compress=No
render_texture=Software
use_shader=Yes
roost_density=1000.000000
lens_flare=Yes
reflections=Yes
hide_rider=No
rigid_camera=No
model_detail=50.000000
model_texture_detail=9.000000
fov=110.000000
first_person_height=0.000000
first_person_angle=0.000000
third_person_height=5.000000
third_person_distance=10.000000
volume=10.000000
playback_mode=Playback Only
billboard_optimize_lookahead=8
message_lines=5
sim_threads=0
throttle_key=(k)x
front_brake_key=(k)c
rear_brake_key=(k)v
left_key=(k)left
right_key=(k)right
clutch_key=(k)z
upshift_key=(k)up
downshift_key=(k)down
dab_key=(k)right ctrl
back_up_key=(k)b
lean_forward_key=(k)n
lean_backward_key=(k)m
pause_key=(k)pause
step_key=(k).
rewind_key=(k)\
skip_key=(k)/
prev_key=(k)[
next_key=(k)]
console_key=(k)t
screenshot_key=(k)s
)golden";

TEST(Config, DefaultsAreWrittenByteForByte) {
  start();
  menu_build_video_modes_from(fake_modes, &config.video_mode.options, &config.video_mode_size);
  config_write();
  EXPECT_EQ(kv_test_read_file(config_path()), std::string(golden_defaults + 1));
  EXPECT_FALSE(kv_test_file_exists(config_path() + ".tmp"));
}

TEST(Config, AbsentOrEmptyFileKeepsEveryDefault) {
  start();
  const std::string defaults = config_text_build();
  config_read();  // no file at all
  EXPECT_EQ(config_text_build(), defaults);
  ASSERT_TRUE(kv_test_write_file(config_path(), ""));
  config_read();
  EXPECT_EQ(config_text_build(), defaults);
}

TEST(Config, VideoModesKeepTheFirstEntrysDepthAndGuardAnEmptyList) {
  std::vector<const char *> options;
  std::vector<std::pair<int32_t, int32_t>> sizes;
  menu_build_video_modes_from(fake_modes, &options, &sizes);
  ASSERT_EQ(options.size(), 5u);
  EXPECT_STREQ(options[0], "Default Fullscreen");
  EXPECT_STREQ(options[1], "Windowed");
  EXPECT_STREQ(options[2], "1024x768");
  EXPECT_STREQ(options[3], "800x600");
  EXPECT_STREQ(options[4], "640x480");
  EXPECT_EQ(sizes, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {0, 0}, {1024, 768}, {800, 600}, {640, 480}}));
  const velk_display_mode empty[] = {{0, 0, 0}};
  for (const velk_display_mode *list : {empty, static_cast<const velk_display_mode *>(nullptr)}) {
    menu_build_video_modes_from(list, &options, &sizes);
    EXPECT_EQ(options.size(), 2u);
    EXPECT_EQ(sizes.size(), 2u);
  }
}

// Every setting away from its default: written, reset, read back, the same.
TEST(Config, WritingAndReadingBackReproducesEverySetting) {
  start();
  menu_build_video_modes_from(fake_modes, &config.video_mode.options, &config.video_mode_size);
  config.xres = 1024;
  config.yres = 768;
  config.draw_fps = config.draw_time = 1;
  config.draw_ping = 0;
  config.spy = 1;
  config.track_selected = "sandpit";
  config.record.index = 1;
  config.skill.index = 2;
  config.minutes.value = 12;
  config.laps.value = 3;
  for (int k = 0; k < CONFIG_GATE_SLOTS; k++) config.slots[k].index = (k * 3) % 5;
  config.ghost_fade_distance.value = 22;
  config.time_trial_abort.index = 0;
  config.video_mode.index = 3;
  config.server_name.text = "example.org";
  for (int k = 0; k < CONFIG_SERVER_HISTORY; k++) config.server_history[k] = "host" + std::to_string(k);
  config.server_history[5] = std::string(127, 'h');
  config_graphics_preset(1);
  config.ground_texture_dim.index = 5;
  config.texture_compress.index = 2;
  config.render_texture.index = 3;
  config.hide_rider.index = config.rigid_camera.index = 1;
  config.fov.value = 75;
  config.first_person_height.value = 0.40625;
  config.first_person_angle.value = 12;
  config.third_person_height.value = 7;
  config.third_person_distance.value = 15;
  config.volume.value = 3;
  config.playback_mode.index = 1;
  config.billboard_optimize_lookahead = 3;
  config.message_lines = 9;
  config_parse_binding(&config.bindings[0], "(0.1,0.9)joystick 0 axis 2");
  config_parse_binding(&config.bindings[3], "(k)a");
  setup.bike.index = 30;
  setup.name.text = "Rider Two";
  setup.number.text = "42";
  setup.stability.value = 40;
  setup_apply_stability(40);
  setup.restricted_lock.value = 12.125;
  setup.stop_wheelies.index = 2;
  setup.front_sprocket_adjustment.value = -2;
  setup.rider_mass_distribution.value = 0.45;
  setup.fork_oil_level_adjustment.value = 17;
  const std::string written = config_text_build();
  config_write();

  config_reset();
  setup_reset();
  menu_build_video_modes_from(fake_modes, &config.video_mode.options, &config.video_mode_size);
  ASSERT_NE(config_text_build(), written);
  config_read();
  config.track_selected = config.track;  // the game selects the listed track read
  EXPECT_EQ(config_text_build(), written);
  EXPECT_EQ(config.server_history[5].size(), 127u);
  EXPECT_STREQ(config.bindings[0].axis_name, "joystick 0 axis 2");
  EXPECT_FLOAT_EQ(config.bindings[0].axis_min, 0.1f);
}

struct number_case {
  const char *line;
  const config_number *record;
  double expected;
};

TEST(Config, NumbersAreClampedAndBadOnesRefused) {
  start();
  const number_case cases[] = {
      {"laps=75", &config.laps, 50},
      {"fov=5", &config.fov, 10},
      {"minutes=soon", &config.minutes, 0},
      {"minutes=nan", &config.minutes, 0},
      {"fov=inf", &config.fov, 10},  // the earlier line's value stays
      {"volume=-infinity", &config.volume, 10},
      {"first_person_height=0.5", &config.first_person_height, 0.5},
      {"roost_density=2000", &config.roost_density, 1000},
      {"max_dab_speed=NAN", &setup.max_dab_speed, 20},
      {"brake_torque=-5", &setup.brake_torque, 0},
  };
  std::string file;
  for (const number_case &c : cases) file += std::string(c.line) + "\n";
  ASSERT_TRUE(kv_test_write_file(config_path(), file));
  config_read();
  for (const number_case &c : cases) EXPECT_DOUBLE_EQ(c.record->value, c.expected) << c.line;
}

TEST(Config, IntegersChoicesAndLineEnds) {
  start();
  ASSERT_TRUE(kv_test_write_file(config_path(),
                                 "xres=800\r\nyres=wide\nskill=Expert\r\nrecord=Maybe\nslot39=Robot\nslot40=Human\n"
                                 "no equals sign\nunknown=1\nground_texture_distance=5\nmessage_lines=7"));
  config_read();
  EXPECT_EQ(config.xres, 800);
  EXPECT_EQ(config.yres, 480);
  EXPECT_STREQ(config_values_choice_text(config.skill), "Expert");
  EXPECT_STREQ(config_values_choice_text(config.record), "No");
  EXPECT_STREQ(config_values_choice_text(config.slots[39]), "Robot");
  EXPECT_EQ(config.message_lines, 7);
}

// The simulation's thread count from the file: read as written (a word
// leaves the default), written back, and held to what the command line takes
// before the command line gets its say.
TEST(Config, SimThreadsKeyIsReadWrittenAndHeld) {
  const struct {
    const char *line;
    int32_t stored, start;
  } cases[] = {{"sim_threads=3", 3, 3},   {"sim_threads=8", 8, 8},   {"sim_threads=64", 64, 8},
               {"sim_threads=0", 0, 0},   {"sim_threads=-2", -2, 0}, {"sim_threads=many", 0, 0}};
  for (const auto &c : cases) {
    start();
    ASSERT_TRUE(kv_test_write_file(config_path(), std::string(c.line) + "\n"));
    config_read();
    EXPECT_EQ(config.sim_threads, c.stored) << c.line;
    EXPECT_EQ(startup_sim_threads_from_config(config.sim_threads), c.start) << c.line;
    EXPECT_NE(config_text_build().find("\nsim_threads=" + std::to_string(c.stored) + "\n"), std::string::npos)
        << c.line;
  }
  // The command line starts from the file's value and wins over it.
  app_options o;
  o.sim_threads = startup_sim_threads_from_config(3);
  char a0[] = "kestrova", a1[] = "--sim-threads", a2[] = "2";
  char *argv[] = {a0, a1, a2, nullptr};
  std::string error, notices;
  ASSERT_EQ(options_parse(3, argv, &o, &error, &notices), OPTIONS_RUN) << error;
  EXPECT_EQ(o.sim_threads, 2);
  app_options kept;
  kept.sim_threads = startup_sim_threads_from_config(3);
  char *none[] = {a0, nullptr};
  ASSERT_EQ(options_parse(1, none, &kept, &error, &notices), OPTIONS_RUN) << error;
  EXPECT_EQ(kept.sim_threads, 3);
}

TEST(Config, TheLaterOfRenderTextureAndUseFboWins) {
  start();
  ASSERT_TRUE(kv_test_write_file(config_path(), "render_texture=Shaders/Copy\nuse_fbo=No\n"));
  config_read();
  EXPECT_STREQ(config_values_choice_text(config.render_texture), "Hardware/Copy");
  ASSERT_TRUE(kv_test_write_file(config_path(), "use_fbo=Yes\nrender_texture=Shaders/Copy\n"));
  config_read();
  EXPECT_STREQ(config_values_choice_text(config.render_texture), "Shaders/Copy");
  ASSERT_TRUE(kv_test_write_file(config_path(), "use_fbo=Yes\n"));
  config_read();
  EXPECT_STREQ(config_values_choice_text(config.render_texture), "Hardware/Direct");
  EXPECT_EQ(config_text_build().find("use_fbo"), std::string::npos);
}

struct binding_case {
  const char *text;
  const char *key_name;   // null: none
  const char *axis_name;  // null: none
  float axis_min, axis_max;
};

TEST(Config, BindingValues) {
  const binding_case cases[] = {
      {"(0.1,0.9)joystick 0 axis 1", nullptr, "joystick 0 axis 1", 0.1f, 0.9f},
      {"  (-1,1)wheel", nullptr, "wheel", -1.0f, 1.0f},
      {"(k)x", "x", nullptr, 0.0f, 1.0f},
      {"x", "x", nullptr, 0.0f, 1.0f},
      {"(k)", "", nullptr, 0.0f, 1.0f},
      {"right ctrl", "right ctrl", nullptr, 0.0f, 1.0f},
      {"(0.5)axis", "(0.5)axis", nullptr, 0.0f, 1.0f},  // one number: no axis form
      {"(nan,1)axis", "(nan,1)axis", nullptr, 0.0f, 1.0f},
  };
  for (const binding_case &c : cases) {
    control_binding b{};
    EXPECT_EQ(config_parse_binding(&b, c.text), 1);
    if (c.key_name) {
      ASSERT_NE(b.key_name, nullptr) << c.text;
      EXPECT_STREQ(b.key_name, c.key_name) << c.text;
    } else {
      EXPECT_EQ(b.key_name, nullptr) << c.text;
    }
    if (c.axis_name) {
      ASSERT_NE(b.axis_name, nullptr) << c.text;
      EXPECT_STREQ(b.axis_name, c.axis_name) << c.text;
    } else {
      EXPECT_EQ(b.axis_name, nullptr) << c.text;
    }
    EXPECT_FLOAT_EQ(b.axis_min, c.axis_min) << c.text;
    EXPECT_FLOAT_EQ(b.axis_max, c.axis_max) << c.text;
  }
}

TEST(Config, AClearedBindingIsNotWrittenSoItsDefaultReturns) {
  start();
  config.bindings[1] = {nullptr, 0, nullptr, nullptr, 0.0f, 1.0f};
  EXPECT_EQ(config_text_build().find("front_brake_key="), std::string::npos);
  config_write();
  config_reset();
  config_read();
  EXPECT_STREQ(config.bindings[1].key_name, "c");
}

TEST(Config, ServerHistoryTakesWholeServerNamesAndDropsLongerOnes) {
  start();
  const std::string name127(127, 'a'), name128(128, 'b');
  ASSERT_TRUE(kv_test_write_file(config_path(), "server_name_hist00=" + name127 + "\nserver_name_hist01=" + name128 +
                                                    "\nserver_name_hist16=x\nserver_name=" + name128 + "\n"));
  config_read();
  EXPECT_EQ(config.server_history[0], name127);
  EXPECT_EQ(config.server_history[1], "");
  EXPECT_EQ(config.server_name.text, name128.substr(0, 127));
}

TEST(Config, TheRestOfAnOverlongLineIsNotReadAsALine) {
  start();
  // 1023 characters fit the line; what follows them would read as xres=999.
  std::string line = "server_name=" + std::string(1023 - 12, 'n') + "xres=999";
  ASSERT_TRUE(kv_test_write_file(config_path(), line + "\nyres=600\n"));
  config_read();
  EXPECT_EQ(config.xres, 640);
  EXPECT_EQ(config.yres, 600);
  EXPECT_EQ(config.server_name.text, std::string(127, 'n'));
}

TEST(Config, AWriteCutShortKeepsThePreviousSettings) {
  start();
  config.xres = 800;
  config_write();
  const std::string previous = kv_test_read_file(config_path());
  // A crash mid-write leaves a partial temporary file: the settings read are
  // the previous whole ones, and the next write replaces both.
  ASSERT_TRUE(kv_test_write_file(config_path() + ".tmp", "xres=12"));
  config_reset();
  config_read();
  EXPECT_EQ(config.xres, 800);
  config.xres = 1280;
  config_write();
  EXPECT_NE(kv_test_read_file(config_path()).find("xres=1280\n"), std::string::npos);
  EXPECT_FALSE(kv_test_file_exists(config_path() + ".tmp"));
  // A write that cannot be made leaves the file as it was.
  const std::string before = kv_test_read_file(config_path());
  ASSERT_EQ(mkdir((config_path() + ".tmp").c_str(), 0755), 0);
  config.xres = 320;
  config_write();
  EXPECT_EQ(kv_test_read_file(config_path()), before);
}

TEST(Config, GraphicsPresetColumns) {
  start();
  config_graphics_preset(3);
  EXPECT_DOUBLE_EQ(config.ground_detail.value, 90);
  EXPECT_STREQ(config_values_choice_text(config.ground_texture_dim), "256x256");
  EXPECT_STREQ(config_values_choice_text(config.render_texture), "Shaders/Direct");
  EXPECT_DOUBLE_EQ(config.model_detail.value, 75);
  config_graphics_preset(1);
  EXPECT_DOUBLE_EQ(config.roost_density.value, 0);
  EXPECT_STREQ(config_values_choice_text(config.texture_compress), "Yes");
  EXPECT_STREQ(config_values_choice_text(config.use_shader), "No");
  EXPECT_STREQ(config_values_choice_text(config.lens_flare), "No");
  EXPECT_DOUBLE_EQ(config.model_texture_detail.value, 7);
}

}  // namespace
