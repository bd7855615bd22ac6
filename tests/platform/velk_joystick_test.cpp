// Joysticks are SDL virtual joysticks, attached before the window opens
// (devices are found once, at window open).
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstring>
#include <string>
#include <vector>

#include "platform/velk_input.h"
#include "platform/velk_window.h"

namespace {

// Pairs the virtual device's index with the handle opened on it, which the test closes in
// TearDown.
struct stick {
  int device_index;
  SDL_Joystick *joystick;  // the test's own handle, for setting its state
};

// attach() must come before open() in each test. State set through the test's own SDL handles has
// to come out again through the velk_ calls on the window, and that is what the tests compare.
class VelkJoystick : public testing::Test {
 protected:
  void SetUp() override {
    // SDL drops joystick input while no window of ours has the focus, which
    // under the test display depends on timing.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_JOYSTICK)) << SDL_GetError();
  }
  void TearDown() override {
    // The window goes first, while the sticks and the joystick subsystem are still there. It is
    // null when a test stopped before open() succeeded.
    if (window) velk_gl_window_close(window);
    for (stick &s : sticks) SDL_JoystickClose(s.joystick);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }
  SDL_Joystick *attach(int axes, int buttons) {
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, axes, buttons, 0);
    // EXPECT rather than ASSERT, because the fatal macros return without a value and do not
    // compile in a function that returns one.
    EXPECT_GE(index, 0) << SDL_GetError();
    SDL_Joystick *j = SDL_JoystickOpen(index);
    EXPECT_NE(nullptr, j) << SDL_GetError();
    sticks.push_back({index, j});
    return j;
  }
  void open() {
    window = velk_gl_window_open("Kestrova test", 160, 120, 24, 0, 16, 0, 0);
    ASSERT_NE(nullptr, window);
  }
  struct got {
    uint32_t code;
    int32_t pressed;
  };
  // Drains the queue until velk_event_next returns 0. Codes below 0x10000 are dropped, so a key or
  // mouse event arriving meanwhile cannot upset the counts.
  std::vector<got> take_all() {
    std::vector<got> out;
    uint32_t code;
    int32_t pressed;
    while (velk_event_next(window, &code, &pressed))
      if (code >= 0x10000) out.push_back({code, pressed});  // device events only
    return out;
  }
  velk_window *window = nullptr;
  std::vector<stick> sticks;
};

TEST_F(VelkJoystick, ButtonsArriveOnceBoundUnderTheirNames) {
  SDL_Joystick *j = attach(2, 4);
  open();
  // Not bound yet: the device reports nothing.
  SDL_JoystickSetVirtualButton(j, 0, 1);
  EXPECT_TRUE(take_all().empty());
  // The button goes back up and the queue is emptied, so that nothing from before the binding is
  // counted later.
  SDL_JoystickSetVirtualButton(j, 0, 0);
  take_all();

  uint32_t code = 0;
  // Looking up a button's name is what binds the device. This spelling counts from 1 and the two
  // below from 0, so joystick-a-1 is button 0 and key[3] lies three codes above it. The low 16
  // bits hold the button, the bits above them the device.
  ASSERT_EQ(1, velk_key_code(window, &code, "joystick-a-1"));
  EXPECT_GE(code, 0x10000u);
  EXPECT_EQ(0u, code & 0xFFFFu);
  EXPECT_LT(code, 0x80000000u);
  uint32_t code3 = 0;
  ASSERT_EQ(1, velk_key_code(window, &code3, "Joystick1.key[3]"));
  EXPECT_EQ(code + 3, code3);
  uint32_t same = 0;
  ASSERT_EQ(1, velk_key_code(window, &same, "Joystick1 button 3"));
  EXPECT_EQ(code3, same);
  EXPECT_STREQ("Joystick1 button 3", velk_key_name(window, code3));
  EXPECT_EQ(0, velk_key_code(window, &same, "Joystick1.key[4]"));  // only 4 buttons

  SDL_JoystickSetVirtualButton(j, 3, 1);
  std::vector<got> events = take_all();
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ(code3, events[0].code);
  EXPECT_EQ(1, events[0].pressed);
  SDL_JoystickSetVirtualButton(j, 3, 0);
  // Drained before button 0 goes down, so the release is reported ahead of the press whatever
  // order the buttons are polled in.
  events = take_all();
  SDL_JoystickSetVirtualButton(j, 0, 1);
  for (const got &g : take_all()) events.push_back(g);
  ASSERT_EQ(2u, events.size());
  EXPECT_EQ(code3, events[0].code);
  EXPECT_EQ(0, events[0].pressed);
  EXPECT_EQ(code, events[1].code);
  EXPECT_EQ(1, events[1].pressed);
}

TEST_F(VelkJoystick, AxesReadByNameInTheSymmetricRange) {
  SDL_Joystick *j = attach(3, 1);
  open();
  velk_axis *x = velk_axis_open(window, "joystick-a-x");
  velk_axis *z = velk_axis_open(window, "Joystick1 axis 2");
  ASSERT_NE(nullptr, x);
  ASSERT_NE(nullptr, z);
  EXPECT_EQ(nullptr, velk_axis_open(window, "Joystick1.axis[3]"));
  EXPECT_EQ(nullptr, velk_axis_open(window, "joystick-b-x"));  // no second stick
  // Only -32768 changes, to -32767, which gives both directions the same reach; the other values
  // pass through unscaled.
  const int16_t values[] = {0, 12345, -32768, 32767, -1};
  const int32_t want[] = {0, 12345, -32767, 32767, -1};
  for (int i = 0; i < 5; ++i) {
    SDL_JoystickSetVirtualAxis(j, 0, values[i]);
    // Axis 2 moves the other way at half the size, so reading the wrong axis shows. The sum is
    // done in int: -32768 gives 16384, and -1 gives 0 by truncation.
    SDL_JoystickSetVirtualAxis(j, 2, int16_t(-values[i] / 2));
    EXPECT_EQ(want[i], velk_axis_read(x)) << values[i];
    EXPECT_EQ(-values[i] / 2, velk_axis_read(z)) << values[i];
  }
  velk_axis_close(x);
  velk_axis_close(z);
}

TEST_F(VelkJoystick, AxisNamesListEveryAxis) {
  attach(2, 2);
  attach(1, 2);
  open();
  std::vector<std::string> names;
  // A null pointer ends the list.
  for (const char *const *n = velk_axis_names(window); *n; ++n) names.push_back(*n);
  ASSERT_EQ(3u, names.size());
  for (const char *want : {"Joystick1 axis 0", "Joystick1 axis 1", "Joystick2 axis 0"}) {
    bool found = false;
    // The order of the list is left open. Three entries with three different names found leave no
    // room for a duplicate.
    for (const std::string &n : names) found |= n == want;
    EXPECT_TRUE(found) << want;
    velk_axis *a = velk_axis_open(window, want);  // the listed names open
    EXPECT_NE(nullptr, a) << want;
    velk_axis_close(a);
  }
  // Two sticks, two ids.
  uint32_t a = 0, b = 0;
  ASSERT_EQ(1, velk_key_code(window, &a, "joystick-a-2"));
  ASSERT_EQ(1, velk_key_code(window, &b, "joystick-b-2"));
  EXPECT_NE(a & 0xFFFF0000u, b & 0xFFFF0000u);
}

TEST_F(VelkJoystick, ButtonsBeyondWhatNamesHoldAreLeftOut) {
  SDL_Joystick *j = attach(1, 300);
  open();
  uint32_t last = 0, none = 0;
  // Named buttons run from 0 to 255. The stick has 300, so 256 and 299 exist on the device and are
  // still refused.
  ASSERT_EQ(1, velk_key_code(window, &last, "Joystick1.key[255]"));
  EXPECT_EQ(0, velk_key_code(window, &none, "Joystick1.key[256]"));
  EXPECT_EQ(0, velk_key_code(window, &none, "Joystick1.key[299]"));
  // (SDL's own button events cannot tell 256 from 0, so no more is pressed.)
  SDL_JoystickSetVirtualButton(j, 255, 1);
  std::vector<got> events = take_all();
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ(last, events[0].code);
  EXPECT_STREQ("Joystick1 button 255", velk_key_name(window, last));
  EXPECT_EQ(nullptr, velk_key_name(window, last + 0x100));
}

TEST_F(VelkJoystick, DevicesCanBeSwitchedOff) {
  attach(2, 2);
  // Has to be set before the window opens, when devices are looked for. A stick is attached all
  // the same, so the empty list comes from the option.
  setenv("VELK_OPTIONS", "[dinput:off]", 1);
  open();
  EXPECT_EQ(nullptr, velk_axis_names(window)[0]);
  uint32_t code;
  EXPECT_EQ(0, velk_key_code(window, &code, "Joystick1.key[0]"));
}

}  // namespace
