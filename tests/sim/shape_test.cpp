/*
 * Writes small shape files into the test home and loads them back by their "@" names. Loading
 * yields a prototype held in a cache, and creating an instance yields a separate copy tied to that
 * prototype, which the caller frees. The tests follow that path through parsing, the bounding
 * radius, failed loads and a full cache. The last two count cache entries from zero, so they need
 * to start with an empty cache.
 */
#include "sim/shape.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/message_log.h"
#include "support/kv_test.h"

namespace {

// ASSERT_TRUE needs a void function and returns only from this helper, so after a failed write the
// calling test still goes on.
void write_data(const std::string &name, const std::string &text) {
  ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/" + name, text));
}

}  // namespace

TEST(Shape, LoadsSpheresWithAnyWhitespaceAndBoundRadius) {
  // Seven numbers make a sphere, wherever the lines break: centre x, y, z, radius, friction,
  // spring, damper. The second one here is -1 0 0, 0.25, 0.75, 1000, 100, and the words after it
  // are ignored.
  write_data("two.shp", "2\n3 4 0\n1 0.5 2500 250\n  -1\t0\n0 0.25\n0.75 1000\n100 trailing words\n");
  const shape *s = shape_load("@two.shp");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(shape_name(s), "@two.shp");
  ASSERT_EQ(s->count, 2);
  EXPECT_EQ(s->prototype, nullptr);
  EXPECT_EQ(s->spheres[0].centre[0], 3.0f);
  EXPECT_EQ(s->spheres[0].centre[1], 4.0f);
  EXPECT_EQ(s->spheres[0].radius, 1.0f);
  EXPECT_EQ(s->spheres[0].friction, 0.5f);
  EXPECT_EQ(s->spheres[0].spring, 2500.0f);
  EXPECT_EQ(s->spheres[0].damper, 250.0f);
  EXPECT_EQ(s->spheres[1].centre[0], -1.0f);
  EXPECT_EQ(s->spheres[1].radius, 0.25f);
  EXPECT_EQ(s->spheres[1].damper, 100.0f);
  // The farthest reach of any sphere counts: the second reaches only 1 + 0.25 = 1.25.
  EXPECT_EQ(shape_bound_radius(s), 6.0f);  // |(3, 4, 0)| + 1
}

TEST(Shape, EmptyShapeHasNoBound) {
  write_data("empty.shp", "0\n");
  // The index the next message will take, so the warning is read from this slot afterwards.
  int32_t before = message_log.next;
  const shape *s = shape_load("@empty.shp");
  ASSERT_NE(s, nullptr);
  ASSERT_NE(message_log.next, before);  // a warning: a statue carrying it collides with nothing
  EXPECT_NE(std::string(message_log.lines[before]).find("no spheres"), std::string::npos);
  EXPECT_EQ(s->count, 0);
  EXPECT_EQ(shape_bound_radius(s), 0.0f);
}

TEST(Shape, CacheByExactNameAndInstancesCopy) {
  write_data("cone.shp", "1 0 1 0 0.5 0.7 2000 200\n");
  write_data("Cone.shp", "1 0 2 0 0.5 0.7 2000 200\n");
  const shape *a = shape_load("@cone.shp");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(shape_load("@cone.shp"), a);
  const shape *b = shape_load("@Cone.shp");
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);  // names are compared exactly, case included
  // Taken after both loads, so a later rise could only come from the instances.
  const int32_t cached = shape_cache_count();

  shape_instance *i1 = shape_instance_create("@cone.shp");
  shape_instance *i2 = shape_instance_create("@cone.shp");
  ASSERT_NE(i1, nullptr);
  ASSERT_NE(i2, nullptr);
  EXPECT_EQ(i1->prototype, a);
  EXPECT_EQ(i2->prototype, a);
  EXPECT_NE(i1->spheres, i2->spheres);
  EXPECT_NE(i1->spheres, a->spheres);
  EXPECT_STREQ(shape_name(i1), "@cone.shp");
  EXPECT_NE(shape_name(i1), shape_name(a));  // the copy carries its own name
  i1->spheres[0].centre[1] = 42;
  EXPECT_EQ(a->spheres[0].centre[1], 1.0f);
  EXPECT_EQ(i2->spheres[0].centre[1], 1.0f);
  EXPECT_EQ(shape_bound_radius(i2), 1.5f);
  EXPECT_EQ(shape_cache_count(), cached);
  // One free releases a whole instance; the prototypes stay with the cache.
  std::free(i1);
  std::free(i2);
}

TEST(Shape, BadFilesFailWholeAndAreNotCached) {
  const struct {
    const char *file;
    const char *text;
  } cases[] = {
      {"short.shp", "2\n0 0 0 1 1 1 1\n0 0 0 1 1 1\n"},  // second sphere has six numbers
      {"nocount.shp", "\n"},
      {"words.shp", "two\n"},
      {"negative.shp", "-1\n"},
      {"huge.shp", "2147483647\n0 0 0 1 1 1 1\n"},
      {"nan.shp", "1 0 nan 0 1 1 1 1\n"},
  };
  for (const auto &c : cases) {
    write_data(c.file, c.text);
    const std::string name = std::string("@") + c.file;
    EXPECT_EQ(shape_load(name.c_str()), nullptr) << c.file;
    EXPECT_EQ(shape_instance_create(name.c_str()), nullptr) << c.file;
  }
  EXPECT_EQ(shape_load("@missing.shp"), nullptr);
  EXPECT_EQ(shape_cache_count(), 0);
  // Mended later, the file loads: a failure was not remembered.
  write_data("short.shp", "2\n0 0 0 1 1 1 1\n0 0 0 1 1 1 1\n");
  EXPECT_NE(shape_load("@short.shp"), nullptr);
}

TEST(Shape, FullCacheRefusesNewShapesWithoutLeaking) {
  write_data("a.shp", "1 0 0 0 1 1 1 1\n");
  write_data("b.shp", "1 0 0 0 2 1 1 1\n");
  shape_cache_set_limit(1);
  ASSERT_NE(shape_load("@a.shp"), nullptr);
  EXPECT_EQ(shape_load("@b.shp"), nullptr);
  EXPECT_EQ(shape_instance_create("@b.shp"), nullptr);
  EXPECT_EQ(shape_cache_count(), 1);
  // A full cache still serves shapes it already holds, as an instance takes no entry.
  shape_instance *a = shape_instance_create("@a.shp");
  ASSERT_NE(a, nullptr);
  std::free(a);
}
