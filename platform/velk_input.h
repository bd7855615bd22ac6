// Input: the window's time-stamped event ring, key and button names, and
// analog axes opened by name. Main thread only.
#pragma once
#include <cstdint>

#include "platform/velk_keys.h"
#include "platform/velk_queue.h"

struct velk_window;
struct velk_axis;

// The oldest event when stamped no later than (seconds, microseconds); the
// window's pending messages are handled first, and the devices whose
// buttons are bound are polled when nothing is due. 1 or 0.
int velk_event_next_until(velk_window *window, uint32_t *code, int32_t *pressed, int32_t seconds,
                          int32_t microseconds);
// The oldest event whatever its stamp; 1 or 0.
int velk_event_next(velk_window *window, uint32_t *code, int32_t *pressed);
// Puts an event into the ring under the queue lock (the second stamps it now).
void velk_event_post(velk_window *window, uint32_t code, int pressed, int32_t seconds, int32_t microseconds);
void velk_event_post_now(velk_window *window, uint32_t code, int pressed);

// A name (after one alias lookup) to its code: special and key names, "0x%x",
// and device buttons "Dev.key[n]" / "Dev button n", whose device then starts
// reporting its buttons. 1, or 0 when the name means nothing.
int velk_key_code(velk_window *window, uint32_t *code, const char *name);
// The name of a code, or null.
const char *velk_key_name(velk_window *window, uint32_t code);

// An axis by name (after alias lookup): "Dev.axis[n]" or "Dev axis n"; null
// when there is none. "cursor-x"/"cursor-y" are the pointer position.
velk_axis *velk_axis_open(velk_window *window, const char *name);
// Absolute axes give -32767..32767; the cursor gives client pixels.
int32_t velk_axis_read(velk_axis *axis);
void velk_axis_close(velk_axis *axis);
// Null-terminated names ("%.200s axis %d") of every absolute axis; owned by
// the window.
const char *const *velk_axis_names(velk_window *window);
