/*
 * Renders the scene from a keyframe path or the current track camera, then lays the race
 * information over it. A successful keyframe view ends the frame at once, without overlays.
 * Otherwise the watched rider's name may follow, and the ticker and lap banner are drawn when a
 * trackside camera is selected. The overlays share one results order and a list of indices into
 * it, so a ticker entry must go through that list before it reaches the order. Row layout, gaps,
 * laps and banner kinds are worked out in functions that do no drawing.
 */
#include "render/spectator.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>

#include "core/shell_values.h"
#include "net/net.h"
#include "race/gates.h"
#include "race/race_net.h"
#include "race/race_state.h"
#include "render/keyframe.h"
#include "render/overlay.h"
#include "render/scene.h"
#include "render/text.h"
#include "render/track_camera.h"
#include "render/view.h"
#include "render/widget_draw.h"
#include "sim/rider.h"
#include "world/track.h"

namespace {

// The sum of the parts entry_box lays side by side: 3 for the position, 3 for the number, 0.5 for
// the divider and 15 for the name. Change it together with them.
constexpr float box_width = 21.5f;

float screen_units(float lines) {
  const float X = view_half_width, Y = view_half_height;
  return Y > 0.0f ? lines * X / Y : lines;
}

// Points into net_client.names without copying. An empty name counts as none, so callers can test
// the pointer alone.
const char *network_name(int32_t slot) {
  if (slot < 0 || slot >= RACE_SLOTS) return nullptr;
  const char *name = net_client.names[slot];
  return name && name[0] ? name : nullptr;
}

// The entries the ticker lists, as indices into the order: all of them,
// except that a spectating client online leaves out its local-human slots.
int32_t listed_entries(const results_entry *order, int32_t count, int32_t *listed) {
  // Hidden riders leave no gap in the numbering: entry_box shows the place within this list, not
  // within the whole order.
  const bool hide_local = race_net.socket != -1 && race_spectating();
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t slot = order[i].slot;
    if (hide_local && slot >= 0 && slot < RACE_SLOTS && race_slot_kind[slot] == RACE_KIND_LOCAL) continue;
    listed[n++] = i;
  }
  return n;
}

// The translations add up from part to part and aren't undone here; the matrix push and pop around
// the call in ticker does that.
void entry_box(const results_entry *order, const int32_t *listed, int32_t o, int32_t running) {
  const results_entry &e = order[listed[o]];
  const rider *r = race_slot_rider(e.slot);
  char text[64];
  widget_fill_rect(0, 0, 0, 1, 0, 2, box_width, -1);
  snprintf(text, sizeof text, "%d", o + 1);
  text_draw_centered(1, 1, 1, 1, 0, 3, text);
  glTranslatef(3, 0, 0);
  widget_fill_rect(1, 1, 1, 1, 0, 1, 3, 0);
  snprintf(text, sizeof text, "%3s", r ? rider_get_number(r) : "");
  text_draw_centered(0, 0, 0, 1, 0, 3, text);
  glTranslatef(3, 0, 0);
  widget_fill_rect(0, 0, 0, 1, 0, 1, 0.5f, 0);
  glTranslatef(0.5f, 0, 0);
  widget_fill_rect(1, 1, 1, 1, 0, 1, 15, 0);
  if (const char *name = network_name(e.slot)) text_draw_color(0, 0, 0, 1, name);
  glTranslatef(0, -1, 0);
  if (o > 0 && running > 1) {
    const results_entry &leader = order[listed[0]];
    const int32_t gap = spectator_gap_ticks(leader, race_slot_rider(leader.slot), e, r);
    // At 128 ticks a second, a gap of 192 prints as 1.500. A zero gap, which also stands for an
    // unknown one, prints nothing.
    if (gap > 0) {
      snprintf(text, sizeof text, "%7.3f", gap * (1.0 / 128));
      text_draw_color(1, 1, 1, 1, text);
    }
  }
}

void ticker(const results_entry *order, const int32_t *listed, int32_t n, int32_t running) {
  widget_push_text_projection(40);
  const float W = screen_units(40);
  glTranslatef(0, -0.25f, 0);
  spectator_ticker_box boxes[SPECTATOR_TICKER_BOXES];
  const int32_t count = spectator_ticker_row(sim_clock, n, W, boxes, SPECTATOR_TICKER_BOXES);
  for (int32_t b = 0; b < count; ++b) {
    glPushMatrix();
    glTranslatef(boxes[b].x, 0, 0);
    if (boxes[b].entry < 0) {
      widget_fill_rect(0, 0, 0, 1, 0, 2, box_width, -1);
    } else {
      entry_box(order, listed, boxes[b].entry, running);
    }
    glPopMatrix();
  }
  widget_pop_projection();
}

void lap_banner(const results_entry &leader) {
  widget_push_text_projection(40);
  glTranslatef(screen_units(40) - 5, -1.25f, 0);
  const int32_t lap = spectator_leader_lap(leader.gates, track.first_lap_count, track.normal_lap_count);
  const int32_t kind = spectator_banner_kind(lap, race_state.final_lap);
  if (kind == 2) {
    widget_fill_rect(1, 1, 1, 1, 0, 1, 5, 0);
    widget_fill_rect(0, 0, 0, 1, 0, 1, 1.25f, 0.5f);
    widget_fill_rect(0, 0, 0, 1, 1.25f, 0.5f, 2.5f, 0);
    widget_fill_rect(0, 0, 0, 1, 2.5f, 1, 3.75f, 0.5f);
    widget_fill_rect(0, 0, 0, 1, 3.75f, 0.5f, 5, 0);
  } else {
    if (kind == 0) {
      widget_fill_rect(0, 1, 0, 1, 0, 1, 5, 0);
    } else {
      widget_fill_rect(1, 1, 1, 1, 0, 1, 5, 0);
    }
    char text[32];
    snprintf(text, sizeof text, "Lap %d", lap + 1);
    text_draw_centered(0, 0, 0, 1, 0, 5, text);
  }
  widget_pop_projection();
}

}  // namespace

int32_t spectator_ticker_row(double clock, int32_t listed, float width, spectator_ticker_box *out, int32_t room) {
  if (listed < 0) listed = 0;
  const double s = 0.5 * clock;
  const double whole = std::floor(s);
  // Has to come before the conversion to int32_t below, which is undefined for NaN or infinity.
  if (!std::isfinite(s)) return 0;
  // At clock 3, s is 1.5, so the row starts at -10.75 with half a box off the left edge. With
  // three entries listed the index is 1, and the row reads 1, 2, blank, 0.
  float x = (float)((whole - s) * box_width);
  int32_t index = (int32_t)std::fmod(whole, (double)listed + 1.0);
  // fmod keeps the sign of a negative clock, so the index is moved back into 0 to listed.
  if (index < 0) index += listed + 1;
  int32_t n = 0;
  while (n < room) {
    out[n].x = x;
    out[n].entry = index == listed ? -1 : index;
    ++n;
    x += box_width;
    if (x > width) break;
    index = index == listed ? 0 : index + 1;
  }
  return n;
}

int32_t spectator_gap_ticks(const results_entry &leader, const rider *leader_rider, const results_entry &e,
                            const rider *r) {
  int32_t a, b;
  if (e.gates == leader.gates) {
    a = leader.tick;
    b = e.tick;
  } else {
    if (!leader_rider || !r) return 0;
    // Gates count from 0, so with 5 and 7 gates passed the times compared are those at index 4,
    // the fifth gate.
    const int32_t k = (e.gates < leader.gates ? e.gates : leader.gates) - 1;
    a = gate_time(leader_rider, k);
    b = gate_time(r, k);
  }
  if (a < 1 || b < 1) return 0;
  // Widened to 64 bits so that the subtraction can't overflow.
  const int64_t gap = (int64_t)b - a;
  return gap > 0 && gap <= INT32_MAX ? (int32_t)gap : 0;
}

int32_t spectator_leader_lap(int32_t g, int32_t F, int32_t N) {
  if (g < F) return 0;
  if (N <= 0) return 1;  // no normal laps: past the first lap's gates is past the line
  // With F = 10 and N = 8, gates 10 to 17 are lap 1 and gate 18 starts lap 2.
  return (g - F) / N + 1;
}

int32_t spectator_banner_kind(int32_t lap, int32_t final_lap) {
  // Laps count from 0: with final_lap 3, lap 2 is the last one and lap 3 means finished.
  if (lap >= final_lap) return 2;
  if (lap == final_lap - 1) return 1;
  return 0;
}

void render_spectator_view() {
  float position[3], R[9], fov;
  if (keyframe_playback && camera_keyframe_view(race_state.tick, position, R, &fov)) {
    render_scene(position, R, fov, -1);
    return;
  }
  const track_camera *camera = track_camera_current();
  camera_matrix_from_angles(R, camera->pitch, camera->yaw);
  render_viewer.velocity[0] = render_viewer.velocity[1] = render_viewer.velocity[2] = 0.0f;
  render_scene(camera->position, R, camera->fov, -1);

  const int32_t watched = race_state.watched_slot;
  if (camera_tracking && race_net.socket != -1 && watched != race_net.own_slot) {
    if (const char *name = network_name(watched)) {
      widget_push_text_projection(30);
      glTranslatef(0, -28, 0);
      text_draw_centered_shadow(1, 1, 1, 1, 0, screen_units(30), name);
      widget_pop_projection();
    }
  }
  if (selected_camera < 0) return;

  const results_entry *order = race_state.results_final ? race_state.final_order : race_state.running_order;
  int32_t count = race_state.running_count;
  // Keeps the indices within listed, which has room for RACE_SLOTS.
  count = count < 0 ? 0 : count > RACE_SLOTS ? RACE_SLOTS : count;
  int32_t listed[RACE_SLOTS];
  const int32_t n = listed_entries(order, count, listed);
  ticker(order, listed, n, count);
  // With nobody listed the leader's lap is not known: no banner.
  if (n > 0) lap_banner(order[listed[0]]);
}
