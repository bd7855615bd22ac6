/*
 * Walks the race slots in order and turns lineup codes into riders: name, bike and textures come
 * from the player's settings, the network roster, the shuffled robot roster or the playback
 * roster, then the rider is created, given a voice and stood on the grid. Robots draw from
 * race_shuffle through a running index, and a wish for a class or number reorders the shuffle from
 * that index on. Slots must be emptied with lineup_clear_slot beforehand, since creation
 * overwrites the stored pointers without freeing them.
 */
#include "race/lineup.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "race/race_net.h"
#include "race/race_services.h"
#include "race/race_state.h"
#include "sim/bike.h"
#include "sim/bike_info.h"
#include "sim/collision_passes.h"
#include "sim/rider.h"
#include "sim/rider_place.h"
#include "world/terrain.h"
#include "world/track.h"

namespace {

// Positions past the roster's end wrap round, so robots beyond the roster size reuse entries from
// the front; an out-of-range shuffle value falls back to entry 0.
int32_t roster_slot(int32_t position) {
  int32_t i = race_state.race_shuffle[position % RACE_ROSTER_SIZE];
  return (i >= 0 && i < RACE_ROSTER_SIZE) ? i : 0;
}

// Swaps the first roster entry from the end down to next + 1 that matches
// into position next.
template <typename Match> void pull_forward(int32_t next, Match match) {
  // The last position has nothing behind it to swap with, and next can run past the array when
  // robots outnumber the roster.
  if (next >= RACE_ROSTER_SIZE - 1) return;
  // Positions below next are already handed out and stay untouched. With no match the order is
  // left alone and the caller takes whatever stands at next.
  for (int32_t k = RACE_ROSTER_SIZE - 1; k > next; k--) {
    const race_roster_entry *e = race_services.robot_roster(roster_slot(k));
    if (e && match(e)) {
      int32_t t = race_state.race_shuffle[k];
      race_state.race_shuffle[k] = race_state.race_shuffle[next];
      race_state.race_shuffle[next] = t;
      return;
    }
  }
}

}  // namespace

void lineup_clear_slot(int32_t slot) {
  if (slot < 0 || slot >= RACE_SLOTS) return;
  if (race_slot_voice[slot]) race_services.engine_sound_free(race_slot_voice[slot]);
  race_slot_voice[slot] = nullptr;
  rider_destroy(race_slots[slot]);
  race_slots[slot] = nullptr;
}

void lineup_grid_position(int32_t p, float *x, float *z, float *heading) {
  const int32_t G = track.slots.count;
  if (G > 0 && G <= TRACK_MAX_START_SLOTS) {
    int32_t g = p % G, q = p / G;
    float h = track.slots.angle[g];
    // Positions beyond the gates form further rows, 10 units apart: with 40 gates, p = 45 gives
    // gate 5, row 1 and 10.625 units back. Heading h faces (-sin h, -cos h), so adding the sine
    // and cosine moves backwards.
    float back = 10.0f * ((float)q + 0.0625f);
    *heading = h;
    *x = track.slots.position[g][0] + back * std::sin(h);
    *z = track.slots.position[g][2] + back * std::cos(h);
    return;
  }
  float half = world_terrain.field_size / 2;
  *x = half + 5.0f * (float)p;
  *z = half;
  *heading = 0;
}

void race_place_rider(rider *r, float x, float z, float heading) { rider_place_on_ground(r, x, z, heading); }

void lineup_create_riders(const race_lineup *lineup, int server) {
  const int32_t G = track.slots.count;
  int32_t next = 0, remote = 0, played = 0;
  // A start gate from the server outside the slots means watching.
  const int32_t own_gate = race_spectating() ? RACE_SLOTS : race_net.own_start_gate;
  for (int32_t s = 0; s < RACE_SLOTS; s++) {
    const int32_t L = lineup->entries[s];
    race_slot_kind[s] = RACE_KIND_FRAMES;
    race_roster_entry who{};
    char number[16] = "";
    int32_t kind = RACE_KIND_FRAMES, roster_index = -1;
    int32_t p = s;
    bool centre = false;
    if (server) {
      if (L == LINEUP_HUMAN) {
        if (own_gate >= RACE_SLOTS) {
          p = 0;
          centre = G <= 0;
        } else {
          p = own_gate;
        }
      } else {
        // Remote riders queue behind the gates and step over the local player's spot when it lies
        // there: with G = 40 and own gate 42 they get 40, 41 and 43.
        p = G + remote + ((own_gate >= G && own_gate < RACE_SLOTS && G + remote >= own_gate) ? 1 : 0);
      }
    }
    if (L == LINEUP_HUMAN) {
      kind = RACE_KIND_LOCAL;
      who = server ? race_net.roster[s] : race_settings.player;
    } else if (L == LINEUP_ROBOT || L == LINEUP_ROBOT_125 || L == LINEUP_ROBOT_250 ||
               (L >= LINEUP_SERIES_ROBOT && L < LINEUP_SERIES_ROBOT + 1000000)) {
      kind = RACE_KIND_ROBOT;
      if (L == LINEUP_ROBOT_125 || L == LINEUP_ROBOT_250) {
        const char *cls = L == LINEUP_ROBOT_125 ? "125" : "250";
        pull_forward(next, [&](const race_roster_entry *e) { return e->bike && strstr(e->bike, cls); });
      } else if (L >= LINEUP_SERIES_ROBOT) {
        snprintf(number, sizeof number, "%d", L - LINEUP_SERIES_ROBOT);
        pull_forward(next, [&](const race_roster_entry *e) { return e->number && strcmp(e->number, number) == 0; });
      }
      roster_index = roster_slot(next);
      if (const race_roster_entry *e = race_services.robot_roster(roster_index)) who = *e;
      // The requested number is kept even when no roster entry carries it.
      if (number[0]) who.number = number;
    } else if (L == LINEUP_NETWORK) {
      who = race_net.roster[s];
      remote++;
    } else if (L == LINEUP_EMPTY && race_state.play_roster && played < race_state.play_riders) {
      who = race_state.play_roster[played++];
    } else {
      continue;  // an empty slot (or a value no caller passes)
    }
    rider *r = rider_create(bike_name_resolve_alias(who.bike ? who.bike : ""), s, who.number ? who.number : "",
                            who.rider_texture, who.head_texture, who.bike_texture, who.wheel_texture);
    race_slots[s] = r;
    race_slot_kind[s] = kind;
    race_slot_voice[s] = race_services.engine_sound_create(r, who.bike_texture);
    float x, z, h;
    if (centre) {
      x = z = world_terrain.field_size / 2;
      h = 0;
    } else {
      lineup_grid_position(p, &x, &z, &h);
    }
    race_place_rider(r, x, z, h);
    if (kind == RACE_KIND_LOCAL) {
      const dReal *pos = dBodyGetPosition(r->bodies[body_frame]);
      for (int k = 0; k < 3; k++) race_state.start_position[k] = (float)pos[k];
      race_state.false_start_hold = 0;
    }
    if (kind == RACE_KIND_FRAMES)
      rider_disable_bodies(r);
    else
      rider_enable_bodies(r);
    if (kind == RACE_KIND_ROBOT) {
      rider_set_personality(r, race_settings.practice ? "tester" : race_services.robot_personality(roster_index));
      // Advances for robots alone, so the next robot starts from the following shuffle position.
      next++;
    }
  }
}
