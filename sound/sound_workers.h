// A small pool of threads that runs one job over a range of items, the
// calling thread taking items too. Items are independent (one engine voice
// each), so how they are shared out never changes a result.
#pragma once
#include <cstdint>

// Runs job(context, i) for every i in 0..count-1 on up to `threads`
// threads (the caller's included) and returns when all are done.
void sound_workers_run(int32_t count, int32_t threads, void (*job)(void *context, int32_t item), void *context);
// The threads the game makes its engine voices on: two, or one on a
// one-core machine.
int32_t sound_workers_default_count();
// Stops and joins the pool's threads (they start again when next needed).
void sound_workers_stop();
