// The control channels: keys and axes through the channel table, the
// clutch's rate limit, sticky sit/dab, the orbit camera, Tab's view cycle,
// the digit cameras, previous/next bike and the engines' volume.
#include <gtest/gtest.h>

#include "app/controls.h"
#include "app/main_loop.h"

namespace {

// A label's position here is its binding index and also fixes its key code, so the order matters
// to everything that goes through Bindings.
const char *const labels[] = {"Throttle", "Front Brake", "Rear Brake", "Left",      "Right",        "Clutch",
                              "Upshift",  "Downshift",   "Sit/Dab",    "Back up",   "Lean Forward", "Lean Backward"};
constexpr int32_t N = 12;

struct Bindings {
  control_binding b[N];
  Bindings() {
    // Codes start at 0x1000, so "Left" at index 3 gets 0x1003 and none is 0. Both axis fields stay
    // null, leaving the key as the sole input.
    for (int32_t k = 0; k < N; ++k) b[k] = control_binding{labels[k], 0x1000 + k, nullptr, nullptr, 0, 1};
    // The channels are global and outlive a test, so the reset comes before the new table is
    // built.
    controls_reset();
    controls_table_build(b, labels, N);
  }
  // An unknown label gives 0, which matches no binding, so a misspelt label in a case presses
  // nothing and its expectation fails.
  uint32_t code(const char *label) const {
    for (int32_t k = 0; k < N; ++k)
      if (std::string(labels[k]) == label) return 0x1000u + (uint32_t)k;
    return 0;
  }
};

TEST(Controls, HeldKeysSumIntoTheirChannels) {
  Bindings bind;
  // Opposing keys share one channel with opposite signs: Left adds 1 and Right adds -1, so holding
  // both sums to 0.
  struct Case {
    std::vector<const char *> held;
    int32_t channel;
    float value;
  } cases[] = {
      {{"Left"}, CONTROL_STEER, 1},
      {{"Right"}, CONTROL_STEER, -1},
      {{"Left", "Right"}, CONTROL_STEER, 0},
      {{"Throttle"}, CONTROL_THROTTLE, 1},
      {{"Upshift"}, CONTROL_SHIFT, 1},
      {{"Downshift"}, CONTROL_SHIFT, -1},
      {{"Lean Forward"}, CONTROL_LEAN, -1},
      {{"Lean Backward"}, CONTROL_LEAN, 1},
      {{"Sit/Dab"}, CONTROL_SIT_DAB, 1},
      {{"Back up"}, CONTROL_BACK_UP, 1},
      {{"Clutch"}, CONTROL_CLUTCH, 1},
  };
  for (const Case &c : cases) {
    for (const char *h : c.held) controls_key_event(bind.code(h), 1);
    controls_sum_channels();
    EXPECT_EQ(control_channels[c.channel], c.value) << c.held[0];
    // A key must move its own channel alone, so the others are compared with exactly zero.
    for (int32_t ch = 0; ch < CONTROL_CHANNELS; ++ch)
      if (ch != c.channel) {
        EXPECT_EQ(control_channels[ch], 0.0f) << c.held[0] << " leaks into " << ch;
      }
    // The table is built once for all the cases, so a key left down here would add to the next
    // case's sums.
    for (const char *h : c.held) controls_key_event(bind.code(h), 0);
    controls_sum_channels();
    EXPECT_EQ(control_channels[c.channel], 0.0f);
  }
}

TEST(Controls, UnknownCodesAndMissingBindingsChangeNothing) {
  control_binding only[1] = {{"Throttle", 0x1010, nullptr, nullptr, 0, 1}};
  const char *one[1] = {"Throttle"};
  controls_reset();
  controls_table_build(only, one, 1);
  controls_key_event(0x1234, 1);
  controls_key_event(0, 1);  // code 0: an unresolved key never matches
  controls_sum_channels();
  for (float v : control_channels) EXPECT_EQ(v, 0.0f);
  // A bound key still works after the two ignored events, so the zeros above do not come from a
  // dead table.
  controls_key_event(0x1010, 1);
  controls_sum_channels();
  EXPECT_EQ(control_channels[CONTROL_THROTTLE], 1.0f);
}

TEST(Controls, AxisCapturedPositiveAndTheClutchRule) {
  // Range 1/16 .. 15/16: 0 at rest, full from 15/16; the clutch fully
  // disengages from 7/8 of the channel, v = 0.828125.
  struct Case {
    float v;
    float channel;
    float clutch;
  } cases[] = {{0.0f, 0.0f, 1.0f},
               {0.0625f, 0.0f, 1.0f},
               {0.5f, (0.5f - 0.0625f) / 0.875f, 1.0f - (0.5f - 0.0625f) / 0.875f * 8.0f / 7.0f},
               {0.828125f, 0.875f, 0.0f},
               {0.9375f, 1.0f, 0.0f},
               {-0.5f, 0.0f, 1.0f}};
  for (const Case &c : cases) {
    // Each v is a whole multiple of 1/32768, so the cast loses nothing: 0.5 becomes 16384, which
    // reads as 0.4375 / 0.875 = 0.5 of the channel and leaves the clutch at 1 - 4/7, about 0.43.
    const int32_t raw = (int32_t)(c.v * 32768.0f);
    const float ch = controls_axis_value(raw, 0.0625f, 0.9375f);
    EXPECT_NEAR(ch, c.channel, 1e-6f) << c.v;
    // From fully engaged the clutch target applies at once.
    EXPECT_NEAR(controls_clutch_value(ch, 1.0f, 1.0f / 128), c.clutch, 1e-5f) << c.v;
  }
  // A negative capture counts the other way.
  EXPECT_NEAR(controls_axis_value(-16384, -0.0625f, -0.9375f), (0.5f - 0.0625f) / 0.875f, 1e-6f);
  // An empty range reads as rest, not 0/0.
  EXPECT_EQ(controls_axis_value(1000, 0.5f, 0.5f), 0.0f);
}

TEST(Controls, ClutchLetsOutAtFourPerSecond) {
  // One call lets the value rise by 4 / 128 = 1/32, which a float holds exactly, so no rounding
  // adds a 33rd step.
  const float step = 1.0f / 128;
  float c = 0.0f;
  int32_t steps = 0;
  // The bound of 1000 ends the loop even if the clutch never reaches 1.
  while (c < 1.0f && steps < 1000) {
    c = controls_clutch_value(0.0f, c, step);
    ++steps;
  }
  EXPECT_EQ(steps, 32);  // a quarter of a second from pulled to engaged
  EXPECT_EQ(controls_clutch_value(1.0f, 0.7f, step), 0.0f);  // pulling acts at once
}

TEST(Controls, AxisBoundEntriesAreReadEveryStep) {
  // The axis pointer is a dummy that is merely non-null; the readers passed below ignore their
  // argument.
  control_binding axis[1] = {{nullptr, 0, "Joystick1.axis[0]", reinterpret_cast<void *>(1), 0.0625f, 0.9375f}};
  const char *one[1] = {"Left"};
  controls_reset();
  controls_table_build(axis, one, 1);
  // Static, so the lambdas can read it without a capture.
  static int32_t raw;
  // 32767 / 32768 lies above the range's end of 0.9375, so the channel is held at 1.
  raw = 32767;
  controls_read_axes([](void *) { return raw; });
  controls_sum_channels();
  EXPECT_EQ(control_channels[CONTROL_STEER], 1.0f);
  raw = 0;
  controls_read_axes([](void *) { return raw; });
  controls_sum_channels();
  EXPECT_EQ(control_channels[CONTROL_STEER], 0.0f);
}

TEST(Controls, StickySitDabTogglesOnPressAndRelease) {
  int32_t latch = 0;
  float prev = 0.0f;
  // The press at index 1 latches, holding it at 2 does not toggle again, the release keeps 1, and
  // the press at 5 clears it. The latch and the previous value live with the caller between calls.
  const float presses[] = {0, 1, 1, 0, 0, 1, 0};
  const float sticky[] = {0, 1, 1, 1, 1, 0, 0};
  for (size_t i = 0; i < sizeof presses / sizeof *presses; ++i)
    EXPECT_EQ(controls_sit_dab_value(presses[i], 1, &latch, &prev), sticky[i]) << i;
  latch = 0;
  prev = 0;
  for (float p : presses) EXPECT_EQ(controls_sit_dab_value(p, 0, &latch, &prev), p);
}

TEST(Controls, ShiftInput) {
  EXPECT_EQ(controls_shift_input(1.0f), 1);
  // Half travel is not enough to shift.
  EXPECT_EQ(controls_shift_input(0.5f), 0);
  EXPECT_EQ(controls_shift_input(-1.0f), -1);
  EXPECT_EQ(controls_shift_input(0.0f), 0);
}

TEST(Controls, OrbitCameraSteersWrapsAndKeepsItsDistance) {
  // One step adds pi/512 to the angle, giving 3.1461, just past pi, so it wraps to about -3.137.
  // The distance would fall by 2/128 to 0.244 and stops at its minimum of 0.25.
  orbit_camera_record o{3.14f, 0.26f, 4.0f};
  float ch[CONTROL_CHANNELS] = {};
  ch[CONTROL_STEER] = 1.0f;
  ch[CONTROL_THROTTLE] = 1.0f;
  ch[CONTROL_SHIFT] = 1.0f;
  controls_orbit_step(&o, ch, 1.0f / 128);
  EXPECT_NEAR(o.angle, 3.14f + 3.14159265f / 512 - 2 * 3.14159265f, 1e-5f);
  EXPECT_EQ(o.distance, 0.25f);
  EXPECT_NEAR(o.height, 4.0f + 1.0f / 128, 1e-6f);
  ch[CONTROL_THROTTLE] = 0;
  ch[CONTROL_FRONT_BRAKE] = 1;
  ch[CONTROL_STEER] = -1;
  // 640 steps are 5 s: the distance grows by 2 per second, and the angle turns back by 5 pi/4,
  // crossing -pi, so the lower wrap is exercised too.
  for (int i = 0; i < 640; ++i) controls_orbit_step(&o, ch, 1.0f / 128);
  EXPECT_NEAR(o.distance, 0.25f + 10.0f, 1e-3f);
  EXPECT_GE(o.angle, -3.14159265f);
  EXPECT_LE(o.angle, 3.14159265f);
}

TEST(Controls, TabCyclesTheViews) {
  struct Case {
    // The editor flag puts the editor between the rider and chase views; the title view stays put.
    int32_t from, editor, to;
  } cases[] = {{VIEW_RIDER, 0, VIEW_CHASE},     {VIEW_RIDER, 1, VIEW_EDITOR},  {VIEW_EDITOR, 1, VIEW_CHASE},
               {VIEW_CHASE, 0, VIEW_SPECTATOR}, {VIEW_SPECTATOR, 0, VIEW_RIDER}, {VIEW_TITLE, 0, VIEW_TITLE}};
  for (const Case &c : cases) EXPECT_EQ(controls_view_cycle(c.from, c.editor), c.to) << c.from;
}

TEST(Controls, DigitsPickCameras) {
  // A digit beyond the last camera picks the last one, so 5 of 2 gives index 1; digit 0 or an
  // empty list gives -1.
  EXPECT_EQ(controls_digit_camera(5, 2), 1);
  EXPECT_EQ(controls_digit_camera(0, 2), -1);
  EXPECT_EQ(controls_digit_camera(1, 2), 0);
  EXPECT_EQ(controls_digit_camera(3, 0), -1);
}

TEST(Controls, PreviousAndNextStayInTheOrder) {
  // The ends hold instead of wrapping round.
  EXPECT_EQ(controls_order_step(0, 5, -1), 0);
  EXPECT_EQ(controls_order_step(4, 5, 1), 4);
  EXPECT_EQ(controls_order_step(2, 5, 1), 3);
  EXPECT_EQ(controls_order_step(5, 5, -1), 4);  // absent: from the end
}

TEST(Controls, EngineVolumeTable) {
  // The setting counts in tenths, so 8 plays at 0.8. A menu cuts that to a quarter, 0.2, or to
  // silence when the local flag is set too.
  struct Case {
    int32_t paused, editor, menu, local;
    float volume;
  } cases[] = {{1, 0, 0, 0, 0.0f},  {0, 1, 0, 0, 0.0f}, {0, 0, 0, 0, 0.8f},
               {0, 0, 1, 1, 0.0f},  {0, 0, 1, 0, 0.2f}, {0, 0, 0, 1, 0.8f}};
  for (const Case &c : cases)
    EXPECT_NEAR(controls_engine_volume(c.paused, c.editor, c.menu, c.local, 8.0f), c.volume, 1e-6f);
}

}  // namespace
