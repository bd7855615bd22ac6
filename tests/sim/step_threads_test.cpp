// The world stepped on a pool of threads rides exactly as on one, also when
// the pool is replaced, stopped and restarted between steps and the number
// of threads a step may use changes from step to step. The world: many small
// islands (chains of bodies hung from the ground by limited hinges, each
// set swinging differently), so every step has work for every thread. And
// the pool's task runs do every task once, on no more threads than asked.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "sim/body_hash.h"
#include "sim/physics_world.h"
#include "sim/step_threads.h"

namespace {

const int kChains = 48;
const int kLinks = 3;
const int kSteps = 240;

using body_hash::mix;

struct chains {
  std::vector<dBodyID> bodies;
  chains() {
    for (int c = 0; c < kChains; c++) {
      dBodyID above = nullptr;
      for (int k = 0; k < kLinks; k++) {
        dBodyID b = dBodyCreate(physics_world);
        dMass m;
        dMassSetBoxTotal(&m, 1 + 0.1 * k, 0.2, 1, 0.2);
        dBodySetMass(b, &m);
        dBodySetPosition(b, 3.0 * c, -1.0 - k, 0);
        dBodySetAngularVel(b, 0.3 * (c % 7) - 0.9, 0.05 * k, 2.0 - 0.1 * c);
        dJointID j = dJointCreateHinge(physics_world, nullptr);
        dJointAttach(j, b, above);
        dJointSetHingeAnchor(j, 3.0 * c, -0.5 - k, 0);
        dJointSetHingeAxis(j, 0, 0, 1);
        dJointSetHingeParam(j, dParamLoStop, -0.4);
        dJointSetHingeParam(j, dParamHiStop, 0.4);
        bodies.push_back(b);
        above = b;
      }
    }
  }
  uint64_t hash() const {
    uint64_t h = body_hash::START;
    for (dBodyID b : bodies) {
      body_hash::mix_body(&h, b);
    }
    return h;
  }
};

// Steps a new world; threads_at(step) and islands_at(step) say what each
// step is given (a changed thread count replaces the pool before the step).
template <typename Threads, typename Islands>
std::vector<uint64_t> trail(Threads threads_at, Islands islands_at) {
  physics_world_open();
  std::vector<uint64_t> out;
  {
    chains world;
    for (int s = 0; s < kSteps; s++) {
      const int t = threads_at(s);
      if (t != physics_world_threads()) physics_world_set_threads(t);
      physics_world_step(islands_at(s));
      out.push_back(world.hash());
    }
  }
  physics_world_close();
  return out;
}

}  // namespace

TEST(StepThreads, SmallIslandsRideTheSameWhateverTheThreadsAndTheirChanges) {
  const std::vector<uint64_t> one = trail([](int) { return 1; }, [](int) { return kChains; });
  ASSERT_EQ(one.size(), (size_t)kSteps);
  EXPECT_NE(one.front(), one.back());

  const struct {
    const char *name;
    int (*threads)(int);
    int (*islands)(int);
    int share;  // islands per thread
  } cases[] = {
      {"four threads, every step on all", [](int) { return 4; }, [](int) { return kChains; }, 0},
      {"eight threads, the step's share changing", [](int) { return 8; }, [](int s) { return (s * 7) % 130; }, 16},
      {"the pool replaced and stopped between steps",
       [](int s) {
         static const int counts[] = {1, 3, 8, 1, 2, 5, 1, 8};
         return counts[(s / 16) % 8];
       },
       [](int s) { return s % 3 == 0 ? 1 : kChains; }, 8},
  };
  for (const auto &c : cases) {
    physics_world_set_islands_per_thread(c.share);
    const std::vector<uint64_t> many = trail(c.threads, c.islands);
    ASSERT_EQ(many.size(), one.size()) << c.name;
    for (size_t i = 0; i < one.size(); i++) ASSERT_EQ(one[i], many[i]) << c.name << ": apart at step " << i + 1;
  }
}

TEST(StepThreads, AStepUsesOneThreadPerShareOfIslands) {
  // The share is held to 0 (every thread) or more, and a closed world
  // returns to the default.
  physics_world_open();
  physics_world_set_islands_per_thread(-5);
  EXPECT_EQ(physics_world_islands_per_thread(), 0);
  physics_world_set_islands_per_thread(10);
  EXPECT_EQ(physics_world_islands_per_thread(), 10);
  physics_world_set_threads(4);
  const struct {
    int islands;
    unsigned threads;
  } cases[] = {{0, 1}, {9, 1}, {10, 1}, {25, 2}, {39, 3}, {40, 4}, {400, 4}};
  for (const auto &c : cases) {
    physics_world_step(c.islands);
    EXPECT_EQ(dWorldGetStepIslandsProcessingMaxThreadCount(physics_world), c.threads) << c.islands;
  }
  physics_world_close();
  EXPECT_EQ(physics_world_islands_per_thread(), PHYSICS_ISLANDS_PER_THREAD);
}

TEST(StepThreads, RunDoesEveryTaskOnceOnAtMostTheThreadsAsked) {
  // Each task counts itself and notes the pool thread that ran it; the runs
  // repeat, so a wait left set or a task record reused too early shows.
  // Where every pool thread takes part (4 of 4 for 37 tasks, 2 of 2 for 5)
  // the tasks go out in one block per thread, of unequal lengths.
  const struct {
    int pool, asked, tasks;
  } cases[] = {{1, 1, 5}, {4, 4, 0}, {4, 4, 1}, {4, 2, 37}, {4, 4, 37}, {2, 8, 5}, {8, 8, 3}, {8, 8, 200}, {3, 16, 50}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.pool << " threads, " << c.asked << " asked, " << c.tasks << " tasks");
    physics_world_open();
    physics_world_set_threads(c.pool);
    struct run {
      std::vector<std::atomic<int>> done;
      std::vector<std::atomic<int>> thread_used;
      std::thread::id caller = std::this_thread::get_id();
      int first_calls = 0, first_elsewhere = 0;
      explicit run(size_t n) : done(n), thread_used(8) {}
    } r((size_t)c.tasks);
    // Never a thread beyond the pool, and within one run never more threads
    // than asked for (a later run may be served by other pool threads: a
    // worker still spinning from the last one can take its call).
    const int most = c.pool < c.asked ? c.pool : c.asked;
    for (int round = 0; round < 50; round++) {
      for (auto &d : r.done) d.store(0);
      for (auto &u : r.thread_used) u.store(0);
      r.first_calls = r.first_elsewhere = 0;
      // Every other round the calling thread has work of its own first.
      auto first = [](void *context) {
        run *p = static_cast<run *>(context);
        p->first_calls++;
        if (std::this_thread::get_id() != p->caller) p->first_elsewhere++;
      };
      step_threads_run(c.tasks, c.asked,
                       [](void *context, int k) {
                         run *p = static_cast<run *>(context);
                         p->done[(size_t)k].fetch_add(1);
                         p->thread_used[(size_t)step_threads_this_thread()].store(1);
                       },
                       &r, round % 2 ? +first : nullptr, &r);
      for (int k = 0; k < c.tasks; k++) ASSERT_EQ(r.done[(size_t)k].load(), 1) << "task " << k << ", round " << round;
      EXPECT_EQ(r.first_calls, round % 2) << "round " << round;
      EXPECT_EQ(r.first_elsewhere, 0) << "round " << round;
      int used = 0;
      for (int t = 0; t < 8; t++) {
        if (r.thread_used[(size_t)t].load()) used++;
        if (t >= c.pool) {
          EXPECT_EQ(r.thread_used[(size_t)t].load(), 0) << t << ", round " << round;
        }
      }
      EXPECT_LE(used, most) << "round " << round;
    }
    EXPECT_EQ(step_threads_this_thread(), 0);
    physics_world_close();
  }
}

TEST(StepThreads, RunOfTwoRoundsStartsTheSecondAfterTheWholeFirstAndOnlyWhenLetGo) {
  // Every first-round task is done before `between` runs, once; the second
  // round runs only when it said so, every task once and each only after
  // `between` has returned. Short first-round tasks against a slow one show
  // a thread that goes on before the others' tasks are done.
  const struct {
    int pool, asked, tasks;
    bool go;
  } cases[] = {{1, 1, 5, true},   {1, 1, 5, false},  {4, 4, 0, true},  {4, 4, 1, true},  {4, 4, 37, true},
               {4, 4, 37, false}, {4, 2, 37, true},  {8, 8, 3, false}, {8, 8, 200, true}, {3, 16, 50, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.pool << " threads, " << c.asked << " asked, " << c.tasks << " tasks, go "
                                    << c.go);
    physics_world_open();
    physics_world_set_threads(c.pool);
    struct run {
      std::vector<std::atomic<int>> before, after;
      std::atomic<int> between_calls{0}, early_between{0}, early_after{0};
      std::atomic<bool> opened{false};
      bool go = true;
      int first_calls = 0;
      explicit run(size_t n) : before(n), after(n) {}
    } r((size_t)c.tasks);
    r.go = c.go;
    for (int round = 0; round < 30; round++) {
      for (auto &d : r.before) d.store(0);
      for (auto &d : r.after) d.store(0);
      r.between_calls = r.early_between = r.early_after = 0;
      r.opened = false;
      r.first_calls = 0;
      auto first = [](void *context) { static_cast<run *>(context)->first_calls++; };
      const bool went = step_threads_run_two(
          c.tasks, c.asked,
          [](void *context, int k) {
            run *p = static_cast<run *>(context);
            if (k == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            p->before[(size_t)k].fetch_add(1);
          },
          [](void *context) {
            run *p = static_cast<run *>(context);
            for (auto &d : p->before)
              if (d.load() != 1) p->early_between++;
            p->between_calls++;
            p->opened = true;
            return p->go;
          },
          [](void *context, int k) {
            run *p = static_cast<run *>(context);
            if (!p->opened.load()) p->early_after++;
            p->after[(size_t)k].fetch_add(1);
          },
          &r, round % 2 ? +first : nullptr, &r);
      EXPECT_EQ(went, c.go) << "round " << round;
      EXPECT_EQ(r.between_calls.load(), 1) << "round " << round;
      EXPECT_EQ(r.early_between.load(), 0) << "round " << round;
      EXPECT_EQ(r.early_after.load(), 0) << "round " << round;
      EXPECT_EQ(r.first_calls, round % 2) << "round " << round;
      for (int k = 0; k < c.tasks; k++) {
        ASSERT_EQ(r.before[(size_t)k].load(), 1) << "task " << k << ", round " << round;
        ASSERT_EQ(r.after[(size_t)k].load(), c.go ? 1 : 0) << "task " << k << ", round " << round;
      }
    }
    EXPECT_EQ(step_threads_this_thread(), 0);
    physics_world_close();
  }
}

TEST(StepThreads, CallRecordsAreReusedRunAfterRunAndStepAfterStep) {
  // The stepping thread posts a run's calls and the workers finish most of
  // them: each record must come back to the thread that made it, or that
  // thread makes new ones every run and the pool grows for as long as it
  // lives.
  physics_world_open();
  physics_world_set_threads(8);
  // A run of 8 calls and the one that waits for them needs at most 9.
  auto nothing = [](void *, int) {};
  for (int round = 0; round < 2000; round++) step_threads_run(8, 8, nothing, nullptr);
  EXPECT_GT(step_threads_records(), 0);
  EXPECT_LE(step_threads_records(), 9);
  physics_world_close();
  EXPECT_EQ(step_threads_records(), 0);

  // ODE's own calls, posted from inside calls on every thread: how many are
  // under way at once depends on timing, but not on how long the world runs.
  physics_world_open();
  physics_world_set_islands_per_thread(0);
  physics_world_set_threads(4);
  {
    chains world;
    for (int s = 0; s < 40; s++) physics_world_step(kChains);
    const int warm = step_threads_records();
    for (int s = 0; s < 400; s++) physics_world_step(kChains);
    EXPECT_LE(step_threads_records(), warm + 32);
  }
  physics_world_close();
}

TEST(StepThreads, WorkersParkedBetweenRunsAllWakeForTheNext) {
  // Between runs the workers spin a while and then park (a game's ticks are
  // milliseconds apart). Each task of a run waits until every thread of the
  // pool holds one of its tasks: a worker left parked leaves the run
  // waiting, which the calling thread alone never ends (the wait gives up
  // after 10 s and the test fails). A pause shorter than the spins only
  // skips the parking; the test then passes without showing anything.
  for (int threads : {2, 4, 8}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    physics_world_open();
    physics_world_set_threads(threads);
    struct gathering {
      std::atomic<unsigned> seen{0};
      unsigned all = 0;
      std::atomic<int> gave_up{0};
    };
    for (int round = 0; round < 4; round++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      gathering g;
      g.all = (1u << threads) - 1;
      step_threads_run(threads, threads,
                       [](void *context, int) {
                         gathering *p = static_cast<gathering *>(context);
                         p->seen.fetch_or(1u << step_threads_this_thread());
                         const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                         while (p->seen.load() != p->all)
                           if (std::chrono::steady_clock::now() > give_up) {
                             p->gave_up.fetch_add(1);
                             return;
                           }
                       },
                       &g);
      EXPECT_EQ(g.gave_up.load(), 0) << "round " << round;
      EXPECT_EQ(g.seen.load(), g.all) << "round " << round;
    }
    physics_world_close();
  }
}

TEST(StepThreads, CallClockTimesTheNamedCallsAndTheLongestOfEachStep) {
  // The benchmark's floor under a step: ODE's dense stepper solves each
  // island in one call of this name. Off, or with a name no call has,
  // nothing is timed; a step is marked either way only while it is on.
  physics_world_open();
  physics_world_set_islands_per_thread(0);
  physics_world_set_threads(4);
  {
    chains world;
    step_threads_time_calls("StepIsland Stage3");
    for (int s = 0; s < 20; s++) physics_world_step(kChains);
    const step_threads_call_times on = step_threads_timed_calls();
    EXPECT_EQ(on.marks, 20);
    EXPECT_GT(on.longest, 0.0);
    // Each step's longest is one of its kChains solves.
    EXPECT_LE(on.longest, on.sum);
    EXPECT_GE(on.longest * kChains, on.sum * (1 - 1e-9));

    step_threads_time_calls("no call has this name");
    for (int s = 0; s < 5; s++) physics_world_step(kChains);
    EXPECT_EQ(step_threads_timed_calls().marks, 5);
    EXPECT_EQ(step_threads_timed_calls().sum, 0.0);

    step_threads_time_calls(nullptr);
    for (int s = 0; s < 5; s++) physics_world_step(kChains);
    const step_threads_call_times off = step_threads_timed_calls();
    EXPECT_EQ(off.marks, 0);
    EXPECT_EQ(off.sum, 0.0);
    EXPECT_EQ(off.longest, 0.0);
  }
  physics_world_close();
}
