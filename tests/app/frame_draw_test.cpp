// The frame drawer on the default track in a real window: each view mode's
// frame checked by its pixels (sky above, ground below, the bike in the
// middle of the chase camera), the chase camera's weights, and a local rider
// ridden round the first turn through the whole input path: a virtual
// joystick axis on the steering, synthetic key events on throttle and
// brake, and Tab cycling the views on the way.
// KV_LONG_TEST: a minute of riding takes a while in the sanitizer build.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "app/config.h"
#include "app/controls.h"
#include "app/frame_draw.h"
#include "app/main_loop.h"
#include "app/options.h"
#include "app/setup.h"
#include "app/virtual_stick.h"
#include "platform/velk_input.h"
#include "platform/velk_window.h"
#include "race/race_net.h"
#include "render/rabbithill_gl_fixture.h"
#include "render/render_bike.h"
#include "render/render_install.h"
#include "render/scene.h"
#include "render/screen.h"
#include "render/track_camera.h"
#include "render/view.h"
#include "sim/rider.h"

using namespace rabbithill_fixture;

namespace {

constexpr int32_t W = 320, H = 240;

struct pixel {
  int r, g, b;
};

// The fixture opens its window with velk_gl_window_open, so these tests
// take their turn at the display.
class FrameDraw : public rabbithill_gl_fixture::RabbithillWindow {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(stick.open());
    ASSERT_NO_FATAL_FAILURE(open_race_window(W, H, 0, 16));
    config_reset();
    setup_reset();  // Reversed Steering "Yes"
    options.hidden_hud = 1;  // the 3D view alone is checked here
    main_loop.options = &options;
    main_loop.window = window;
    main_loop.menu_screen = -1;
    main_loop.view_mode = VIEW_RIDER;
  }
  void TearDown() override {
    controls_unbind();
    close_race_window();
    stick.close();
  }
  // Draws the current view mode and reads the frame back (bottom row first).
  std::vector<uint8_t> draw() {
    std::vector<uint8_t> rgb((size_t)W * H * 3);
    velk_frame *f = velk_frame_begin(window);
    EXPECT_NE(f, nullptr);
    if (!f) return rgb;
    frame_draw_settle_view();
    frame_draw_view(W, H);
    screen_read_rgb(W, H, rgb.data());
    velk_frame_end(window);
    return rgb;
  }
  // The mean colour of a box (x, y from the window's top-left).
  static pixel mean(const std::vector<uint8_t> &rgb, int x0, int y0, int w, int h) {
    long r = 0, g = 0, b = 0;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) {
        const uint8_t *p = &rgb[((size_t)(H - 1 - y) * W + x) * 3];
        r += p[0];
        g += p[1];
        b += p[2];
      }
    const long n = (long)w * h;
    return {(int)(r / n), (int)(g / n), (int)(b / n)};
  }
  static bool sky_like(pixel p) { return p.b > p.r + 40 && p.b > 150; }
  // One step of the shell: the step's events, the channels, the controls, the race.
  void step() {
    // What the frame before the steps settles.
    const int32_t v = race_state.watched_slot;
    main_loop.view_was_local_human = v >= 0 && v < RACE_SLOTS && race_slots[v] && race_slot_kind[v] == RACE_KIND_LOCAL;
    uint32_t code;
    int32_t pressed;
    while (velk_event_next(window, &code, &pressed)) controls_event(code, pressed);
    controls_step_input();
    if (main_loop.menu_screen < 0 && main_loop.view_mode != VIEW_TITLE) controls_apply((float)SIM_DT);
    race_tick();
  }
  uint32_t key(const char *name) {
    uint32_t code = 0;
    EXPECT_EQ(velk_key_code(window, &code, name), 1) << name;
    return code;
  }
  app_options options;
  virtual_stick stick;
};

TEST_F(FrameDraw, EachViewHasSkyAboveGroundBelowAndTheChaseCameraTheBikeInTheMiddle) {
  race_reset(nullptr, 0, 0, 0, 1000, 0);  // a time trial: the local rider in slot 0
  ASSERT_NE(race_slots[0], nullptr);
  ASSERT_EQ(race_state.watched_slot, 0);
  controls_bind(window);
  for (int i = 0; i < 64; ++i) step();
  for (int32_t mode : {VIEW_RIDER, VIEW_CHASE, VIEW_SPECTATOR}) {
    main_loop.view_mode = mode;
    // The local rider is never shown from the spectator cameras: that view
    // is drawn while a robot is watched.
    if (mode == VIEW_SPECTATOR) {
      race_slot_kind[0] = RACE_KIND_ROBOT;
      // The free camera (it starts at the origin, under the ground) 10 ft
      // over the rider, looking a little down.
      const dReal *p = dBodyGetPosition(race_slots[0]->bodies[body_frame]);
      for (int k = 0; k < 3; ++k) free_camera.position[k] = (float)p[k];
      free_camera.position[1] += 10.0f;
      free_camera.pitch = -0.3f;
    }
    const std::vector<uint8_t> rgb = draw();
    race_slot_kind[0] = RACE_KIND_LOCAL;
    EXPECT_EQ(main_loop.view_mode, mode);
    const pixel top = mean(rgb, W / 2 - 20, 4, 40, 10), bottom = mean(rgb, W / 2 - 20, H - 14, 40, 10);
    EXPECT_TRUE(sky_like(top)) << "mode " << mode << ": " << top.r << " " << top.g << " " << top.b;
    EXPECT_FALSE(sky_like(bottom)) << "mode " << mode << ": " << bottom.r << " " << bottom.g << " " << bottom.b;
  }
  // The chase camera looks at the bike: without it the middle of the frame
  // changes, its edges do not.
  main_loop.view_mode = VIEW_CHASE;
  const std::vector<uint8_t> with = draw();
  ASSERT_NE(race_slots[0]->frame_model, nullptr) << "no bike models in the data";
  rider *r = race_slots[0];
  race_slots[0] = nullptr;
  std::vector<uint8_t> without((size_t)W * H * 3);
  velk_frame *f = velk_frame_begin(window);
  ASSERT_NE(f, nullptr);
  float position[3], rotation[9];
  for (int k = 0; k < 3; ++k) position[k] = render_viewer.position[k];
  for (int k = 0; k < 9; ++k) rotation[k] = render_viewer.rotation[k];
  render_scene(position, rotation, (float)config.fov.value, -1);
  screen_read_rgb(W, H, without.data());
  velk_frame_end(window);
  race_slots[0] = r;
  const pixel a = mean(with, W / 2 - 8, H / 2 - 8, 16, 16), b = mean(without, W / 2 - 8, H / 2 - 8, 16, 16);
  EXPECT_GT(std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b), 30);
  const pixel ea = mean(with, 0, 0, 16, 16), eb = mean(without, 0, 0, 16, 16);
  EXPECT_EQ(ea.r, eb.r);
}

TEST_F(FrameDraw, HiddenRidersAreSkippedWhole) {
  race_reset(nullptr, 0, 0, 0, 1000, 0);
  ASSERT_NE(race_slots[0], nullptr);
  // 15 ft behind the rider and 5 ft up, looking along -z: the rider in view
  // (a rider out of view is not drawn at all).
  const dReal *at = dBodyGetPosition(race_slots[0]->bodies[body_frame]);
  const float eye[3] = {(float)at[0], (float)at[1] + 5, (float)at[2] + 15}, R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  velk_frame *f = velk_frame_begin(window);
  ASSERT_NE(f, nullptr);
  render_bike_trace.enabled = 1;
  render_bike_trace.count = -1;  // left alone unless the bike drawing is called
  render_scene(eye, R, 90.0f, -1);
  EXPECT_GE(render_bike_trace.count, 0);
  // Online as a spectator, another local slot is hidden: opacity 0, and
  // neither pass draws any of it.
  race_net.socket = 1000;
  race_net.own_start_gate = RACE_SLOTS;
  scene_settings.view_slot = -1;
  float opacity[RACE_SLOTS];
  scene_opacity_fill(opacity);
  EXPECT_EQ(opacity[0], 0.0f);
  render_bike_trace.count = -1;
  render_scene(eye, R, 90.0f, -1);
  EXPECT_EQ(render_bike_trace.count, -1);
  // The viewed slot stays visible.
  scene_settings.view_slot = 0;
  render_scene(eye, R, 90.0f, -1);
  EXPECT_GE(render_bike_trace.count, 0);
  race_net_reset();
  render_bike_trace.enabled = 0;
  velk_frame_end(window);
}

TEST_F(FrameDraw, ChaseCameraWeightsAndGroundClearance) {
  float C[3], R[9];
  frame_draw_chase_input in{};
  in.target[1] = 3.0f;
  in.forward[2] = -1.0f;
  in.velocity[0] = 20.0f;  // w = 0.5: halfway between heading and travel
  in.local_human = 1;
  in.distance = 10.0f;
  in.height = 5.0f;
  frame_draw_chase_camera(&in, [](float, float) { return 0.0f; }, C, R);
  // d = (10, 0, -0.5): the camera sits behind along -d.
  const float len = std::sqrt(100.25f);
  EXPECT_NEAR(C[0], -10.0f * 10.0f / len, 1e-4f);
  EXPECT_NEAR(C[2], 10.0f * 0.5f / len, 1e-4f);
  EXPECT_FLOAT_EQ(C[1], 8.0f);  // flat ground: 5 ft above the target
  // A hillside behind: 5 ft above the average ground there.
  frame_draw_chase_camera(&in, [](float, float) { return 40.0f; }, C, R);
  EXPECT_FLOAT_EQ(C[1], 45.0f);
  // Watching a robot: the orbit, in front at its angle; straight overhead
  // (orbit distance 0) the rotation stays finite.
  in.local_human = 0;
  in.orbit_angle = 0.0f;
  in.orbit_distance = 12.0f;
  in.orbit_height = 4.0f;
  frame_draw_chase_camera(&in, [](float, float) { return 0.0f; }, C, R);
  EXPECT_NEAR(C[2], 12.0f, 1e-5f);
  in.orbit_distance = 0.0f;
  frame_draw_chase_camera(&in, [](float, float) { return 0.0f; }, C, R);
  for (float v : R) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(FrameDraw, KeysAndAJoystickRideRoundTheFirstTurnAndTabCyclesTheViews) {
  // Steering on the virtual stick's first axis (Left one way, Right the
  // other), the throttle on its second, the brakes on their default keys.
  for (int32_t k = 0; k < CONFIG_BINDINGS; ++k) {
    control_binding &b = config.bindings[k];
    const std::string label = config_binding_label(k);
    if (label == "Left" || label == "Right") {
      b.key_name = nullptr;
      b.key_code = 0;
      b.axis_name = "Joystick1.axis[0]";
      b.axis = nullptr;
      b.axis_min = label == "Left" ? 0.0625f : -0.0625f;
      b.axis_max = label == "Left" ? 0.9375f : -0.9375f;
    }
    if (label == "Throttle") {
      b.key_name = nullptr;
      b.key_code = 0;
      b.axis_name = "Joystick1.axis[1]";
      b.axis = nullptr;
      b.axis_min = 0.0625f;
      b.axis_max = 0.9375f;
    }
  }
  const race_lineup lineup = lineup_of({LINEUP_HUMAN});
  race_reset(&lineup, 0, 0, 0, 3, 0);
  rider *r = race_slots[0];
  ASSERT_NE(r, nullptr);
  controller_setup(r);
  controls_bind(window);
  const uint32_t front = key("c"), rear = key("v");
  bool brake_down = false;
  std::vector<int32_t> views;
  // Off the start gate and round the first turn.
  ASSERT_EQ(race_slot_kind[0], RACE_KIND_LOCAL);
  const int32_t goal = 3;
  int32_t t = 0;
  for (; t < 128 * 90 && r->gates_passed < goal; ++t) {
    int32_t e = gate_sequence_entry(r->gates_passed);
    if (e >= TRACK_UNTIMED_GATE) e -= TRACK_UNTIMED_GATE;
    ASSERT_GE(e, 0);
    const track_checkpoint &c = track.checkpoints[e];
    float ax, az;
    lane_point(r, c, 12, &ax, &az);
    const dReal *p = dBodyGetPosition(r->bodies[body_frame]);
    const dReal *M = dBodyGetRotation(r->bodies[body_frame]);
    const float tx = ax - (float)p[0], tz = az - (float)p[2], fx = -(float)M[2], fz = -(float)M[10];
    const float angle = std::atan2(-tx * fz + tz * fx, tx * fx + tz * fz);
    const float speed = rider_frame_speed(r);
    float steer = speed < 12.0f ? 0.0f : angle * 0.6f;
    steer = steer > 0.35f ? 0.35f : steer < -0.35f ? -0.35f : steer;
    // Reversed steering (the default) turns the channel round: the rider's
    // steer is -(Left - Right), so a steer s is the axis at -s.
    const float channel = -steer, v = channel == 0.0f ? 0.0f : (0.0625f + 0.875f * std::fabs(channel));
    stick.set_axis(0, (Sint16)(channel >= 0 ? v * 32767.0f : -v * 32767.0f));
    const float wanted = std::fabs(angle) > 0.35f ? 18.0f : 30.0f;
    float throttle = (wanted - speed) * 0.08f;
    throttle = throttle < 0 ? 0 : (throttle > 0.5f ? 0.5f : throttle);
    if (std::fabs(pose_lean_angle(r->bodies[body_frame])) > 0.9f && speed < 12.0f) throttle = 0;
    stick.set_axis(1, (Sint16)(throttle == 0.0f ? 0 : (0.0625f + 0.875f * throttle) * 32767.0f));
    const bool want_brake = speed > wanted + 6.0f;
    if (want_brake != brake_down) {
      velk_event_post_now(window, front, want_brake);
      velk_event_post_now(window, rear, want_brake);
    }
    brake_down = want_brake;
    // Tab now and then, as a player looks round.
    if (t % 256 == 128) {
      velk_event_post_now(window, 9, 1);
      step();
      frame_draw_settle_view();
      views.push_back(main_loop.view_mode);
      continue;
    }
    step();
  }
  EXPECT_GE(r->gates_passed, goal) << "the rider did not get round the first turn";
  printf("%d gates passed in %.1f s\n", (int)r->gates_passed, t / 128.0);
  EXPECT_EQ(rescues, 0);
  // Riding, Tab alternates the rider view and the chase camera (the
  // spectator view falls back to the rider view).
  ASSERT_GE(views.size(), 2u);
  EXPECT_EQ(views[0], VIEW_CHASE);
  EXPECT_EQ(views[1], VIEW_RIDER);
}

}  // namespace
