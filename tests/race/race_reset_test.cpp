// Race start on the default track: the drawn timing and roster order, the
// track kept loaded across restarts, lineup normalisation, who rides on
// which bike, the start grid and the placing of a bike above the ground.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "race/lineup.h"
#include "race/results.h"
#include "rabbithill_fixture.h"
#include "sim/bike.h"
#include "sim/collision_passes.h"
#include "world/terrain.h"
#include "race/race_net.h"

using namespace rabbithill_fixture;

// The tick at which a reset is called is the seed of its random draws, so each round sets it first
// and the same seed must give the same roster order again.
TEST(RaceReset, DropTickAndShuffleFromTheSeed) {
  race_on_rabbithill scope;
  race_lineup l = lineup_of({2});
  std::set<int32_t> drops;
  for (int32_t seed : {0, 1, 77, 4096, 123456}) {
    race_state.tick = seed;
    race_reset(&l, 0, 0, 0, 3, 0);
    // At 128 ticks a second the gate drops at least 13 s and less than 15 s into the race, ticks
    // 1664 to 1919.
    EXPECT_GE(race_state.drop_tick, 13 * 128) << seed;
    EXPECT_LT(race_state.drop_tick, 15 * 128) << seed;
    EXPECT_EQ(race_state.tick, 0);
    drops.insert(race_state.drop_tick);
    int32_t order[RACE_ROSTER_SIZE];
    memcpy(order, race_state.race_shuffle, sizeof order);
    // As many different values as entries, the smallest 0 and the largest one below the size:
    // together these show a permutation, with no roster entry lost or drawn twice.
    std::set<int32_t> all(order, order + RACE_ROSTER_SIZE);
    EXPECT_EQ(all.size(), (size_t)RACE_ROSTER_SIZE);
    EXPECT_EQ(*all.begin(), 0);
    EXPECT_EQ(*all.rbegin(), RACE_ROSTER_SIZE - 1);
    // The reset has put the tick back to 0, so the seed must be set again before the order is
    // drawn a second time.
    race_state.tick = seed;
    race_shuffle_roster();
    EXPECT_EQ(memcmp(order, race_state.race_shuffle, sizeof order), 0) << seed;
  }
  // A fixed drop tick would pass the range checks above; at least two of the five seeds have to
  // differ.
  EXPECT_GT(drops.size(), 1u);
  EXPECT_EQ(track_loads, 1);  // restarts keep the track
  // The flag works for one reset only: it forces a load and is cleared by it.
  race_state.force_reload = 1;
  race_reset(&l, 0, 0, 0, 3, 0);
  EXPECT_EQ(track_loads, 2);
  EXPECT_EQ(race_state.force_reload, 0);
}

TEST(RaceReset, LineupNormalisedAndLapsSet) {
  race_on_rabbithill scope;
  // In the lineups 1 is the local rider, 2 a robot and 5 a rider of kind frames, while 0 and the
  // unknown 7 leave the slot empty. A lineup with nobody in it gets a robot in slot 0. The watched
  // slot is the local rider's where there is one, even behind a robot as in the last case.
  struct {
    race_lineup lineup;
    int32_t watched;
    int32_t kinds[4];  // -1: empty
  } cases[] = {
      {lineup_of({}), 0, {RACE_KIND_ROBOT, -1, -1, -1}},
      {lineup_of({0, 1, 0, 1}), 1, {-1, RACE_KIND_LOCAL, -1, -1}},
      {lineup_of({0, 0, 2, 5}), 2, {-1, -1, RACE_KIND_ROBOT, RACE_KIND_FRAMES}},
      {lineup_of({2, 7, 1}), 2, {RACE_KIND_ROBOT, -1, RACE_KIND_LOCAL, -1}},
  };
  // The cases follow each other without clearing, so an empty slot also shows that the previous
  // case's rider is gone, as slot 0 does in the second case.
  for (auto &c : cases) {
    race_reset(&c.lineup, 0, 0, 0, 3, 0);
    EXPECT_EQ(race_state.watched_slot, c.watched);
    for (int s = 0; s < 4; s++) {
      if (c.kinds[s] < 0) {
        EXPECT_EQ(race_slots[s], nullptr) << s;
        // An empty slot has the same kind as a frames rider; only the null pointer tells them
        // apart.
        EXPECT_EQ(race_slot_kind[s], RACE_KIND_FRAMES) << s;
      } else {
        EXPECT_NE(race_slots[s], nullptr) << s;
        EXPECT_EQ(race_slot_kind[s], c.kinds[s]) << s;
      }
    }
  }
  race_lineup l = lineup_of({1});
  race_reset(&l, 0, 0, 0, 5, 0);
  // Halfway is half the laps rounded up: 5 laps give 3 and 4 give 2.
  EXPECT_EQ(race_state.halfway_lap, 3);
  EXPECT_EQ(race_state.final_lap, 5);
  race_reset(&l, 0, 0, 0, 4, 0);
  EXPECT_EQ(race_state.halfway_lap, 2);
  EXPECT_EQ(race_state.final_lap, 4);
  // A race of 60 s by the clock has no lap numbers to set at the start, although 2 laps are passed
  // as well.
  race_reset(&l, 0, 0, 128 * 60, 2, 0);
  EXPECT_EQ(race_state.halfway_lap, RACE_NOT_KNOWN);
  EXPECT_EQ(race_state.final_lap, RACE_NOT_KNOWN);
  for (int32_t i = 0; i < track.slots.count; i++) EXPECT_EQ(track.slots.gate_drop[i], 1.0f);
  EXPECT_EQ(race_state.running_count, 1);
  EXPECT_EQ(race_state.results_final, 0);
}

TEST(RaceReset, RobotsFromTheRoster) {
  race_on_rabbithill scope;
  // Entries 3 and 4 ask for a robot on a 125 or a 250. Those from 1000 up ask for a number, the
  // entry less 1000: 1025 is number 25 and 1999 is 999.
  race_lineup l = lineup_of({3, 3, 4, 1025, 1999, 2});
  race_state.tick = 9;
  race_reset(&l, 0, 0, 0, 3, 0);
  for (int s = 0; s < 6; s++) {
    ASSERT_TRUE(race_slots[s]) << s;
    EXPECT_EQ(race_slot_kind[s], RACE_KIND_ROBOT);
    EXPECT_NE(race_slots[s]->personality, 0);
  }
  EXPECT_NE(strstr(rider_get_bike_name(race_slots[0]), "125"), nullptr);
  EXPECT_NE(strstr(rider_get_bike_name(race_slots[1]), "125"), nullptr);
  EXPECT_NE(strstr(rider_get_bike_name(race_slots[2]), "250"), nullptr);
  // Series robots keep the asked number; number 25 is roster entry 5.
  EXPECT_STREQ(rider_get_number(race_slots[3]), "25");
  // A robot asked for by number takes its roster entry whatever the shuffle drew, so the entry has
  // to be moved into this slot's place. A plain overwrite could leave 5 in two places, which the
  // count of different entries below would catch if both were among the first six.
  EXPECT_EQ(race_state.race_shuffle[3], 5);
  EXPECT_STREQ(rider_get_number(race_slots[4]), "999");
  // Every robot came from a different roster position.
  std::set<int32_t> used(race_state.race_shuffle, race_state.race_shuffle + 6);
  EXPECT_EQ(used.size(), 6u);
  // "--practice" gives every robot the tester.
  race_settings.practice = 1;
  race_reset(&l, 0, 0, 0, 3, 0);
  EXPECT_EQ(race_slots[0]->personality, 4);
}

TEST(RaceReset, GridPositions) {
  race_on_rabbithill scope;
  race_lineup l = lineup_of({1});
  race_reset(&l, 0, 0, 0, 3, 0);
  // The real slot count is kept because the test changes it below and must put it back.
  const int32_t G = track.slots.count;
  ASSERT_EQ(G, 20);
  float x0, z0, h0, x, z, h;
  lineup_grid_position(0, &x0, &z0, &h0);
  EXPECT_FLOAT_EQ(h0, track.slots.angle[0]);
  // Adding the sine and cosine of the heading moves backwards from the gate, so the front row
  // stands 0.625 ft behind its slot.
  EXPECT_NEAR(x0, track.slots.position[0][0] + 0.625f * std::sin(h0), 1e-4f);
  EXPECT_NEAR(z0, track.slots.position[0][2] + 0.625f * std::cos(h0), 1e-4f);
  lineup_grid_position(G, &x, &z, &h);  // one row back
  EXPECT_NEAR(std::hypot(x - x0, z - z0), 10.0f, 1e-3f);
  // With 20 slots, index 41 is slot 1 (41 % 20) two rows back (41 / 20), so 2 * 10 + 0.625 =
  // 20.625 ft.
  lineup_grid_position(2 * G + 1, &x, &z, &h);
  EXPECT_NEAR(x, track.slots.position[1][0] + 20.625f * std::sin(h), 1e-3f);
  // With 4 slots, race slot 5 stands 10.625 ft behind slot 1.
  track.slots.count = 4;
  lineup_grid_position(5, &x, &z, &h);
  EXPECT_NEAR(x, track.slots.position[1][0] + 10.625f * std::sin(h), 1e-3f);
  EXPECT_NEAR(z, track.slots.position[1][2] + 10.625f * std::cos(h), 1e-3f);
  track.slots.count = 0;  // no slots: along the middle of the field
  lineup_grid_position(3, &x, &z, &h);
  EXPECT_FLOAT_EQ(x, world_terrain.field_size / 2 + 15);
  EXPECT_FLOAT_EQ(z, world_terrain.field_size / 2);
  EXPECT_EQ(h, 0.0f);
  track.slots.count = G;
  // The local rider's start position is its frame's, close to its point.
  const dReal *p = dBodyGetPosition(race_slots[0]->bodies[body_frame]);
  // The false-start rule measures from this position, so it must equal the frame's exactly; the
  // grid point itself lies up to a few feet away.
  EXPECT_EQ(race_state.start_position[0], (float)p[0]);
  EXPECT_LT(std::hypot(p[0] - x0, p[2] - z0), 4.0);
}

TEST(RaceReset, PlacedBikeRisesInQuarterFeetUntilFree) {
  race_on_rabbithill scope;
  race_lineup l = lineup_of({1});
  race_reset(&l, 0, 0, 0, 3, 0);
  rider *r = race_slots[0];
  // A steep spot: the side of a jump face, found by the largest height step.
  const terrain_state &t = world_terrain;
  int32_t S = t.grid_size, best = 0;
  float steepest = 0;
  // Only the middle half of the grid is searched in both directions, which keeps the bike clear of
  // the field's edges.
  for (int32_t j = S / 4; j < 3 * S / 4; j++)
    for (int32_t i = S / 4; i < 3 * S / 4 - 1; i++) {
      float d = std::fabs(t.heights[j * S + i + 1] - t.heights[j * S + i]);
      if (d > steepest) {
        steepest = d;
        best = j * S + i;
      }
    }
  // The index is row times grid size plus column; the half puts the point in the middle of the
  // cell, between the two heights compared.
  float x = (best % S + 0.5f) * t.cell_spacing, z = (best / S + 0.5f) * t.cell_spacing;
  float grid_y = t.heights[best];
  race_place_rider(r, x, z, 1.0f);
  EXPECT_EQ(rider_collide_terrain(r), 0);
  float placed = (float)dBodyGetPosition(r->bodies[body_frame])[1];
  // The placing is repeated by hand without the rise. Translating moves the rider by an offset, so
  // it has to be reset first or the offsets would add up.
  rider_reset(r);
  rider_rotate(r, 0, 1, 0, 1.0f);
  rider_translate(r, x, grid_y, z);
  float at_grid = (float)dBodyGetPosition(r->bodies[body_frame])[1];
  // The frame's height over the unraised one, in quarter feet: 0.75 ft higher is 3 steps. Anything
  // but a whole number means the rise was not made in such steps.
  float steps = (placed - at_grid) / 0.25f;
  EXPECT_NEAR(steps, std::round(steps), 1e-3f);
  // Without at least one step the check below would put the bike under its starting height and
  // prove nothing.
  ASSERT_GE(std::round(steps), 1.0f);  // it had to rise here
  rider_reset(r);
  rider_rotate(r, 0, 1, 0, 1.0f);
  rider_translate(r, x, grid_y + 0.25f * (std::round(steps) - 1), z);
  EXPECT_NE(rider_collide_terrain(r), 0);  // a step lower still touches
  // The collision check that touched has left contact joints in the group; they are destroyed so
  // that none outlives the test.
  dJointGroupEmpty(physics_contact_group);
}

TEST(RaceReset, TimeTrialStartsAtTheGateBeforeTheLine) {
  race_on_rabbithill scope;
  // A null lineup asks for a time trial, which puts the local rider alone in slot 0 and starts the
  // clock at its own tick instead of 0.
  race_reset(nullptr, 0, 0, 0, 1000, 0);
  EXPECT_EQ(race_state.time_trial, 1);
  EXPECT_EQ(race_state.tick, RACE_TIME_TRIAL_TICK);
  ASSERT_TRUE(race_slots[0]);
  EXPECT_EQ(race_slot_kind[0], RACE_KIND_LOCAL);
  // The gates before the starting one count as passed: with 12 entries in the first lap that is
  // 10, and the rider stands at entry 10, the last but one.
  EXPECT_EQ(race_slots[0]->gates_passed, track.first_lap_count - 2);
  const track_checkpoint &c = track.checkpoints[track.gate_sequence[track.first_lap_count - 2]];
  const dReal *p = dBodyGetPosition(race_slots[0]->bodies[body_frame]);
  EXPECT_LT(std::hypot(p[0] - c.centre[0], p[2] - c.centre[2]), 4.0);
  for (int s = 1; s < RACE_SLOTS; s++) EXPECT_EQ(race_slots[s], nullptr);
}

TEST(RaceReset, TrackThatFailsToLoadEndsTheReset) {
  race_on_rabbithill scope;
  race_lineup l = lineup_of({1, 2});
  // A missing folder, a path leading upwards and an absolute path must all end the same way, with
  // no riders made.
  for (const char *name : {"nosuchtrack", "../rabbithill", "/etc"}) {
    race_settings.chosen_track = name;
    race_reset(&l, 0, 0, 0, 3, 0);
    EXPECT_EQ(race_slots[0], nullptr) << name;
    EXPECT_EQ(race_slots[1], nullptr) << name;
  }
  EXPECT_FALSE(track_is_loaded());
  // The next good start loads the track and races.
  race_settings.chosen_track = "rabbithill";
  // The failed starts must leave nothing behind that stops the same lineup from racing.
  race_reset(&l, 0, 0, 0, 3, 0);
  EXPECT_TRUE(track_is_loaded());
  EXPECT_NE(race_slots[1], nullptr);
}
