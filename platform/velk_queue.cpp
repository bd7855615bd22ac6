#include "platform/velk_queue.h"

namespace {

int slot(const velk_event_queue *q, int32_t i) { return (q->head + i) % VELK_QUEUE_SIZE; }

int64_t stamp(const velk_event_queue *q, int s) {
  return int64_t(q->seconds[s]) * 1000000 + q->microseconds[s];
}

void copy_entry(velk_event_queue *q, int to, int from) {
  q->code[to] = q->code[from];
  q->seconds[to] = q->seconds[from];
  q->microseconds[to] = q->microseconds[from];
}

// Removes entry i, closing the gap from the tail side.
void remove_entry(velk_event_queue *q, int32_t i) {
  for (int32_t j = i; j + 1 < q->count; ++j) copy_entry(q, slot(q, j), slot(q, j + 1));
  --q->count;
}

}  // namespace

void velk_queue_clear(velk_event_queue *queue) {
  queue->head = 0;
  queue->count = 0;
}

int velk_queue_put(velk_event_queue *q, uint32_t code, int pressed, int32_t seconds, int32_t microseconds) {
  code &= ~VELK_EVENT_RELEASE;
  if (q->count >= VELK_QUEUE_SIZE) {
    // A lost release could leave a control held for good, so a release
    // makes room by dropping the newest press.
    if (pressed) return 0;
    int32_t newest_press = -1;
    for (int32_t i = q->count - 1; i >= 0; --i)
      if (!(q->code[slot(q, i)] & VELK_EVENT_RELEASE)) {
        newest_press = i;
        break;
      }
    if (newest_press < 0) return 0;  // 256 releases waiting: nothing to give up
    remove_entry(q, newest_press);
  }
  int32_t i = q->count++;
  int s = slot(q, i);
  q->code[s] = pressed ? code : code | VELK_EVENT_RELEASE;
  q->seconds[s] = seconds;
  q->microseconds[s] = microseconds;
  // Move it in front of later stamps; equal stamps keep their arrival order.
  while (i > 0) {
    int prev = slot(q, i - 1), cur = slot(q, i);
    if (stamp(q, cur) >= stamp(q, prev)) break;
    uint32_t c = q->code[prev];
    int32_t sec = q->seconds[prev], usec = q->microseconds[prev];
    copy_entry(q, prev, cur);
    q->code[cur] = c;
    q->seconds[cur] = sec;
    q->microseconds[cur] = usec;
    --i;
  }
  return 1;
}

int velk_queue_get(velk_event_queue *q, velk_event *event) {
  if (q->count <= 0) return 0;
  int s = q->head;
  event->code = q->code[s] & ~VELK_EVENT_RELEASE;
  event->pressed = (q->code[s] & VELK_EVENT_RELEASE) ? 0 : 1;
  event->seconds = q->seconds[s];
  event->microseconds = q->microseconds[s];
  q->head = (q->head + 1) % VELK_QUEUE_SIZE;
  --q->count;
  return 1;
}

int velk_queue_get_until(velk_event_queue *q, velk_event *event, int32_t seconds, int32_t microseconds) {
  if (q->count <= 0) return 0;
  if (stamp(q, q->head) > int64_t(seconds) * 1000000 + microseconds) return 0;
  return velk_queue_get(q, event);
}
