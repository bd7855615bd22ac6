// What the server's reliable deliveries do: its text commands (race
// settings and the control of an upload) and the gate records of the other
// riders.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/message_log.h"
#include "net/net.h"
#include "net/net_internal.h"
#include "race/gates.h"
#include "race/race_net.h"
#include "race/race_state.h"
#include "race/results.h"
#include "sim/crash.h"
#include "sim/rider.h"
#include "world/track.h"

namespace {

// After leading white space, the word followed by white space or the end;
// the text after the word, or null.
const char *word_command(const char *text, const char *word) {
  while (isspace((unsigned char)*text)) text++;
  size_t n = strlen(word);
  if (strncmp(text, word, n) != 0) return nullptr;
  if (text[n] && !isspace((unsigned char)text[n])) return nullptr;
  return text + n;
}

// "name %f" as the C library reads it; only finite values count.
bool number_command(const char *text, const char *format, float *out) {
  float v;
  if (sscanf(text, format, &v) != 1 || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

void knockout(const char *rest) {
  int32_t value = 0;
  bool reading = true;
  for (int i = 0; i < CRASH_KNOCKOUT_ENTRIES; i++) {
    if (reading) {
      char *end = nullptr;
      errno = 0;
      long v = strtol(rest, &end, 10);
      if (end == rest) {
        reading = false;  // every later entry repeats the last value
      } else {
        if (v > INT32_MAX) v = INT32_MAX;
        if (v < INT32_MIN) v = INT32_MIN;
        value = (int32_t)v;
        rest = end;
      }
    }
    crash_set_knockout_delay(i, value);
  }
}

// Gate-pass indexes a record may name: the passes a race of this length can
// hold on this track: the laps of a lap race, or for a timed race at most
// one lap every 5 s and one more.
int64_t gate_index_limit() {
  const int64_t F = track.first_lap_count, N = track.normal_lap_count;
  if (F <= 0 && N <= 0) return 0;
  int64_t laps = race_state.laps;
  if (race_state.race_ticks > 0) laps = race_state.race_ticks / (5 * 128) + (int64_t)1;
  if (laps < 1) laps = 1;
  int64_t limit = F + N * laps;
  return limit > (int64_t)RACE_GATE_PASS_LIMIT ? (int64_t)RACE_GATE_PASS_LIMIT : limit;
}

}  // namespace

void net_server_command(const char *text) {
  float v;
  if (strcmp(text, "no_arcade") == 0) {
    net_client.no_arcade = 1;
    if (net_services.player_arcade()) msg_print("Arcade physics disabled");
    for (int32_t s = 0; s < RACE_SLOTS; s++)
      if (race_slot_kind[s] == RACE_KIND_LOCAL && race_slot_rider(s)) rider_set_arcade(race_slot_rider(s), 0);
  } else if (number_command(text, "off_course_bias %f", &v)) {
    race_state.off_course_bias = v;
  } else if (number_command(text, "off_course_scale %f", &v)) {
    race_state.off_course_scale = v;
  } else if (const char *rest = word_command(text, "knockout")) {
    knockout(rest);
  } else if (strcmp(text, "sendready") == 0) {
    net_client.send_permission = 1;
  } else if (word_command(text, "senddenied")) {
    msg_print("Send file denied");
    net_upload_denied();
  }
}

void net_gate_records(const uint8_t *payload, int32_t length) {
  if (length < 8) return;
  if (net_get_u32(payload) != net_client.race_id) return;
  uint32_t count = net_get_u32(payload + 4);
  const uint32_t held = (uint32_t)(length - 8) / 12;
  if (count > held) count = held;
  const int64_t limit = gate_index_limit();
  const int32_t own = race_net_local_slot();
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t *rec = payload + 8 + 12 * i;
    const uint32_t slot = net_get_u32(rec), index = net_get_u32(rec + 4), tick = net_get_u32(rec + 8);
    if (slot >= RACE_SLOTS || (int32_t)slot == own) continue;
    if ((int64_t)index >= limit || tick > NET_TICK_MAX) continue;
    rider *r = race_slot_rider((int32_t)slot);
    if (!r) continue;
    gate_set_time(r, (int32_t)index, (int32_t)tick);
    gate_truncate_times(r, (int32_t)index + 1);
  }
  results_update();
}
