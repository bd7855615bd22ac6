// The window's ring of time-stamped input events. Plain data, no locking:
// the window layer holds its queue lock around every put and take.
#pragma once
#include <cstdint>

enum { VELK_QUEUE_SIZE = 256 };

// Bit 31 of a stored code marks a release; it is never part of a code.
const uint32_t VELK_EVENT_RELEASE = 0x80000000u;

// What a reader gets.
struct velk_event {
  uint32_t code;
  int32_t pressed;  // 1 press, 0 release
  int32_t seconds;
  int32_t microseconds;
};

// Entry i of the queue is slot (head + i) mod 256, oldest stamp at the head.
struct velk_event_queue {
  int32_t head;
  int32_t count;
  uint32_t code[VELK_QUEUE_SIZE];
  int32_t seconds[VELK_QUEUE_SIZE];
  int32_t microseconds[VELK_QUEUE_SIZE];
};

void velk_queue_clear(velk_event_queue *queue);
// Inserts the event in stamp order (behind earlier arrivals of the same
// stamp). A full ring gives up a press, never a release: a new press is
// dropped, a new release takes the place of the newest queued press.
// 1 when the event was stored, 0 when it was dropped.
int velk_queue_put(velk_event_queue *queue, uint32_t code, int pressed, int32_t seconds, int32_t microseconds);
// The oldest event; 0 when the queue is empty.
int velk_queue_get(velk_event_queue *queue, velk_event *event);
// The oldest event when it is stamped no later than the given time; 0 otherwise
// (the event stays queued).
int velk_queue_get_until(velk_event_queue *queue, velk_event *event, int32_t seconds, int32_t microseconds);
