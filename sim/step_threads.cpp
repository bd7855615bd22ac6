#include "sim/step_threads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct call_wait_record {
  std::atomic<bool> done{false};
};

struct call_record {
  dThreadedCallFunction *func;
  void *context;
  dcallindex_t index;
  int home;              // the pool slot whose spare records it belongs to
  int *summary_fault;
  call_record *parent;
  call_wait_record *wait;
  std::atomic<long> count;  // dependencies before it starts; after, itself plus added ones
  std::atomic<bool> failed;
  bool started;
  bool timed;  // the call clock times it (step_threads_time_calls)
  call_record *next;  // in a queue or a spare list
};

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// One look of a short wait: a pause for the first few hundred, then the
// core given up between looks (the thread waited for has most likely lost
// its own: more threads than free cores).
inline void wait_a_little(int *spins) {
  if (++*spins < 256)
    cpu_relax();
  else
    std::this_thread::yield();
}

// A lock held for a few instructions (a queue's push or pop): a thread that
// finds it taken spins rather than sleeping in the kernel, where it would
// lose its core for far longer than the holder keeps the lock. Past a few
// hundred spins the holder has most likely lost its core (more threads than
// cores), so the spinner gives its own up between looks.
class spin_lock {
 public:
  void lock() {
    for (int spins = 0; held_.exchange(true, std::memory_order_acquire);)
      while (held_.load(std::memory_order_relaxed)) wait_a_little(&spins);
  }
  void unlock() { held_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held_{false};
};

struct mutex_group {
  std::vector<std::mutex> mutexes;
  explicit mutex_group(size_t n) : mutexes(n) {}
};

// One thread's own part of the pool. Only its thread touches the queue and
// the spare records, so they need no lock; a record of this slot that
// another thread finished with comes back through `returned`. `sleeping`
// and the condition are how another thread wakes it once it has parked (the
// condition is the stepping thread's alone: workers park on the pool's).
struct alignas(64) thread_slot {
  call_record *head = nullptr, *tail = nullptr;  // ready calls, oldest first
  call_record *spare = nullptr;                  // records to reuse
  std::atomic<call_record *> returned{nullptr};  // given back by other threads
  std::atomic<int> records{0};                   // records made for this slot
  std::atomic<int> sleeping{0};
  std::mutex park_lock;
  std::condition_variable park;
};

// The pool: slot 0 is the thread stepping the world (it works while it
// waits), slots 1..n-1 the workers. A call posted or released by a thread
// goes on that thread's own queue; the calls posted from outside any call
// (ODE's one "islands stepping start" per island thread) go on the shared
// outside queue, the only thing threads take from one another.
struct pool_state {
  int threads = 1;
  std::unique_ptr<thread_slot[]> slots;
  spin_lock outside_lock;
  call_record *outside_head = nullptr, *outside_tail = nullptr;
  std::atomic<int> outside_count{0};
  std::atomic<bool> stopping{false};
  std::vector<std::thread> workers;
  dThreadingFunctionsInfo functions{};
  call_wait_record run_wait;  // step_threads_run's wait for its tasks
  std::mutex workers_park_lock;  // where parked workers wait (see park)
  std::condition_variable workers_park;
};

pool_state *pool = nullptr;

// The call clock (step_threads_time_calls): the name it times (null: off),
// the timed calls' sum, the longest since the last mark and the longest of
// every marked stretch summed, in nanoseconds. The pool's threads add to it
// while a world step runs; the stepping thread sets, marks and reads it
// between steps.
struct call_clock_state {
  const char *name = nullptr;
  std::atomic<int64_t> sum{0}, longest_now{0};
  int64_t longest_sum = 0;
  long marks = 0;
};
call_clock_state call_clock;

int64_t clock_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

thread_local int this_thread_index = -1;  // -1: the stepping thread outside a wait

// Spins before parking: ODE's calls follow one another within microseconds,
// and a race tick's runs are a few hundred microseconds apart (the serial
// replays and rider steps between them), long enough for 2000 spins to run
// out and for every run to pay a wake-up per worker. 20000 keeps the workers
// awake through a tick of a full field; a small field does not wake them.
constexpr int SPINS_BEFORE_PARKING = 20000;

// The stepping thread outside a wait owns slot 0 too.
int own_index() { return this_thread_index > 0 ? this_thread_index : 0; }
thread_slot &own_slot() { return pool->slots[own_index()]; }

// A record from this thread's spares, else from those other threads gave
// back, else a new one.
call_record *take_record() {
  thread_slot &s = own_slot();
  call_record *c = s.spare;
  if (!c) c = s.returned.exchange(nullptr, std::memory_order_acquire);
  if (!c) {
    c = new call_record;
    c->home = own_index();
    s.records.fetch_add(1, std::memory_order_relaxed);
    return c;
  }
  s.spare = c->next;
  return c;
}

// A record goes back to the slot it was taken from: the stepping thread
// posts the calls from outside and workers finish most of them, and kept
// by those workers, its records would have to be made again every run.
void give_back(call_record *c) {
  if (c->home == own_index()) {
    thread_slot &s = own_slot();
    c->next = s.spare;
    s.spare = c;
    return;
  }
  std::atomic<call_record *> &to = pool->slots[c->home].returned;
  call_record *top = to.load(std::memory_order_relaxed);
  do
    c->next = top;
  while (!to.compare_exchange_weak(top, c, std::memory_order_release, std::memory_order_relaxed));
}

void push(call_record *&head, call_record *&tail, call_record *c) {
  c->next = nullptr;
  if (tail)
    tail->next = c;
  else
    head = c;
  tail = c;
}

call_record *pop(call_record *&head, call_record *&tail) {
  call_record *c = head;
  if (!c) return nullptr;
  head = c->next;
  if (!head) tail = nullptr;
  return c;
}

// Wakes slot k if it has parked; true when it had. (Only the stepping
// thread, slot 0, parks on its own condition; see park.)
bool wake(int k) {
  thread_slot &s = pool->slots[k];
  if (s.sleeping.exchange(0) != 1) return false;
  { std::lock_guard<std::mutex> held(s.park_lock); }
  s.park.notify_one();
  return true;
}

// Wakes up to n parked workers: their flags are cleared one by one, then a
// single broadcast on the workers' shared condition wakes them together.
// One wake-up call per worker, one after another, cost the stepping thread
// tens of microseconds each, and in the game the workers park between
// ticks, so every tick's first run paid them all.
void wake_workers(int n) {
  int woken = 0;
  for (int k = 1; k < pool->threads && woken < n; k++)
    if (pool->slots[k].sleeping.exchange(0) == 1) woken++;
  if (woken == 0) return;
  { std::lock_guard<std::mutex> held(pool->workers_park_lock); }
  pool->workers_park.notify_all();
}

// Parks slot `me` until woken, unless `more_work` already holds. Workers
// share one condition (a worker woken with its flag still set parks again);
// the stepping thread has its own, since it is woken alone.
template <typename Check>
void park(int me, Check more_work) {
  thread_slot &s = pool->slots[me];
  s.sleeping.store(1);
  if (more_work() || pool->stopping.load()) {
    s.sleeping.store(0);
    return;
  }
  std::mutex &lock = me > 0 ? pool->workers_park_lock : s.park_lock;
  std::condition_variable &wakes = me > 0 ? pool->workers_park : s.park;
  std::unique_lock<std::mutex> held(lock);
  while (s.sleeping.load() == 1 && !pool->stopping.load()) wakes.wait(held);
}

void make_ready(call_record *c) {
  if (this_thread_index >= 0) {
    thread_slot &s = pool->slots[this_thread_index];
    push(s.head, s.tail, c);
    return;
  }
  pool->outside_lock.lock();
  push(pool->outside_head, pool->outside_tail, c);
  pool->outside_lock.unlock();
  pool->outside_count.fetch_add(1);
}

void complete(call_record *c);

// One dependency of c is done.
void release(call_record *c) {
  if (c->count.fetch_sub(1) != 1) return;
  if (c->started)
    complete(c);
  else
    make_ready(c);
}

void complete(call_record *c) {
  const bool failed = c->failed.load();
  if (c->summary_fault) *c->summary_fault = failed ? 1 : 0;
  call_record *parent = c->parent;
  call_wait_record *w = c->wait;
  give_back(c);
  if (w) {
    w->done.store(true);
    wake(0);
  }
  if (parent && failed) parent->failed.store(true);
  if (parent) release(parent);
}

// Runs one ready call of thread `me`: its own first, else one from outside.
bool run_one(int me) {
  thread_slot &s = pool->slots[me];
  call_record *c = pop(s.head, s.tail);
  if (!c && pool->outside_count.load(std::memory_order_relaxed) > 0) {
    pool->outside_lock.lock();
    c = pop(pool->outside_head, pool->outside_tail);
    pool->outside_lock.unlock();
    if (c) pool->outside_count.fetch_sub(1);
  }
  if (!c) return false;
  c->started = true;
  c->count.store(1, std::memory_order_relaxed);  // only this thread holds it yet
  const bool timed = c->timed;
  const int64_t start = timed ? clock_ns() : 0;
  if (!c->func(c->context, c->index, reinterpret_cast<dCallReleaseeID>(c))) c->failed.store(true);
  if (timed) {
    const int64_t took = clock_ns() - start;
    call_clock.sum.fetch_add(took, std::memory_order_relaxed);
    int64_t was = call_clock.longest_now.load(std::memory_order_relaxed);
    while (took > was && !call_clock.longest_now.compare_exchange_weak(was, took, std::memory_order_relaxed)) {
    }
  }
  release(c);
  return true;
}

// Thread `me` runs ready calls until `finished` holds; with none to run it
// spins a while, then parks until `more_work` (checked before it sleeps).
template <typename Finished, typename MoreWork>
void work_until(int me, Finished finished, MoreWork more_work) {
  int idle = 0;
  while (!finished()) {
    if (run_one(me)) {
      idle = 0;
      continue;
    }
    if (++idle < SPINS_BEFORE_PARKING) {
      cpu_relax();
      continue;
    }
    idle = 0;
    park(me, more_work);
  }
}

void worker_main(int me) {
  this_thread_index = me;
  work_until(me, [] { return pool->stopping.load(); }, [] { return pool->outside_count.load() > 0; });
}

dMutexGroupID alloc_mutex_group(dThreadingImplementationID, dmutexindex_t count, const char *const *) {
  return reinterpret_cast<dMutexGroupID>(new mutex_group(count));
}
void free_mutex_group(dThreadingImplementationID, dMutexGroupID g) { delete reinterpret_cast<mutex_group *>(g); }
void lock_group_mutex(dThreadingImplementationID, dMutexGroupID g, dmutexindex_t i) {
  reinterpret_cast<mutex_group *>(g)->mutexes[i].lock();
}
void unlock_group_mutex(dThreadingImplementationID, dMutexGroupID g, dmutexindex_t i) {
  reinterpret_cast<mutex_group *>(g)->mutexes[i].unlock();
}

dCallWaitID alloc_call_wait(dThreadingImplementationID) {
  return reinterpret_cast<dCallWaitID>(new call_wait_record);
}
void reset_call_wait(dThreadingImplementationID, dCallWaitID w) {
  reinterpret_cast<call_wait_record *>(w)->done.store(false);
}
void free_call_wait(dThreadingImplementationID, dCallWaitID w) { delete reinterpret_cast<call_wait_record *>(w); }

void post_call(dThreadingImplementationID, int *summary_fault, dCallReleaseeID *out_releasee,
               ddependencycount_t dependencies, dCallReleaseeID dependent, dCallWaitID wait,
               dThreadedCallFunction *func, void *context, dcallindex_t index, const char *name) {
  call_record *c = take_record();
  c->timed = call_clock.name && name && std::strcmp(name, call_clock.name) == 0;
  c->func = func;
  c->context = context;
  c->index = index;
  c->summary_fault = summary_fault;
  c->parent = reinterpret_cast<call_record *>(dependent);
  c->wait = reinterpret_cast<call_wait_record *>(wait);
  // Published to other threads only through a queue's lock or ODE's own
  // hand-over of the releasee, both after these stores.
  c->count.store((long)dependencies, std::memory_order_relaxed);
  c->failed.store(false, std::memory_order_relaxed);
  c->started = false;
  c->next = nullptr;
  if (out_releasee) *out_releasee = reinterpret_cast<dCallReleaseeID>(c);
  if (dependencies == 0) make_ready(c);
}

void alter_call_dependencies_count(dThreadingImplementationID, dCallReleaseeID target, ddependencychange_t change) {
  call_record *c = reinterpret_cast<call_record *>(target);
  if (c->count.fetch_add((long)change) + (long)change != 0) return;
  if (c->started)
    complete(c);
  else
    make_ready(c);
}

void wait_call(dThreadingImplementationID, int *out_status, dCallWaitID w, const dThreadedWaitTime *timeout,
               const char *) {
  call_wait_record *wait = reinterpret_cast<call_wait_record *>(w);
  const int was = this_thread_index;
  const int me = was > 0 ? was : 0;
  this_thread_index = me;  // the stepping thread works while it waits
  const bool poll_only = timeout && timeout->wait_sec == 0 && timeout->wait_nsec == 0;
  if (!poll_only) {
    // This thread takes one of the calls from outside; others wake for the rest.
    wake_workers(pool->outside_count.load() - 1);
    work_until(me, [wait] { return wait->done.load(); },
               [wait] { return wait->done.load() || pool->outside_count.load() > 0; });
  }
  this_thread_index = was;
  if (out_status) *out_status = wait->done.load() ? 1 : 0;
}

unsigned retrieve_thread_count(dThreadingImplementationID) { return (unsigned)pool->threads; }

// step_threads_run's tasks. When every pool thread takes part they are cut
// into one block of neighbouring tasks per thread: a thread takes the tasks
// of its own block (by its pool index) one by one, then helps with the
// others' until none is left. Tasks that stand for riders in list order
// then mostly run on the same thread run after run and tick after tick (a
// rider's data stays in that core's cache) while the load still evens out.
// With fewer threads than the pool, which threads take part changes from
// run to run, so there is one block that every thread takes from.
struct alignas(64) task_block {
  std::atomic<int> next{0};
  int end = 0;
};

struct task_run {
  void (*fn)(void *, int);
  void *context;
  int blocks;
  task_block block[STEP_THREADS_MAX];  // one per pool thread at most
  // A second round (step_threads_run_two), cut into the same blocks.
  bool (*between)(void *) = nullptr;
  void (*then)(void *, int) = nullptr;
  int tasks = 0;
  std::atomic<int> finished{0};  // first-round tasks done
  std::atomic<int> gate{0};      // 0: first round on, 1: the second goes, 2: it does not
  task_block second[STEP_THREADS_MAX];
};

// Runs tasks of `block` from this thread's own on; the number it ran.
int run_blocks(task_run *run, task_block *block, void (*fn)(void *, int)) {
  const int home = step_threads_this_thread() % run->blocks;
  int ran = 0;
  for (int step = 0; step < run->blocks; step++) {
    task_block &b = block[(home + step) % run->blocks];
    for (int k = b.next.fetch_add(1); k < b.end; k = b.next.fetch_add(1)) {
      fn(run->context, k);
      ran++;
    }
  }
  return ran;
}

int run_tasks(void *context, dcallindex_t, dCallReleaseeID) {
  task_run *run = static_cast<task_run *>(context);
  const int ran = run_blocks(run, run->block, run->fn);
  if (!run->then) return 1;
  // The thread finishing the last first-round task opens the second round;
  // the others wait only for first-round tasks already under way (and, past
  // a few hundred spins, give their cores up between looks, as the queue's
  // lock does, for a pool with more threads than free cores).
  if (ran > 0 && run->finished.fetch_add(ran, std::memory_order_acq_rel) + ran == run->tasks)
    run->gate.store(run->between(run->context) ? 1 : 2, std::memory_order_release);
  int gate;
  for (int spins = 0; (gate = run->gate.load(std::memory_order_acquire)) == 0;) wait_a_little(&spins);
  if (gate == 1) run_blocks(run, run->second, run->then);
  return 1;
}

int tasks_done(void *, dcallindex_t, dCallReleaseeID) { return 1; }
int preallocate_for_calls(dThreadingImplementationID, ddependencycount_t) { return 1; }

int current_count = 1;

}  // namespace

int step_threads_core_count() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores < 1 ? 1 : (cores > STEP_THREADS_MAX ? STEP_THREADS_MAX : (int)cores);
}

// The count that measured fastest for a full field (160 riders, bunched and
// spread) on the development machine: 4. A small field still steps on one
// (one thread per PHYSICS_ISLANDS_PER_THREAD riders), so it costs nothing.
constexpr int FASTEST_MEASURED_COUNT = 4;

int step_threads_default_count() { return std::min(step_threads_core_count(), FASTEST_MEASURED_COUNT); }

int step_threads_count() { return current_count; }

int step_threads_this_thread() { return own_index(); }

int step_threads_records() {
  if (!pool) return 0;
  int n = 0;
  for (int k = 0; k < pool->threads; k++) n += pool->slots[k].records.load(std::memory_order_relaxed);
  return n;
}

namespace {

// Hands `run` out to `calls` pool threads (this one among them) and waits.
void run_on_pool(task_run &run, int tasks, int calls, void (*first)(void *), void *first_context) {
  run.blocks = calls == pool->threads ? calls : 1;
  for (int k = 0; k < run.blocks; k++) {
    for (task_block *b : {&run.block[k], &run.second[k]}) {
      b->next.store((int)((int64_t)tasks * k / run.blocks));
      b->end = (int)((int64_t)tasks * (k + 1) / run.blocks);
    }
  }
  // One call that waits for the others, then one call per thread (posted
  // from outside, so any thread may take them); this thread takes one.
  pool->run_wait.done.store(false);
  dCallReleaseeID all = nullptr;
  post_call(nullptr, nullptr, &all, (ddependencycount_t)calls, nullptr,
            reinterpret_cast<dCallWaitID>(&pool->run_wait), tasks_done, nullptr, 0, "tasks done");
  for (int k = 0; k < calls; k++) post_call(nullptr, nullptr, nullptr, 0, all, nullptr, run_tasks, &run, 0, "tasks");
  if (first) {
    // The others start on the tasks while this thread does its own work.
    wake_workers(calls - 1);
    first(first_context);
  }
  wait_call(nullptr, nullptr, reinterpret_cast<dCallWaitID>(&pool->run_wait), nullptr, "tasks");
}

// The threads a run of `tasks` takes; 1: on the calling thread alone.
int run_calls(int tasks, int threads) {
  if (tasks <= 0 || this_thread_index >= 0) return 1;
  return std::max(1, std::min(std::min(threads, tasks), pool ? pool->threads : 1));
}

}  // namespace

void step_threads_run(int tasks, int threads, void (*fn)(void *, int), void *context, void (*first)(void *),
                      void *first_context) {
  const int calls = run_calls(tasks, threads);
  if (calls <= 1) {
    if (first) first(first_context);
    for (int k = 0; k < tasks; k++) fn(context, k);
    return;
  }
  task_run run;
  run.fn = fn;
  run.context = context;
  run_on_pool(run, tasks, calls, first, first_context);
}

bool step_threads_run_two(int tasks, int threads, void (*before)(void *, int), bool (*between)(void *),
                          void (*after)(void *, int), void *context, void (*first)(void *), void *first_context) {
  const int calls = run_calls(tasks, threads);
  if (calls <= 1) {
    if (first) first(first_context);
    for (int k = 0; k < tasks; k++) before(context, k);
    const bool go = between(context);
    if (go)
      for (int k = 0; k < tasks; k++) after(context, k);
    return go;
  }
  task_run run;
  run.fn = before;
  run.context = context;
  run.between = between;
  run.then = after;
  run.tasks = tasks;
  run_on_pool(run, tasks, calls, first, first_context);
  return run.gate.load(std::memory_order_acquire) == 1;
}

void step_threads_stop(dWorldID world) {
  if (world) dWorldSetStepThreadingImplementation(world, nullptr, nullptr);
  current_count = 1;
  if (!pool) return;
  pool->stopping.store(true);
  // Parked workers wait on the pool's shared condition, not their slots'.
  for (int k = 1; k < pool->threads; k++) pool->slots[k].sleeping.store(0);
  { std::lock_guard<std::mutex> held(pool->workers_park_lock); }
  pool->workers_park.notify_all();
  for (std::thread &t : pool->workers) t.join();
  for (int k = 0; k < pool->threads; k++) {
    thread_slot &s = pool->slots[k];
    while (call_record *c = pop(s.head, s.tail)) delete c;
    for (call_record *list : {s.spare, s.returned.load()})
      while (call_record *c = list) {
        list = c->next;
        delete c;
      }
  }
  while (call_record *c = pop(pool->outside_head, pool->outside_tail)) delete c;
  delete pool;
  pool = nullptr;
}

void step_threads_use(dWorldID world, int count) {
  step_threads_stop(world);
  count = std::max(1, std::min(STEP_THREADS_MAX, count));
  if (count == 1 || !world) return;
  pool = new pool_state;
  pool->threads = count;
  pool->slots.reset(new thread_slot[(size_t)count]);
  dThreadingFunctionsInfo &f = pool->functions;
  f.struct_size = sizeof f;
  f.alloc_mutex_group = alloc_mutex_group;
  f.free_mutex_group = free_mutex_group;
  f.lock_group_mutex = lock_group_mutex;
  f.unlock_group_mutex = unlock_group_mutex;
  f.alloc_call_wait = alloc_call_wait;
  f.reset_call_wait = reset_call_wait;
  f.free_call_wait = free_call_wait;
  f.post_call = post_call;
  f.alter_call_dependencies_count = alter_call_dependencies_count;
  f.wait_call = wait_call;
  f.retrieve_thread_count = retrieve_thread_count;
  f.preallocate_resources_for_calls = preallocate_for_calls;
  for (int k = 1; k < count; k++) pool->workers.emplace_back(worker_main, k);
  dWorldSetStepThreadingImplementation(world, &pool->functions, reinterpret_cast<dThreadingImplementationID>(pool));
  current_count = count;
}

void step_threads_time_calls(const char *name) {
  call_clock.name = name;
  call_clock.sum.store(0);
  call_clock.longest_now.store(0);
  call_clock.longest_sum = 0;
  call_clock.marks = 0;
}

void step_threads_timed_mark() {
  if (!call_clock.name) return;
  call_clock.longest_sum += call_clock.longest_now.exchange(0);
  call_clock.marks++;
}

step_threads_call_times step_threads_timed_calls() {
  step_threads_call_times t;
  t.sum = 1e-9 * (double)call_clock.sum.load();
  t.longest = 1e-9 * (double)call_clock.longest_sum;
  t.marks = call_clock.marks;
  return t;
}
