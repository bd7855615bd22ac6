// Each rider's opacity this frame: the time-trial ghost fades out as it
// nears the player, and online a remote rider whose state is stale, or who
// is out of the race while the own rider races, is hidden.
#include <ode/ode.h>

#include <cmath>

#include "race/gates.h"
#include "race/race_net.h"
#include "race/race_rules.h"
#include "race/race_state.h"
#include "race/results.h"
#include "render/scene.h"
#include "sim/rider.h"
#include "sim/sim_step.h"

namespace {

// Off course at any of the last four gate passes (max(1, n - 3) .. n).
bool off_course_lately(const rider *r, int32_t n) {
  const int32_t from = n - 3 > 1 ? n - 3 : 1;
  for (int32_t k = from; k <= n; ++k)
    if (race_off_course(r, k)) return true;
  return false;
}

}  // namespace

float scene_opacity_ghost(float d, float G) {
  if (!(G > 0.0f)) return 1.0f;  // no fade distance: the ghost is always seen
  const float o = (d - G * 0.5f) / (G - G * 0.5f);
  return o < 0.0f ? 0.0f : o > 1.0f ? 1.0f : o;
}

int32_t scene_opacity_remote_hidden(const scene_remote_situation *s) {
  if (!s->own_slot_has_rider) return 0;
  if (!s->is_own_slot && s->seconds_since_state >= 1.0f) return 1;
  if (s->order_count > 1 && s->seconds_since_drop >= s->off_course_bias && s->own_racing && s->remote_out) return 1;
  return 0;
}

void scene_opacity_fill(float opacity[RACE_SLOTS]) {
  int32_t human = -1;
  for (int32_t s = 0; s < RACE_SLOTS && human < 0; ++s)
    if (race_slots[s] && race_slot_kind[s] == RACE_KIND_LOCAL) human = s;
  const bool online = race_net.socket >= 0;
  const int32_t own = race_net.own_slot;
  rider *own_rider = online && own >= 0 && own < RACE_SLOTS ? race_slots[own] : nullptr;
  bool own_racing = false;
  if (own_rider) {
    const int32_t n = gate_count_passed(own_rider);
    own_racing = !race_check_finished(own_rider) && n >= 1 && !off_course_lately(own_rider, n);
  }
  for (int32_t s = 0; s < RACE_SLOTS; ++s) {
    opacity[s] = 1.0f;
    rider *r = race_slots[s];
    if (!r) continue;
    if (!online) {
      if (human >= 0 && race_slot_kind[s] == RACE_KIND_FRAMES) {
        const dReal *a = dBodyGetPosition(race_slots[human]->bodies[body_frame]);
        const dReal *b = dBodyGetPosition(r->bodies[body_frame]);
        const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
        opacity[s] = scene_opacity_ghost((float)std::sqrt(dx * dx + dy * dy + dz * dz), scene_settings.ghost_fade_distance);
      }
      continue;
    }
    if (race_net.own_start_gate == RACE_SLOTS && race_slot_kind[s] == RACE_KIND_LOCAL) {
      if (s != scene_settings.view_slot) opacity[s] = 0.0f;
      continue;
    }
    if (race_slot_kind[s] != RACE_KIND_FRAMES || !own_rider) continue;
    scene_remote_situation q{};
    q.own_slot_has_rider = 1;
    q.is_own_slot = s == own;
    q.seconds_since_state = (float)((race_state.tick - race_net.last_rx_tick[s]) * SIM_DT);
    q.order_count = race_state.running_count;
    q.seconds_since_drop = (float)((race_state.tick - race_state.drop_tick) * SIM_DT);
    q.off_course_bias = race_state.off_course_bias;
    q.own_racing = own_racing;
    if (own_racing && q.order_count > 1 && q.seconds_since_drop >= q.off_course_bias) {
      const int32_t n = gate_count_passed(r);
      q.remote_out = race_check_finished(r) || n < 1 || off_course_lately(r, n);
    }
    if (scene_opacity_remote_hidden(&q)) opacity[s] = 0.0f;
  }
}
