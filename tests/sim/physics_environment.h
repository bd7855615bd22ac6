// Included once by a test program whose tests all share the physics world:
// it is opened before the first test and closed after the last.
#pragma once
#include <gtest/gtest.h>

#include "sim/physics_world.h"

class physics_environment : public testing::Environment {
 public:
  void SetUp() override { physics_world_open(); }
  void TearDown() override { physics_world_close(); }
};
inline const testing::Environment *const physics_env = testing::AddGlobalTestEnvironment(new physics_environment);
