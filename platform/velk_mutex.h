// Mutexes for the platform library's threads.
#pragma once

struct velk_mutex;

velk_mutex *velk_mutex_create();
void velk_mutex_close(velk_mutex *mutex);
// Waits without limit; 1 when acquired.
int velk_mutex_lock(velk_mutex *mutex);
void velk_mutex_unlock(velk_mutex *mutex);
