#include "sim/step_threads.h"

#include <algorithm>
#include <cstdio>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct call_wait_record {
  bool done = false;
};

struct call_record {
  dThreadedCallFunction *func;
  void *context;
  dcallindex_t index;
  int *summary_fault;
  call_record *parent;
  call_wait_record *wait;
  long count;  // dependencies before it starts; after, itself plus added ones
  bool started;
  bool failed;
};

struct mutex_group {
  std::vector<std::mutex> mutexes;
  explicit mutex_group(size_t n) : mutexes(n) {}
};

// The pool: thread 0 is the one stepping the world (it works while it waits),
// threads 1..n-1 are workers. local[k] holds the ready calls posted or
// released by thread k; outside holds those posted from outside any call.
struct pool_state {
  int threads = 1;
  std::mutex lock;
  std::condition_variable wake;
  std::deque<call_record *> outside;
  std::vector<std::deque<call_record *>> local;
  std::vector<std::thread> workers;
  bool stopping = false;
  dThreadingFunctionsInfo functions{};
};

pool_state *pool = nullptr;
thread_local int this_thread_index = -1;  // -1: the stepping thread outside a wait

void make_ready(call_record *c) {
  if (this_thread_index >= 0)
    pool->local[(size_t)this_thread_index].push_back(c);
  else
    pool->outside.push_back(c);
  pool->wake.notify_all();
}

void complete(call_record *c);

// One dependency of c is done (lock held).
void release(call_record *c) {
  if (--c->count > 0) return;
  if (c->started)
    complete(c);
  else
    make_ready(c);
}

void complete(call_record *c) {
  if (c->summary_fault) *c->summary_fault = c->failed ? 1 : 0;
  if (c->wait) {
    c->wait->done = true;
    pool->wake.notify_all();
  }
  call_record *parent = c->parent;
  if (parent && c->failed) parent->failed = true;
  delete c;
  if (parent) release(parent);
}

// Runs one ready call of thread `me` (lock held on entry and exit); false when none.
bool run_one(std::unique_lock<std::mutex> &held, int me) {
  std::deque<call_record *> &mine = pool->local[(size_t)me];
  std::deque<call_record *> &source = !mine.empty() ? mine : pool->outside;
  if (source.empty()) return false;
  call_record *c = source.front();
  source.pop_front();
  c->started = true;
  c->count = 1;
  held.unlock();
  const int ok = c->func(c->context, c->index, reinterpret_cast<dCallReleaseeID>(c));
  held.lock();
  if (!ok) c->failed = true;
  release(c);
  return true;
}

void worker_main(int me) {
  this_thread_index = me;
  std::unique_lock<std::mutex> held(pool->lock);
  for (;;) {
    if (pool->stopping) return;
    if (!run_one(held, me)) pool->wake.wait(held);
  }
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
  std::lock_guard<std::mutex> held(pool->lock);
  reinterpret_cast<call_wait_record *>(w)->done = false;
}
void free_call_wait(dThreadingImplementationID, dCallWaitID w) { delete reinterpret_cast<call_wait_record *>(w); }

void post_call(dThreadingImplementationID, int *summary_fault, dCallReleaseeID *out_releasee,
               ddependencycount_t dependencies, dCallReleaseeID dependent, dCallWaitID wait,
               dThreadedCallFunction *func, void *context, dcallindex_t index, const char *) {
  call_record *c = new call_record{func,
                                   context,
                                   index,
                                   summary_fault,
                                   reinterpret_cast<call_record *>(dependent),
                                   reinterpret_cast<call_wait_record *>(wait),
                                   (long)dependencies,
                                   false,
                                   false};
  if (out_releasee) *out_releasee = reinterpret_cast<dCallReleaseeID>(c);
  std::lock_guard<std::mutex> held(pool->lock);
  if (dependencies == 0) make_ready(c);
}

void alter_call_dependencies_count(dThreadingImplementationID, dCallReleaseeID target, ddependencychange_t change) {
  std::lock_guard<std::mutex> held(pool->lock);
  call_record *c = reinterpret_cast<call_record *>(target);
  c->count += (long)change + 1;  // release() takes the one back
  release(c);
}

void wait_call(dThreadingImplementationID, int *out_status, dCallWaitID w, const dThreadedWaitTime *timeout,
               const char *) {
  call_wait_record *wait = reinterpret_cast<call_wait_record *>(w);
  std::unique_lock<std::mutex> held(pool->lock);
  this_thread_index = 0;  // the stepping thread works while it waits
  const bool poll_only = timeout && timeout->wait_sec == 0 && timeout->wait_nsec == 0;
  while (!wait->done && !poll_only)
    if (!run_one(held, 0)) pool->wake.wait(held);
  this_thread_index = -1;
  if (out_status) *out_status = wait->done ? 1 : 0;
}

unsigned retrieve_thread_count(dThreadingImplementationID) { return (unsigned)pool->threads; }
int preallocate_for_calls(dThreadingImplementationID, ddependencycount_t) { return 1; }

int current_count = 1;

}  // namespace

int step_threads_core_count() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores < 1 ? 1 : (cores > 8 ? 8 : (int)cores);
}

// One thread: on a machine whose cores are busy the pool costs more than it
// saves (a lone rider's tick is several times slower on 2-8 threads).
int step_threads_default_count() { return 1; }

int step_threads_count() { return current_count; }

void step_threads_stop(dWorldID world) {
  if (world) dWorldSetStepThreadingImplementation(world, nullptr, nullptr);
  current_count = 1;
  if (!pool) return;
  {
    std::lock_guard<std::mutex> held(pool->lock);
    pool->stopping = true;
  }
  pool->wake.notify_all();
  for (std::thread &t : pool->workers) t.join();
  delete pool;
  pool = nullptr;
}

void step_threads_use(dWorldID world, int count) {
  step_threads_stop(world);
  count = std::max(1, std::min(8, count));
  if (count == 1 || !world) return;
  pool = new pool_state;
  pool->threads = count;
  pool->local.resize((size_t)count);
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
