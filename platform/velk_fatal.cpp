/*
 * Keeps at most eight close functions in a fixed array, closing gaps so their order stays that of
 * registration.
 */
#include "platform/velk_fatal.h"

namespace {
velk_close_fn hooks[8];
int hook_count = 0;
}  // namespace

void velk_fatal_register(velk_close_fn fn) {
  for (int i = 0; i < hook_count; ++i)
    if (hooks[i] == fn) return;
  if (hook_count < 8) hooks[hook_count++] = fn;
}

void velk_fatal_unregister(velk_close_fn fn) {
  for (int i = 0; i < hook_count; ++i)
    if (hooks[i] == fn) {
      for (int j = i + 1; j < hook_count; ++j) hooks[j - 1] = hooks[j];
      --hook_count;
      return;
    }
}

void velk_fatal_close_devices() {
  while (hook_count > 0) {
    // Dropped before the call, so a hook that unregisters itself changes nothing.
    velk_close_fn fn = hooks[--hook_count];
    fn();
  }
}
