/*
 * Checks the translation of key names to codes and back, of SDL scancodes to key numbers, and of
 * keys to control characters. The first two tests walk the built-in table by index until
 * velk_keys_builtin returns 0, so they cover whatever it holds; the others use literal cases. No
 * window is opened and SDL is not started, as it supplies only the scancode constants.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstring>
#include <set>

#include "platform/velk_keys.h"

namespace {

TEST(VelkKeys, EveryBuiltInNameRoundTrips) {
  const char *name;
  int32_t k;
  int count = 0;
  for (int32_t i = 0; velk_keys_builtin(i, &name, &k); ++i, ++count) {
    uint32_t code = 0;
    ASSERT_EQ(1, velk_keys_code(name, &code)) << name;
    EXPECT_EQ(VELK_CODE_KEY + uint32_t(k), code) << name;
    const char *back = velk_keys_name(code);
    ASSERT_NE(nullptr, back) << name;
    // The blank is a second name of Space; every other name comes back.
    EXPECT_STREQ(strcmp(name, " ") == 0 ? "Space" : name, back);
    uint32_t again = 0;
    ASSERT_EQ(1, velk_keys_code(back, &again));
    EXPECT_EQ(code, again);
  }
  // Catches a table walk that stops early, and has to change whenever an entry is added or
  // removed.
  EXPECT_EQ(98, count);
}

TEST(VelkKeys, EveryBuiltInKeyComesFromAScancode) {
  std::set<int32_t> reachable;
  for (int32_t sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
    int32_t k = velk_keys_from_scancode(sc);
    // A negative result means that the scancode has no key here. Several scancodes may share a
    // key, hence the set.
    if (k >= 0) {
      EXPECT_LE(k, 0x1FF);
      reachable.insert(k);
    }
  }
  const char *name;
  int32_t k;
  for (int32_t i = 0; velk_keys_builtin(i, &name, &k); ++i) EXPECT_TRUE(reachable.count(k)) << name;
  EXPECT_EQ(-1, velk_keys_from_scancode(SDL_SCANCODE_UNKNOWN));
}

struct name_case {
  const char *name;
  int ok;
  uint32_t code;
};

TEST(VelkKeys, NamesToCodes) {
  // Case does not matter and an underscore stands for a blank. A hexadecimal name must be used up
  // to its last character and be at most 0x1ff; seventeen digits are refused, not wrapped round.
  const name_case cases[] = {
      {"Page Up", 1, 0x1149},  {"page_up", 1, 0x1149},     {"PAGE UP", 1, 0x1149},
      {"Close", 1, 0xDEAD},    {"close", 1, 0xDEAD},       {"Mouse Left", 1, 0x2000},
      {"mouse_right", 1, 0x2002}, {"Mouse Middle", 1, 0x2001}, {" ", 1, 0x1039},
      {"Space", 1, 0x1039},    {"a", 1, 0x101E},           {"Keypad Enter", 1, 0x111C},
      {"0x1ff", 1, 0x11FF},    {"0x0", 1, 0x1000},         {"0x38", 1, 0x1038},
      {"0x200", 0, 0},         {"0x", 0, 0},               {"0x1fz", 0, 0},
      {"0x1ff ", 0, 0},        {"0xffffffffffffffff1", 0, 0}, {"", 0, 0},
      {"Hyper", 0, 0},         {"Page Upx", 0, 0},         {"Mouse", 0, 0},
  };
  for (const name_case &c : cases) {
    // A marker value, to show that a failed lookup leaves the caller's variable alone.
    uint32_t code = 0x12345678;
    EXPECT_EQ(c.ok, velk_keys_code(c.name, &code)) << '"' << c.name << '"';
    if (c.ok) EXPECT_EQ(c.code, code) << '"' << c.name << '"';
    else EXPECT_EQ(0x12345678u, code) << '"' << c.name << '"';
  }
}

TEST(VelkKeys, CodesToNames) {
  EXPECT_STREQ("Close", velk_keys_name(0xDEAD));
  EXPECT_STREQ("Mouse Right", velk_keys_name(0x2002));
  EXPECT_STREQ("Esc", velk_keys_name(0x1001));
  EXPECT_STREQ("0x38", velk_keys_name(0x1038));  // Left Alt has no built-in name
  EXPECT_EQ(velk_keys_name(0x1038), velk_keys_name(0x1038));  // one shared copy
  EXPECT_STREQ("0x1ff", velk_keys_name(0x11FF));
  // Key 0x200, one past the last valid key number.
  EXPECT_EQ(nullptr, velk_keys_name(0x1200));
  EXPECT_EQ(nullptr, velk_keys_name(65));  // typed characters have no name
  EXPECT_EQ(nullptr, velk_keys_name(0x2003));
}

TEST(VelkKeys, ControlCharactersFromKeys) {
  EXPECT_EQ(8, velk_keys_control_char(0x0E));
  EXPECT_EQ(9, velk_keys_control_char(0x0F));
  EXPECT_EQ(13, velk_keys_control_char(0x1C));
  // Main and keypad Enter both give a carriage return.
  EXPECT_EQ(13, velk_keys_control_char(0x11C));
  EXPECT_EQ(27, velk_keys_control_char(0x01));
  EXPECT_EQ(127, velk_keys_control_char(0x153));
  EXPECT_EQ(-1, velk_keys_control_char(0x1E));
}

}  // namespace
