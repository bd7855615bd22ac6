/*
 * Wraps std::mutex in a heap object; creation yields null without memory, and a holder must not
 * lock again.
 */
#include "platform/velk_mutex.h"

#include <mutex>
#include <new>

struct velk_mutex {
  std::mutex m;
};

velk_mutex *velk_mutex_create() { return new (std::nothrow) velk_mutex; }

void velk_mutex_close(velk_mutex *mutex) { delete mutex; }

int velk_mutex_lock(velk_mutex *mutex) {
  mutex->m.lock();
  return 1;
}

void velk_mutex_unlock(velk_mutex *mutex) { mutex->m.unlock(); }
