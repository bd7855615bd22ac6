// ODE's world step on several threads, deterministically: our own threading
// implementation for dWorldSetStepThreadingImplementation. A call posted from
// inside a call runs on the thread that posted it, so everything ODE does for
// one island stays on the thread that picked the island up, in the order it
// was posted; other threads only take the calls posted from outside.
#pragma once
#include <ode/ode.h>

// The most threads a world steps on.
constexpr int STEP_THREADS_MAX = 8;
// The machine's cores, at most STEP_THREADS_MAX, at least 1.
int step_threads_core_count();
// The thread count the game steps on unless asked otherwise: the one that
// measured fastest for a full field, at most the machine's cores.
int step_threads_default_count();
// Steps `world` on `count` threads (1 = ODE's own single-threaded stepping,
// no pool). Replaces any pool set before; count is held to 1..STEP_THREADS_MAX.
void step_threads_use(dWorldID world, int count);
// The thread count in use (1 when none was set).
int step_threads_count();
// Stops the pool's threads and hands the world back to single-threaded stepping.
void step_threads_stop(dWorldID world);

// Runs fn(context, k) for every k in [0, tasks) on at most `threads` of the
// pool's threads, the calling thread one of them, and returns when all are
// done. Which thread runs which task is not fixed: a task must write only
// its own results. Without a pool (or asked for one thread, or from inside
// a task) the tasks run in order on the calling thread.
// `first` (when not null) runs first(first_context) on the calling thread
// once the tasks are handed out, before that thread joins them: work of its
// own that the tasks neither read nor write.
void step_threads_run(int tasks, int threads, void (*fn)(void *context, int task), void *context,
                      void (*first)(void *first_context) = nullptr, void *first_context = nullptr);
// Two rounds of tasks in one run: every before(context, k) is done before
// between(context) runs (once, on the thread that finished the last of them,
// any pool thread), and after(context, k) runs for every k only when between
// returned true, each only once between has returned. Returns between's
// answer. `first` as for step_threads_run; one thread: in that order.
bool step_threads_run_two(int tasks, int threads, void (*before)(void *context, int task),
                          bool (*between)(void *context), void (*after)(void *context, int task), void *context,
                          void (*first)(void *first_context) = nullptr, void *first_context = nullptr);
// The call records the pool has made (0 without a pool): they are reused,
// so this stays bounded however many steps and runs go through the pool.
int step_threads_records();
// The pool thread running the caller, 0..step_threads_count()-1 (0 outside
// any task): an index for per-thread scratch.
int step_threads_this_thread();
// A clock on the pool's calls of one name, for benchmarks (off unless asked):
// while `name` is set (null: off), every call posted under that name is
// timed. step_threads_timed_calls gives, since the clock was set, the sum of
// their times and, summed over the marks step_threads_timed_mark made (one
// per world step), the longest single call between two marks, in seconds.
void step_threads_time_calls(const char *name);
struct step_threads_call_times {
  double sum = 0;      // every timed call
  double longest = 0;  // the longest call of each marked stretch, summed
  long marks = 0;
};
step_threads_call_times step_threads_timed_calls();
void step_threads_timed_mark();
