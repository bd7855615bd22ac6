// The stock shapes the build generates, and the digest compiled in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/wait.h>

#include "core/ripemd160.h"
#include "sim/bike_info.h"
#include "sim/shape.h"
#include "stock_shapes_digest.h"
#include "support/kv_test.h"

namespace {

// Checks that the digest compiled in matches the generated shape files, that the shapes load for a
// bike and keep to their size limits, and, where KV_SHAPEGEN is defined, that the generator
// reproduces them and keeps an old file when a write fails. The tests share this list, and its
// order matters: the digest runs over the files joined in this order, so moving a name changes the
// result.
const char *const kStock[7] = {"generic_frame.shp", "generic_fork_upper.shp", "generic_fork_lower.shp",
                               "generic_swingarm.shp", "front_wheel.shp", "rear_wheel.shp",
                               "generic_rider.shp"};

}  // namespace

TEST(StockShapes, DigestHeaderMatchesTheGeneratedFiles) {
  ASSERT_FALSE(kv_test_data_dir().empty());
  ripemd160_context context;
  ripemd160_init(&context);
  for (const char *file : kStock) {
    bool ok = false;
    const std::string bytes = kv_test_read_file(kv_test_data_dir() + "/" + file, &ok);
    ASSERT_TRUE(ok) << file;
    // One context takes in the files back to back, with no names or separators between them.
    ripemd160_update(&context, bytes.data(), bytes.size());
  }
  ripemd160_final(&context);
  EXPECT_EQ(ripemd160_hex_equal(KV_STOCK_SHAPES_DIGEST, context.digest), 1);
}

TEST(StockShapes, EveryModelShapeLoadsAndFitsItsPart) {
  for (const char *file : kStock) {
    ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/" + file,
                                   kv_test_read_file(kv_test_data_dir() + "/" + file)));
  }
  const bike_info *b = bike_info_find("crf450(2013)");
  const struct {
    const char *file;
    int min_spheres;
    // For the wheels this is the outer radius, rim plus tube, with 1e-3 of slack for rounding.
    float max_bound;
  } parts[] = {
      {b->frame_shape_file, 8, 2.5f},      {b->fork_upper_shape_file, 6, 2.5f},
      {b->fork_lower_shape_file, 4, 1.0f}, {b->swingarm_shape_file, 6, 1.3f},
      {b->front_wheel_shape_file, 8, b->front_rim_radius + b->front_tube_radius + 1e-3f},
      {b->rear_wheel_shape_file, 8, b->rear_rim_radius + b->rear_tube_radius + 1e-3f},
      {b->rider_shape_file, 6, 2.5f},
  };
  for (const auto &p : parts) {
    const shape *s = shape_load(p.file);
    ASSERT_NE(s, nullptr) << p.file;
    EXPECT_GE(s->count, p.min_spheres) << p.file;
    EXPECT_GT(shape_bound_radius(s), 0.5f) << p.file;
    EXPECT_LE(shape_bound_radius(s), p.max_bound) << p.file;
  }
}

#ifdef KV_SHAPEGEN
namespace {

// Runs the generator into the test folder under a shell prefix; its exit
// status.
int run_shapegen(const std::string &prefix) {
  const std::string dir = kv_test_home();
  // The prefix is pasted straight in front of the command, so it must end with its own separator.
  // The single quotes keep paths with spaces whole.
  const std::string cmd = prefix + "'" KV_SHAPEGEN "' '" + dir + "' '" + dir + "/digest.h' 2> /dev/null";
  const int status = std::system(cmd.c_str());
  // A shell that did not exit normally gives -1, which matches neither status the tests expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool exists(const std::string &path) {
  bool ok = false;
  kv_test_read_file(path, &ok);
  return ok;
}

}  // namespace

TEST(StockShapes, GeneratorWritesTheBuildsShapesAndLeavesNoTemporaries) {
  ASSERT_EQ(run_shapegen(""), 0);
  for (const char *file : kStock) {
    EXPECT_EQ(kv_test_read_file(kv_test_home() + "/" + file), kv_test_read_file(kv_test_data_dir() + "/" + file))
        << file;
    EXPECT_FALSE(exists(kv_test_home() + "/" + file + ".tmp")) << file;
  }
  EXPECT_TRUE(exists(kv_test_home() + "/digest.h"));
}

// A write cut short (a file-size limit of 512 bytes, with the signal for it
// ignored) fails with status 1 and keeps the file that was there.
TEST(StockShapes, GeneratorWriteCutShortKeepsTheOldFile) {
  ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/generic_frame.shp", "old"));
  // The ignored signal is inherited by the generator, so its write returns an error it can report
  // instead of the process being killed.
  EXPECT_EQ(run_shapegen("trap '' XFSZ; ulimit -f 1; "), 1);
  EXPECT_EQ(kv_test_read_file(kv_test_home() + "/generic_frame.shp"), "old");
  EXPECT_FALSE(exists(kv_test_home() + "/generic_frame.shp.tmp"));
}
#endif
