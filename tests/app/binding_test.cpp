// Control binding: the rows' texts, capturing a key or an axis direction
// over fake devices, axes at rest and not, cancelling, and the captured
// binding reaching the settings file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/binding.h"
#include "app/config.h"
#include "app/main_loop.h"
#include "app/menu.h"
#include "app/menu_keys.h"
#include "core/shell_values.h"
#include "core/vfs.h"
#include "platform/velk_log.h"
#include "support/kv_test.h"

namespace {

const menu_key_codes KEYS = {0x1148, 0x1150, 0x114b, 0x114d, 0x101c, 0x111c,
                             0x1001, 0x1045, 0x2000, 0x2002, 0x1149, 0x1151};

const char *axis_list[4] = {"Joystick1 axis 0", "Joystick1 axis 1", "Joystick1 axis 2", nullptr};
int32_t axis_value[3];
bool axis_opens[3];
// The fake axes' handles are the addresses of these three.
int32_t fake_axes[3];
velk_axis *handle(int k) { return reinterpret_cast<velk_axis *>(&fake_axes[k]); }
int32_t index_of(velk_axis *a) { return static_cast<int32_t>(reinterpret_cast<int32_t *>(a) - fake_axes); }
std::vector<int32_t> closed;

void prepare() {
  vfs_startup("0000000000000000000000000000000000000000");
  config_reset();
  menu_reset();
  menu_keys_set(KEYS);
  for (int k = 0; k < 3; k++) {
    axis_value[k] = 0;
    axis_opens[k] = true;
  }
  closed.clear();
  binding_devices.axis_names = [] { return static_cast<const char *const *>(axis_list); };
  binding_devices.axis_open = [](const char *name) -> velk_axis * {
    for (int k = 0; k < 3; k++)
      if (std::string(name) == axis_list[k]) return axis_opens[k] ? handle(k) : nullptr;
    return nullptr;
  };
  binding_devices.axis_read = [](velk_axis *a) { return axis_value[index_of(a)]; };
  binding_devices.axis_close = [](velk_axis *a) { closed.push_back(index_of(a)); };
  binding_devices.key_name = [](uint32_t code) -> const char * {
    if (code == 0x1010) return "Q";
    if (code == 0x1001) return "Esc";
    return nullptr;
  };
  main_loop.menu_screen = MENU_CONTROLS;
  main_loop.menu_changed = 0;
  menu_state.item = 0;
}

class Binding : public ::testing::Test {
 protected:
  void SetUp() override { prepare(); }
  control_binding &throttle() { return config.bindings[0]; }
};

TEST_F(Binding, RowTexts) {
  control_binding b{};
  EXPECT_EQ(binding_value_text(&b), "None");
  b.key_name = "Right Ctrl";
  EXPECT_EQ(binding_value_text(&b), "Right Ctrl");
  b = {nullptr, 0, "Joystick1 axis 1", nullptr, -0.0625f, -0.9375f};
  EXPECT_EQ(binding_value_text(&b), "Joystick1 axis 1 (Negative)");
  b.axis_min = 0.0625f;
  b.axis_max = 0.9375f;
  EXPECT_EQ(binding_value_text(&b), "Joystick1 axis 1 (Positive)");
  const std::string long_name(1500, 'k');
  b.key_name = long_name.c_str();
  EXPECT_EQ(binding_value_text(&b).size(), 1023u);
  EXPECT_EQ(binding_value_text(&throttle()), "x");
  menu_capture_binding(0);
  EXPECT_EQ(binding_value_text(&throttle()), "<<PRESS A KEY>>");
}

TEST_F(Binding, EnterStartsACaptureAndSpaceDoesNot) {
  menu_key(KEYS.down);
  EXPECT_EQ(menu_state.item, 1);
  menu_key(' ');
  EXPECT_FALSE(binding_capture_active());
  menu_key(KEYS.enter);
  ASSERT_TRUE(binding_capture_active());
  EXPECT_EQ(binding_capture.target, &throttle());
  // Every press now goes to the capture: a key without a name is ignored,
  // a named one binds.
  menu_key(0x1234);
  EXPECT_TRUE(binding_capture_active());
  menu_key(0x1010);
  EXPECT_FALSE(binding_capture_active());
  EXPECT_STREQ(throttle().key_name, "Q");
  EXPECT_EQ(throttle().key_code, 0x1010);
  EXPECT_EQ(closed.size(), 3u);  // the capture's axes
  EXPECT_EQ(main_loop.menu_screen, MENU_CONTROLS);
  EXPECT_NE(config_text_build().find("throttle_key=(k)Q\n"), std::string::npos);
}

TEST_F(Binding, EscCancelsWithoutClosingTheScreen) {
  menu_state.item = 4;
  menu_key(KEYS.enter);
  menu_key(KEYS.esc);
  EXPECT_FALSE(binding_capture_active());
  EXPECT_STREQ(config.bindings[3].key_name, "left");
  EXPECT_EQ(main_loop.menu_screen, MENU_CONTROLS);
}

TEST_F(Binding, AxisPushedPastHalfBindsItsDirection) {
  axis_value[0] = 32767;  // a throttle resting at full travel is left out
  axis_value[1] = 16384;  // exactly half counts as at rest
  axis_value[2] = -16385;
  menu_capture_binding(3);
  ASSERT_EQ(binding_capture.open_axes.size(), 3u);
  EXPECT_EQ(binding_capture.open_axes[0], nullptr);
  EXPECT_EQ(binding_capture.open_axes[1], handle(1));
  EXPECT_EQ(binding_capture.open_axes[2], nullptr);
  EXPECT_EQ(closed, (std::vector<int32_t>{0, 2}));
  // The resting axes do not decide; pushing axis 1 left does.
  EXPECT_EQ(binding_capture_poll(), 0);
  axis_value[1] = -20000;
  EXPECT_EQ(binding_capture_poll(), 1);
  const control_binding &b = config.bindings[3];
  EXPECT_EQ(b.key_name, nullptr);
  EXPECT_STREQ(b.axis_name, "Joystick1 axis 1");
  EXPECT_EQ(b.axis, handle(1));  // kept open
  EXPECT_FLOAT_EQ(b.axis_min, -0.0625f);
  EXPECT_FLOAT_EQ(b.axis_max, -0.9375f);
  EXPECT_EQ(binding_value_text(&b), "Joystick1 axis 1 (Negative)");
  EXPECT_NE(config_text_build().find("left_key=(-0.062500,-0.937500)Joystick1 axis 1\n"), std::string::npos);
  // Capturing a key for it afterwards closes that axis.
  closed.clear();
  menu_capture_binding(3);
  binding_capture_key(0x1010);
  // Axes 0, 1 and 2 are all off centre now, so none was kept for the
  // capture; then the binding's own axis 1 is closed.
  EXPECT_EQ(closed, (std::vector<int32_t>{0, 1, 2, 1}));
  EXPECT_EQ(config.bindings[3].axis, nullptr);
  EXPECT_EQ(config.bindings[3].axis_name, nullptr);
  EXPECT_EQ(binding_value_text(&config.bindings[3]), "Q");
}

TEST_F(Binding, LargestAxisWinsAndPositiveGivesTheUpperRange) {
  menu_capture_binding(0);
  axis_value[0] = 17000;
  axis_value[2] = 30000;
  EXPECT_EQ(binding_capture_poll(), 1);
  EXPECT_STREQ(throttle().axis_name, "Joystick1 axis 2");
  EXPECT_FLOAT_EQ(throttle().axis_min, 0.0625f);
  EXPECT_FLOAT_EQ(throttle().axis_max, 0.9375f);
  EXPECT_EQ(closed, (std::vector<int32_t>{0, 1}));
}

TEST_F(Binding, NoAxesWaitsForAKey) {
  for (bool &o : axis_opens) o = false;
  menu_capture_binding(0);
  EXPECT_TRUE(binding_capture_active());
  EXPECT_EQ(binding_capture_poll(), 0);
  binding_devices.axis_names = [] {
    static const char *const none[] = {nullptr};
    return static_cast<const char *const *>(none);
  };
  binding_capture_key(0x1010);
  menu_capture_binding(1);
  EXPECT_TRUE(binding_capture.open_axes.empty());
  EXPECT_EQ(binding_capture_poll(), 0);
}

// The log file is named before anything is logged, so this test runs
// without the fixture.
TEST(BindingLog, DebugLogSaysWhichAxesWereLeftOut) {
  const std::string path = kv_test_home() + "/pots.txt";
  setenv("VELK_LOGFILE", path.c_str(), 1);
  prepare();
  debug_level = 1;
  axis_value[0] = -32767;
  axis_opens[2] = false;
  menu_capture_binding(0);
  binding_capture_key(KEYS.esc);
  velk_log(nullptr);
  const std::string log = kv_test_read_file(path);
  EXPECT_NE(log.find("Watching pots\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\tJoystick1 axis 0 Ignored (not centered)\n"), std::string::npos);
  EXPECT_NE(log.find("\tJoystick1 axis 1 Ok\n"), std::string::npos);
  EXPECT_NE(log.find("\tJoystick1 axis 2 Failed\n"), std::string::npos);
  EXPECT_NE(log.find("Done watching pots\n"), std::string::npos);
}

}  // namespace
