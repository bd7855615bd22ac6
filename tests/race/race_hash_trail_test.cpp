// The same physics in every build: a bunched start on the default track is
// raced for a few thousand ticks and every body's state (position,
// orientation, linear and angular velocity) is hashed after each tick. The
// trail goes to a file in the build tree; when the build is given the trail
// of another build (KV_TRAIL_REFERENCE, set by the Release run of the CI
// script to the sanitizer build's trail), the two must match tick by tick.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/message_log.h"
#include "rabbithill_fixture.h"
#include "sim/body_hash.h"

using namespace rabbithill_fixture;

namespace {

const int kRiders = 8;
const int32_t kTicks = 3000;

// One row of the trail: the tick and one hash per rider.
struct trail_row {
  int32_t tick;
  uint64_t hash[kRiders];
};

using body_hash::mix;

uint64_t rider_hash(const rider *r) {
  uint64_t h = body_hash::START;
  for (int b = 0; b < RIDER_BODIES; b++) {
    dBodyID body = r->bodies[b];
    body_hash::mix_body(&h, body);
  }
  mix(&h, r->engine_speed);
  mix(&h, r->engine_angle);
  mix(&h, (double)r->crash_timer);
  return h;
}

std::string trail_text(const std::vector<trail_row> &trail) {
  std::string out = "kestrova hash trail 1\n";
  char line[32];
  for (const trail_row &row : trail) {
    out += std::to_string(row.tick);
    for (uint64_t h : row.hash) {
      std::snprintf(line, sizeof line, " %016" PRIx64, h);
      out += line;
    }
    out += "\n";
  }
  return out;
}

// Rows of a trail file; empty when the file is not a trail.
std::vector<trail_row> trail_parse(const std::string &text) {
  std::vector<trail_row> rows;
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != "kestrova hash trail 1") return rows;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    trail_row row{};
    if (!(fields >> row.tick)) return {};
    for (uint64_t &h : row.hash) {
      std::string hex;
      if (!(fields >> hex) || hex.size() != 16) return {};
      h = std::strtoull(hex.c_str(), nullptr, 16);
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

TEST(HashTrail, BunchedStartMatchesTheOtherBuild) {
  race_on_rabbithill scope;
  race_services.autopilot_tick = follow_gates;
  race_lineup l = lineup_of({1, 2, 2, 2, 2, 2, 2, 2});
  race_reset(&l, 0, 0, 0, 1, 0);
  for (int s = 0; s < kRiders; s++) {
    ASSERT_TRUE(race_slots[s]);
    controller_setup(race_slots[s]);
  }
  // The gate drops after two seconds, so most of the trail is riding.
  race_state.drop_tick = 256;
  std::vector<trail_row> trail;
  while (race_state.tick < kTicks) {
    follow_gates(race_slots[0]);
    race_tick();
    trail_row row{};
    row.tick = race_state.tick;
    for (int s = 0; s < kRiders; s++) row.hash[s] = rider_hash(race_slots[s]);
    trail.push_back(row);
  }
  // The field got going and nobody needed a reset after a physics fault.
  int going = 0;
  for (int s = 0; s < kRiders; s++) {
    EXPECT_TRUE(rider_state_finite(race_slots[s])) << s;
    going += race_slots[s]->gates_passed > 0;
  }
  EXPECT_GE(going, kRiders / 2);
  for (int k = 1; k <= 200; k++) {
    const char *line = msg_line_back(k);
    EXPECT_FALSE(line && std::strstr(line, "physics fault")) << line;
  }

  ASSERT_TRUE(kv_test_write_file(KV_TRAIL_FILE, trail_text(trail)));
  const std::string reference_path = KV_TRAIL_REFERENCE;
  if (reference_path.empty()) GTEST_SKIP() << "no trail of another build to compare with; wrote " << KV_TRAIL_FILE;
  bool ok = false;
  std::vector<trail_row> reference = trail_parse(kv_test_read_file(reference_path, &ok));
  ASSERT_TRUE(ok) << "the other build's trail is missing: " << reference_path;
  ASSERT_EQ(reference.size(), trail.size()) << "not a trail of this test: " << reference_path;
  for (size_t i = 0; i < trail.size(); i++) {
    ASSERT_EQ(reference[i].tick, trail[i].tick);
    for (int s = 0; s < kRiders; s++)
      ASSERT_EQ(reference[i].hash[s], trail[i].hash[s]) << "rider " << s << " rides apart at tick " << trail[i].tick;
  }
}
