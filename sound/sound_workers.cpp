#include "sound/sound_workers.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const int32_t kMostThreads = 8;
// Two threads measured fastest with 160 voices made, eight slower than one;
// with only the voices the mixer hears made (about 24), more threads gain
// little.
const int32_t kDefaultThreads = 2;
// A worker looks for a new run this many times before it sleeps: the
// synthesis runs once a frame, so a worker spins through at most a few
// hundred microseconds after a run, and a run starts without a wake-up.
const int32_t kSpins = 2000;

// A run: `ticket` holds the run's generation (high half) and the next item
// (low half). Taking an item is a compare-and-swap that succeeds only while
// the ticket is the run's, so a worker that saw an older run takes nothing
// from a newer one; while any item is unfinished the run's job is current.
struct pool {
  std::atomic<uint64_t> ticket{0};
  std::atomic<uint32_t> generation{0};
  std::atomic<int32_t> remaining{0};
  std::atomic<void (*)(void *, int32_t)> job{nullptr};
  std::atomic<void *> context{nullptr};
  std::atomic<int32_t> count{0};
  std::atomic<bool> stopping{false};
  std::atomic<int32_t> sleepers{0};
  std::mutex lock;
  std::condition_variable wake;
  std::vector<std::thread> threads;
};

pool g_pool;

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Takes and runs items of run `gen` until none is left.
void take_items(pool &p, uint32_t gen) {
  uint64_t t = p.ticket.load(std::memory_order_acquire);
  for (;;) {
    if ((uint32_t)(t >> 32) != gen) return;
    const int32_t count = p.count.load(std::memory_order_relaxed);
    const uint32_t item = (uint32_t)t;
    if ((int32_t)item >= count) return;
    if (!p.ticket.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel, std::memory_order_acquire)) continue;
    p.job.load(std::memory_order_relaxed)(p.context.load(std::memory_order_relaxed), (int32_t)item);
    p.remaining.fetch_sub(1, std::memory_order_release);
    t = p.ticket.load(std::memory_order_acquire);
  }
}

void worker_main(pool &p) {
  uint32_t seen = p.generation.load(std::memory_order_acquire);
  for (;;) {
    uint32_t gen = seen;
    for (int32_t i = 0; i < kSpins && gen == seen && !p.stopping.load(std::memory_order_relaxed); i++) {
      relax();
      gen = p.generation.load(std::memory_order_acquire);
    }
    if (gen == seen) {
      std::unique_lock<std::mutex> hold(p.lock);
      p.sleepers.fetch_add(1, std::memory_order_seq_cst);
      p.wake.wait(hold, [&] {
        return p.stopping.load() || p.generation.load(std::memory_order_acquire) != seen;
      });
      p.sleepers.fetch_sub(1, std::memory_order_relaxed);
      gen = p.generation.load(std::memory_order_acquire);
    }
    if (p.stopping.load()) return;
    seen = gen;
    take_items(p, gen);
  }
}

}  // namespace

int32_t sound_workers_default_count() {
  const unsigned cores = std::thread::hardware_concurrency();
  if (cores < 1) return 1;
  return cores > (unsigned)kDefaultThreads ? kDefaultThreads : (int32_t)cores;
}

void sound_workers_run(int32_t count, int32_t threads, void (*job)(void *, int32_t), void *context) {
  if (count <= 0) return;
  if (threads > kMostThreads) threads = kMostThreads;
  if (threads > count) threads = count;
  if (threads <= 1) {
    for (int32_t i = 0; i < count; i++) job(context, i);
    return;
  }
  pool &p = g_pool;
  while ((int32_t)p.threads.size() < threads - 1) p.threads.emplace_back(worker_main, std::ref(p));
  const uint32_t gen = p.generation.load(std::memory_order_relaxed) + 1;
  p.job.store(job, std::memory_order_relaxed);
  p.context.store(context, std::memory_order_relaxed);
  p.count.store(count, std::memory_order_relaxed);
  p.remaining.store(count, std::memory_order_relaxed);
  p.ticket.store((uint64_t)gen << 32, std::memory_order_release);
  p.generation.store(gen, std::memory_order_seq_cst);
  if (p.sleepers.load(std::memory_order_seq_cst) > 0) {
    std::lock_guard<std::mutex> hold(p.lock);
    p.wake.notify_all();
  }
  take_items(p, gen);
  // Every item is taken; wait for the ones still being made.
  for (int32_t i = 0; p.remaining.load(std::memory_order_acquire) > 0; i++)
    if (i < kSpins)
      relax();
    else
      std::this_thread::yield();
}

void sound_workers_stop() {
  pool &p = g_pool;
  {
    std::lock_guard<std::mutex> hold(p.lock);
    p.stopping.store(true);
  }
  p.wake.notify_all();
  for (std::thread &t : p.threads) t.join();
  p.threads.clear();
  p.stopping.store(false);
}
