// Devices to close before a fatal exit (the out-of-memory path). The window
// and audio layers register their close functions when they open; the fatal
// path calls them newest first (audio before the window).
#pragma once

typedef void (*velk_close_fn)();

// At most a few; registering the same function twice keeps one entry.
void velk_fatal_register(velk_close_fn fn);
void velk_fatal_unregister(velk_close_fn fn);
// Calls every registered function, newest first, and forgets them.
void velk_fatal_close_devices();
