// The device list behind names and axes, with a scripted device standing in
// for hardware.
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "platform/velk_input.h"
#include "platform/velk_window.h"
#include "platform/velk_window_record.h"

namespace {

// Counts the calls made to the fake device and holds the answers it is to give. The operations are
// plain functions, so they share this one object, and each test starts it afresh.
struct script {
  int enables = 0, opens = 0, closes = 0, polls = 0, frees = 0;
  int open_result = 1;
  // Posted by the next poll.
  bool post_on_poll = false;
  int32_t post_seconds = 0;
} calls;

int fake_enable(velk_input_device *) { return ++calls.enables, 1; }
// A refused open is counted too, since the counter rises before the result is returned.
int fake_open(velk_input_device *) { return ++calls.opens, calls.open_result; }
void fake_close(velk_input_device *) { ++calls.closes; }
// The value carries the axis number, so a test can tell which axis a handle reads: axis 2 gives
// 1002.
int32_t fake_read(velk_input_device *, int32_t index) { return 1000 + index; }
// Posts a press of button 1, whose code is the device id plus 1. The flag is cleared after one
// poll, or a loop that drains the events would never run dry.
void fake_poll(velk_input_device *d) {
  ++calls.polls;
  if (calls.post_on_poll) velk_event_post(d->window, d->id + 1, 1, calls.post_seconds, 0);
  calls.post_on_poll = false;
}
void fake_free(velk_input_device *d) {
  ++calls.frees;
  delete d;
}
const velk_input_device_ops fake_ops = {fake_enable, fake_open, fake_close, fake_read, fake_poll, fake_free};

// The window takes ownership and frees the device through its ops when it closes, so the returned
// pointer is good only until then. Counts and ops are filled in before the add; the name and id
// are read from the device after it.
velk_input_device *add_fake(velk_window *w, const char *name, int buttons, int axes) {
  velk_input_device *d = new velk_input_device();
  d->button_count = buttons;
  d->axis_count = axes;
  d->ops = &fake_ops;
  EXPECT_EQ(1, velk_device_add(w, d, name));
  return d;
}

class VelkInputDevices : public testing::Test {
 protected:
  void SetUp() override {
    // Reset before the window opens, so no counts carry over from the previous test.
    calls = script();
    window = velk_gl_window_open("Kestrova test", 160, 120, 24, 0, 16, 0, 0);
    ASSERT_NE(nullptr, window);
  }
  void TearDown() override { velk_gl_window_close(window); }
  velk_window *window = nullptr;
};

TEST_F(VelkInputDevices, SameNamesGetNumberedWithTheirOwnIds) {
  velk_input_device *a = add_fake(window, "USBJoystick", 2, 0);
  velk_input_device *b = add_fake(window, "USBJoystick", 2, 0);
  EXPECT_STREQ("USBJoystick", a->name);
  EXPECT_STREQ("USBJoystick#2", b->name);
  EXPECT_NE(a->id, b->id);
  for (velk_input_device *d : {a, b}) {
    EXPECT_NE(0u, d->id);
    // A code is the device id plus the button number, so the low 16 bits of an id must be clear.
    // It must also be nonzero and leave the top bit unset.
    EXPECT_EQ(0u, d->id & 0xFFFFu);
    EXPECT_LT(d->id, 0x80000000u);
  }
  uint32_t code = 0;
  // Looking up a code also binds the device: its buttons are enabled, while the other device of
  // the same name stays off.
  ASSERT_EQ(1, velk_key_code(window, &code, "USBJoystick#2.key[1]"));
  EXPECT_EQ(b->id + 1, code);
  EXPECT_EQ(1, b->buttons_enabled);
  EXPECT_EQ(0, a->buttons_enabled);
  EXPECT_STREQ("USBJoystick#2 button 1", velk_key_name(window, code));
}

TEST_F(VelkInputDevices, ButtonNumbersMustBeBelowTheDevicesCount) {
  velk_input_device *d = add_fake(window, "Pad", 2, 0);
  uint32_t code = 0;
  // With two buttons only 0 and 1 exist. A refused lookup must not enable the device either.
  EXPECT_EQ(0, velk_key_code(window, &code, "Pad.key[2]"));
  EXPECT_EQ(0, d->buttons_enabled);
  ASSERT_EQ(1, velk_key_code(window, &code, "Pad button 1"));
  EXPECT_EQ(nullptr, velk_key_name(window, d->id + 2));
  // 0x101 ends in the byte 01, so a check of the low byte alone would mistake it for button 1.
  EXPECT_EQ(nullptr, velk_key_name(window, d->id + 0x101));
  // No device behind an id: no name.
  EXPECT_EQ(nullptr, velk_key_name(window, (d->id + 0x10000u) & 0x7FFF0000u));
}

TEST_F(VelkInputDevices, AxesOpenOnceAndCloseWithTheLastHandle) {
  add_fake(window, "Wheel", 0, 3);
  velk_axis *a = velk_axis_open(window, "Wheel.axis[2]");
  velk_axis *b = velk_axis_open(window, "Wheel axis 0");
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, b);
  // Both handles share one opening of the device, and only closing the last one closes it.
  EXPECT_EQ(1, calls.opens);
  EXPECT_EQ(1002, velk_axis_read(a));
  EXPECT_EQ(1000, velk_axis_read(b));
  velk_axis_close(a);
  EXPECT_EQ(0, calls.closes);
  velk_axis_close(b);
  EXPECT_EQ(1, calls.closes);
  // A device that refuses to open its axes gives no handle.
  calls.open_result = 0;
  EXPECT_EQ(nullptr, velk_axis_open(window, "Wheel.axis[1]"));
  EXPECT_EQ(nullptr, velk_axis_open(window, "Wheel.axis[3]"));
}

TEST_F(VelkInputDevices, BoundDevicesArePolledWhenNothingIsDue) {
  velk_input_device *d = add_fake(window, "Pad", 2, 0);
  uint32_t code;
  int32_t pressed;
  EXPECT_EQ(0, velk_event_next(window, &code, &pressed));
  EXPECT_EQ(0, calls.polls);  // buttons not bound yet
  ASSERT_EQ(1, velk_key_code(window, &code, "Pad.key[0]"));
  // A key stamped later than the step is not due; the poll finds a device
  // event stamped earlier, which comes first.
  velk_event_post(window, 0x101E, 1, 500, 0);
  calls.post_on_poll = true;
  calls.post_seconds = 100;
  // The limit is 200 seconds: the key at 500 has to wait, so the device is polled and its event at
  // 100 is delivered.
  ASSERT_EQ(1, velk_event_next_until(window, &code, &pressed, 200, 0));
  EXPECT_EQ(d->id + 1, code);
  EXPECT_EQ(1, calls.polls);
  EXPECT_EQ(0, velk_event_next_until(window, &code, &pressed, 200, 0));
  // Without a limit the key stamped 500 is due at last.
  ASSERT_EQ(1, velk_event_next(window, &code, &pressed));
  EXPECT_EQ(0x101Eu, code);
}

TEST_F(VelkInputDevices, ClosingTheWindowClosesOpenAxesAndFreesDevices) {
  add_fake(window, "Wheel", 0, 1);
  velk_axis *a = velk_axis_open(window, "Wheel.axis[0]");
  ASSERT_NE(nullptr, a);
  velk_gl_window_close(window);
  // The fixture closes whatever window is set at the end, so the closed one is dropped here and a
  // new one is opened below for it.
  window = nullptr;
  EXPECT_EQ(1, calls.closes);
  EXPECT_EQ(1, calls.frees);
  delete a;  // the handle is the caller's; its device is gone
  window = velk_gl_window_open("Kestrova test", 160, 120, 24, 0, 16, 0, 0);
  ASSERT_NE(nullptr, window);
}

}  // namespace
