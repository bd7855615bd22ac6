// The world step on several threads gives the same race as on one: a bunched
// field leaves the grid on the default track, once stepped on one thread and
// once on four, and a hash of every body of every rider after each tick must
// be equal in the two runs, for 3072 ticks (24 s of racing), and so must
// the roost particles. KV_LONG_TEST: six
// minutes in the sanitizer build on a loaded machine, two and a half in Release.
// The same for a race of robot riders from the grid to the results, where the
// riders' own steps run on the threads too and wait for their turn for the
// racing lines, the random numbers of the start, gate passes and the finish.
// And for 40 riders of which one is thrown into a physics fault in the
// pile-up (the guard resets it during the collision passes, after the order
// of the tick was first found from the riders as they were).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "rabbithill_fixture.h"
#include "race/autopilot.h"
#include "race/race_tick.h"
#include "sim/body_hash.h"
#include "sim/particles.h"
#include "sim/rider_guard.h"
#include "sim/step_threads.h"

using namespace rabbithill_fixture;

namespace {

const int32_t kRiders = 160;
const int32_t kTicks = 3072;
const int32_t kRobots = 24;
const int32_t kFaultRiders = 40, kFaultTicks = 400, kFaultTick = 260, kFaultSlot = 5;

using body_hash::mix;

// Roost's particles: the live ones in list order (the pool moves them while
// the riders step on the threads, after the steps on one).
void mix_particles(uint64_t *h) {
  mix(h, (double)particle_live_count());
  for (const particle *p = particle_live_first(); p; p = p->next)
    for (float c : p->position) mix(h, (double)c);
}

uint64_t hash_of_field() {
  uint64_t h = body_hash::START;
  for (int32_t s = 0; s < RACE_SLOTS; s++) {
    const rider *r = race_slots[s];
    if (!r) continue;
    for (int b = 0; b < RIDER_BODIES; b++) {
      dBodyID body = r->bodies[b];
      body_hash::mix_body(&h, body);
    }
    mix(&h, (double)r->gates_passed);
    mix(&h, (double)r->finished);
    mix(&h, (double)r->robot_path.count);
  }
  mix_particles(&h);
  return h;
}

// Robots with the recorded racing lines race one lap; one hash per tick
// over every body, gate count, finish and robot path, and at the end one
// over the results table.
std::vector<uint64_t> robot_trail_here(int threads) {
  std::vector<uint64_t> trail;
  race_on_rabbithill scope;
  physics_world_set_threads(threads);
  // Every thread on every step: the field is small enough for one otherwise.
  physics_world_set_islands_per_thread(0);
  autopilot_install();
  race_lineup l{};
  for (int32_t s = 0; s < kRobots; s++) l.entries[s] = LINEUP_ROBOT;
  race_state.tick = 0;  // the random draws of a race are seeded with the tick it starts at
  race_reset(&l, 0, 0, 0, 1, 0);
  EXPECT_GT(lines_section_count(), 0);
  const race_tick_step_counts before = race_tick_step_counters();
  const int32_t limit = race_state.drop_tick + 128 * 60 * 6;
  while (race_state.tick < limit && !race_state.results_final) {
    race_tick();
    trail.push_back(hash_of_field());
  }
  EXPECT_TRUE(race_state.results_final);
  const race_tick_step_counts after = race_tick_step_counters();
  if (threads > 1) {
    // The riders' steps went out to the threads, and some waited their turn.
    EXPECT_GT(after.threaded_ticks - before.threaded_ticks, (int64_t)trail.size() / 2);
    EXPECT_GT(after.waited_steps - before.waited_steps, 0);
    // Near the finish the riders' checks sent ticks in turn.
    EXPECT_GT(after.asked_in_turn_ticks - before.asked_in_turn_ticks, 0);
  } else {
    EXPECT_EQ(after.threaded_ticks, before.threaded_ticks);
  }
  uint64_t h = body_hash::START;
  for (int32_t e = 0; e < race_state.running_count; e++) {
    mix(&h, (double)race_state.final_order[e].slot);
    mix(&h, (double)race_state.final_order[e].tick);
  }
  trail.push_back(h);
  return trail;
}

// One hash per tick over every body's position, orientation and velocities;
// with `fault_tick` at or above 0, one rider's frame gets a velocity that is
// not a number just before that tick.
std::vector<uint64_t> trail_here(int threads, int32_t riders = kRiders, int32_t ticks = kTicks,
                                 int32_t fault_tick = -1) {
  std::vector<uint64_t> trail;
  race_on_rabbithill scope;
  physics_world_set_threads(threads);
  EXPECT_EQ(physics_world_threads(), threads);
  race_services.autopilot_tick = follow_gates;
  race_services.autopilot_tick_part = follow_gates_part;
  race_lineup l{};
  for (int32_t s = 0; s < riders; s++) l.entries[s] = LINEUP_ROBOT;
  race_reset(&l, 0, 0, 0, 1, 0);
  for (int32_t s = 0; s < riders; s++) {
    EXPECT_TRUE(race_slots[s]);
    if (!race_slots[s]) return trail;
    controller_setup(race_slots[s]);
  }
  race_state.drop_tick = 64;
  int32_t most_particles = 0;
  while (race_state.tick < ticks) {
    const bool fault = race_state.tick == fault_tick;
    if (fault) dBodySetLinearVel(race_slots[kFaultSlot]->bodies[body_frame], NAN, 0, 0);
    race_tick();
    if (fault) {
      EXPECT_TRUE(rider_state_finite(race_slots[kFaultSlot])) << "the guard did not reset the rider";
    }
    uint64_t h = body_hash::START;
    for (int32_t s = 0; s < riders; s++)
      for (int b = 0; b < RIDER_BODIES; b++) {
        dBodyID body = race_slots[s]->bodies[b];
        body_hash::mix_body(&h, body);
      }
    mix_particles(&h);
    trail.push_back(h);
    most_particles = std::max(most_particles, particle_live_count());
  }
  EXPECT_GT(most_particles, 0) << "no roost to compare";
  if (threads > 1) {
    EXPECT_GT(race_tick_step_counters().threaded_ticks, ticks / 2);
  }
  return trail;
}

// A race run in a child process, so that each run starts from the same state
// (a race leaves learnt lines and other state behind it); the trail comes
// back through a pipe (a few kilobytes: the child never waits on it).
struct child_run {
  pid_t pid;
  int fd;
  int threads;
};

enum run_kind { BUNCHED, ROBOTS, FAULT };

child_run start_run(int threads, run_kind kind = BUNCHED) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    const std::vector<uint64_t> trail = kind == ROBOTS  ? robot_trail_here(threads)
                                        : kind == FAULT ? trail_here(threads, kFaultRiders, kFaultTicks, kFaultTick)
                                                        : trail_here(threads);
    const char *bytes = reinterpret_cast<const char *>(trail.data());
    size_t left = trail.size() * sizeof(uint64_t);
    while (left > 0) {
      const ssize_t n = write(fds[1], bytes, left);
      if (n <= 0) _exit(1);
      bytes += n;
      left -= (size_t)n;
    }
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  close(fds[1]);
  return child_run{child, fds[0], threads};
}

std::vector<uint64_t> finish_run(const child_run &run) {
  std::vector<uint64_t> trail;
  uint64_t h;
  size_t got = 0;
  char *into = reinterpret_cast<char *>(&h);
  ssize_t n;
  while ((n = read(run.fd, into + got, sizeof h - got)) > 0)
    if ((got += (size_t)n) == sizeof h) {
      trail.push_back(h);
      got = 0;
    }
  close(run.fd);
  int status = 0;
  EXPECT_EQ(waitpid(run.pid, &status, 0), run.pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run on " << run.threads << " threads failed";
  return trail;
}

}  // namespace

TEST(StepThreads, BunchedFieldRidesTheSameOnOneAndOnFourThreads) {
  const child_run run_one = start_run(1), run_four = start_run(4);
  const std::vector<uint64_t> one = finish_run(run_one);
  const std::vector<uint64_t> four = finish_run(run_four);
  ASSERT_EQ(one.size(), (size_t)kTicks);
  ASSERT_EQ(one.size(), four.size());
  for (size_t i = 0; i < one.size(); i++) ASSERT_EQ(one[i], four[i]) << "the runs ride apart at tick " << i + 1;
}

TEST(StepThreads, RobotsRaceTheSameOnOneAndOnFourThreads) {
  const child_run run_one = start_run(1, ROBOTS), run_four = start_run(4, ROBOTS);
  const std::vector<uint64_t> one = finish_run(run_one);
  const std::vector<uint64_t> four = finish_run(run_four);
  ASSERT_GT(one.size(), 1u);
  for (size_t i = 0; i + 1 < one.size() && i + 1 < four.size(); i++)
    ASSERT_EQ(one[i], four[i]) << "the races ride apart at tick " << i + 1;
  ASSERT_EQ(one.size(), four.size()) << "the races end at different ticks";
  EXPECT_EQ(one.back(), four.back()) << "the results differ";
}

TEST(StepThreads, CountIsHeldToOneToEightAndTheDefaultIsAtLeastOne) {
  physics_world_open();
  const struct {
    int asked, used;
  } cases[] = {{0, 1}, {-3, 1}, {1, 1}, {3, 3}, {8, 8}, {64, 8}};
  for (const auto &c : cases) {
    physics_world_set_threads(c.asked);
    EXPECT_EQ(physics_world_threads(), c.used) << c.asked;
  }
  EXPECT_GE(step_threads_default_count(), 1);
  EXPECT_LE(step_threads_default_count(), 8);
  physics_world_close();
  EXPECT_EQ(physics_world_threads(), 1);
}

TEST(StepThreads, ARiderResetByTheGuardInThePileUpRidesTheSameOnOneAndOnFourThreads) {
  const child_run run_one = start_run(1, FAULT), run_four = start_run(4, FAULT);
  const std::vector<uint64_t> one = finish_run(run_one);
  const std::vector<uint64_t> four = finish_run(run_four);
  ASSERT_EQ(one.size(), (size_t)kFaultTicks);
  ASSERT_EQ(one.size(), four.size());
  for (size_t i = 0; i < one.size(); i++) ASSERT_EQ(one[i], four[i]) << "the runs ride apart at tick " << i + 1;
}
