/*
 * Checks the alias table, string interning, loose name comparison and the growable array. The
 * alias cases read the log file back to see whether a refused second definition was reported. Two
 * of them define mouse-x and expect the first add to succeed, so each test needs an alias table
 * that no other test has filled.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/velk_alias.h"
#include "platform/velk_array.h"
#include "platform/velk_log.h"
#include "platform/velk_names.h"
#include "support/kv_test.h"

TEST(VelkAlias, FirstDefinitionWinsAndSecondIsLogged) {
  std::string log = kv_test_home() + "/alias.txt";
  velk_log("VELK_LOGFILE=%s", log.c_str());
  EXPECT_EQ(velk_alias_add("mouse-x", "axis 0"), 1);
  EXPECT_EQ(velk_alias_add("mouse-x", "axis 1"), 0);
  EXPECT_STREQ(velk_alias_lookup("mouse-x"), "axis 0");
  velk_log(nullptr);
  EXPECT_NE(kv_test_read_file(log).find("Second alias for 'mouse-x' ('axis 1') ignored\n"), std::string::npos);
}

TEST(VelkAlias, DefaultKeepsAnExistingAliasSilently) {
  std::string log = kv_test_home() + "/alias.txt";
  velk_log("VELK_LOGFILE=%s", log.c_str());
  EXPECT_EQ(velk_alias_add("mouse-x", "my axis"), 1);  // the user's binding, made first
  EXPECT_EQ(velk_alias_add_default("mouse-x", "Mouse.axis[0]"), 0);
  EXPECT_EQ(velk_alias_add("self", "self"), 1);  // an alias that names itself is still an alias
  EXPECT_EQ(velk_alias_add_default("self", "other"), 0);
  EXPECT_EQ(velk_alias_add_default("mouse-y", "Mouse.axis[1]"), 1);
  EXPECT_EQ(velk_alias_add_default("mouse-y", "Mouse.axis[2]"), 0);
  EXPECT_STREQ(velk_alias_lookup("mouse-x"), "my axis");
  EXPECT_STREQ(velk_alias_lookup("self"), "self");
  EXPECT_STREQ(velk_alias_lookup("mouse-y"), "Mouse.axis[1]");
  velk_log(nullptr);
  EXPECT_EQ(kv_test_read_file(log).find("Second alias"), std::string::npos);
}

TEST(VelkAlias, LookupIsExactAndOneLevel) {
  velk_alias_add("a", "b");
  velk_alias_add("b", "c");
  EXPECT_STREQ(velk_alias_lookup("a"), "b");
  EXPECT_STREQ(velk_alias_lookup("A"), "A");
  const char *name = "unknown";
  // EXPECT_EQ compares addresses here: a name without an alias comes back as the caller's own
  // pointer, not as a copy.
  EXPECT_EQ(velk_alias_lookup(name), name);
}

TEST(VelkIntern, SameTextSamePointer) {
  char buf[16];
  strcpy(buf, "throttle");
  const char *a = velk_intern(buf);
  // Overwriting the buffer shows that interning keeps its own text: a must still read "throttle"
  // below.
  strcpy(buf, "brake");
  const char *b = velk_intern(buf);
  EXPECT_EQ(velk_intern("throttle"), a);
  EXPECT_EQ(velk_intern("brake"), b);
  EXPECT_NE(velk_intern("Brake"), b);
  EXPECT_STREQ(a, "throttle");
}

TEST(VelkNameCompare, BlanksUnderscoresAndCase) {
  struct {
    const char *a, *b;
    int sign;
  } cases[] = {
      {"page_up", "Page Up", 0}, {"PAGE UP", "page_up", 0}, {"page\tup", "page up", 0},
      {"PageUp", "page up", 1},  {"page", "page up", -1},   {"", "", 0},
      {"\xe9t\xe9", "\xe9T\xe9", 0},
  };
  for (const auto &c : cases) {
    // Only the sign counts for the table. Blank, tab and underscore match each other but cannot be
    // left out, so "PageUp" differs from "page up" at 'u' against the blank.
    int r = velk_name_compare(c.a, c.b);
    int sign = (r > 0) - (r < 0);
    EXPECT_EQ(sign, c.sign) << c.a << " / " << c.b;
  }
  // Unmapped at the end of a text: the difference is the raw character.
  EXPECT_EQ(velk_name_compare("ab", "a"), 'b');
}

TEST(VelkArray, GrowsByDoublingAndKeepsElements) {
  velk_array a;
  ASSERT_EQ(velk_array_init(&a, sizeof(int), 2), 1);
  for (int i = 0; i < 9; ++i) ASSERT_EQ(velk_array_append(&a, &i), 1);
  EXPECT_EQ(a.count, 9);
  // Nine elements from a capacity of 2 take three doublings: 2, 4, 8, 16.
  EXPECT_EQ(a.capacity, 16);
  // A null element appends a zeroed one, read back as items[9].
  ASSERT_EQ(velk_array_append(&a, nullptr), 1);
  // Fetched after the last append, because growing may move the storage.
  const int *items = static_cast<const int *>(a.items);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(items[i], i);
  EXPECT_EQ(items[9], 0);
  velk_array_free(&a);

  velk_array empty;
  // Capacity 0 is the edge case for doubling, since twice 0 is still 0; the first append must make
  // room anyway.
  velk_array_init(&empty, sizeof(int), 0);
  int x = 7;
  ASSERT_EQ(velk_array_append(&empty, &x), 1);
  EXPECT_EQ(static_cast<int *>(empty.items)[0], 7);
  velk_array_free(&empty);
}
