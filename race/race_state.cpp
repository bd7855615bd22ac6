/*
 * Defines the race's global state with its starting values, and a range-checked lookup of a slot's
 * rider.
 */
#include "race/race_state.h"

race_state_record race_state = [] {
  race_state_record s{};
  s.five_second_ticks = RACE_FIVE_SECOND_TICKS;
  s.halfway_lap = s.final_lap = RACE_NOT_KNOWN;
  s.watched_slot = 0;
  s.off_course_bias = 10.0f;
  s.off_course_scale = 1.5f;
  return s;
}();
rider *race_slots[RACE_SLOTS];
// Sixteen tens make 160 ones, RACE_KIND_FRAMES; zeros would mean RACE_KIND_LOCAL.
int32_t race_slot_kind[RACE_SLOTS] = {
#define K1 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
    K1, K1, K1, K1, K1, K1, K1, K1, K1, K1, K1, K1, K1, K1, K1, K1
#undef K1
};

rider *race_slot_rider(int32_t slot) {
  if (slot < 0 || slot >= RACE_SLOTS) return nullptr;
  return race_slots[slot];
}
