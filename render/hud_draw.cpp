// The HUD and the text overlay, drawn in the plane z = -1.
#include "render/hud_draw.h"

#include <GL/gl.h>
#include <ode/ode.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/message_log.h"
#include "platform/velk_log.h"
#include "net/net.h"
#include "race/gates.h"
#include "race/race_net.h"
#include "race/race_state.h"
#include "race/results.h"
#include "race/series.h"
#include "render/hud.h"
#include "render/overlay.h"
#include "render/text.h"
#include "render/texture.h"
#include "render/widget_draw.h"
#include "sim/dynamics.h"
#include "sim/rider.h"
#include "world/ground_shade.h"
#include "world/terrain.h"
#include "world/track.h"

// Draws the viewed rider's instruments, pit board, map and titles, and the column of results,
// statistics and messages, with fixed-function OpenGL. The instruments are placed from the view's
// corners through view_half_width and view_half_height, each under its own pushed matrix. The
// overlay instead works as a cursor: a printed line moves the matrix down, so the order of the
// calls is the layout. Figures come from race_state and the hud_ functions of render/hud.h, with
// tick counts turned into seconds at 128 per second. hud_draw_load_images has to fill the image
// names before the instruments can show their pictures.
hud_settings_record hud_settings;
// Highest value reached by each render statistic. It is raised only while the statistics are being
// drawn, so peaks at other times are not recorded.
int32_t render_stats_max[6];

namespace {

// Texture names, 0 before loading and after hud_draw_reset, which forgets the names without making
// any GL call.
struct hud_images {
  uint32_t tach, shifter, pitboard, title;
};
hud_images images;

// Corners run top left, bottom left, bottom right, top right, with texture v growing downwards.
// The colour is set to white because GL_MODULATE would otherwise tint the image with whatever
// colour was used last.
void textured_quad(const float tex[4][2], const float pos[4][3]) {
  glColor4f(1, 1, 1, 1);
  glBegin(GL_QUADS);
  for (int i = 0; i < 4; ++i) {
    glTexCoord2f(tex[i][0], tex[i][1]);
    glVertex3f(pos[i][0], pos[i][1], pos[i][2]);
  }
  glEnd();
}

void blend_texture_on(uint32_t texture) {
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glBindTexture(GL_TEXTURE_2D, texture);
}

// Leaves the binding and the environment mode as they are, so code that textures again has to set
// both itself.
void blend_texture_off() {
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
}

// The clamp keeps loops and indexes built on the count within 0..RACE_SLOTS, whatever the state
// holds.
int32_t running_count() {
  const int32_t c = race_state.running_count;
  return c < 0 ? 0 : c > RACE_SLOTS ? RACE_SLOTS : c;
}

double seconds(int64_t ticks) { return static_cast<double>(ticks) * (1.0 / 128); }

void tachometer(const rider *r) {
  const float X = view_half_width, Y = view_half_height;
  blend_texture_on(images.tach);
  glPushMatrix();
  glLoadIdentity();
  // The origin goes to the lower right corner. After scaling, the step of (-1, 1) moves the centre
  // one dial radius inwards, so the dial touches both edges.
  glTranslatef(X, -Y, -1);
  const float st = 0.23340251273656992f * Y;
  glScalef(st, st, st);
  glTranslatef(-1, 1, 0);
  static const float dial_tex[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  static const float dial_pos[4][3] = {{-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}, {1, 1, 0}};
  textured_quad(dial_tex, dial_pos);

  blend_texture_off();
  glPushMatrix();
  const float rpm = rider_engine_rpm(r);
  // The bracket is a fraction of a turn, clockwise because the axis is -z. 0 rpm gives -0.375, or
  // 135 degrees left of upright; 8000 rpm points straight up and 16000 rpm 135 degrees to the
  // right.
  glRotatef((rpm * 4.6875e-05f - 0.375f) * 360, 0, 0, -1);
  glColor3f(0.75f, 0, 0);
  glBegin(GL_TRIANGLES);
  glVertex2f(0, 0.75f);
  glVertex2f(-0.1f, 0.25f);
  glVertex2f(0.1f, 0.25f);
  glEnd();
  glPopMatrix();

  blend_texture_on(images.shifter);
  const int32_t g = rider_get_gear(r);
  // The shifter image is a 3 x 3 grid with the gear counted along the rows: gear 4 is column 1,
  // row 1. The added 3 keeps negative gears inside the grid, so -1 lands on column 2, row 0.
  const int32_t gm = ((g % 3) + 3) % 3, gr = (((g / 3) % 3) + 3) % 3;
  const float u = gm / 3.0f, v = gr / 3.0f, t = 1.0f / 3;
  const float gear_tex[4][2] = {{u, v}, {u, v + t}, {u + t, v + t}, {u + t, v}};
  const float gear_pos[4][3] = {{-t, t, 0}, {-t, -t, 0}, {t, -t, 0}, {t, t, 0}};
  textured_quad(gear_tex, gear_pos);
  glPopMatrix();
}

// Draws the board in the lower left corner, then writes on it from top to bottom. The translations
// and scales accumulate, so adding, removing or reordering a line moves everything after it. pos
// may equal the running count for a rider without an entry; the gap and the lapping warning both
// accept that and come out as 0 and empty.
void pitboard(const rider *r, int32_t pos) {
  const float X = view_half_width, Y = view_half_height;
  const results_entry *order = race_state.running_order;
  const int32_t c = running_count();
  char text[128];
  blend_texture_on(images.pitboard);
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(-X, -Y, -1);
  const float sp = 0.6227179039811686f * Y;
  glScalef(sp, sp, sp);
  // Only the image rows from 0.1875 to 0.875 are shown. The heights are 1 minus the texture rows,
  // which keeps the picture undistorted and lets text positions be measured on the full square.
  static const float board_tex[4][2] = {{0, 0.1875f}, {0, 0.875f}, {1, 0.875f}, {1, 0.1875f}};
  static const float board_pos[4][3] = {{0, 0.8125f, 0}, {0, 0.125f, 0}, {1, 0.125f, 0}, {1, 0.8125f, 0}};
  textured_quad(board_tex, board_pos);
  glTranslatef(0.37109375f, 0.6796875f, 0);
  glScalef(0.0703125f, 0.0703125f, 0.0703125f);

  const int32_t laps = lap_and_gate(r);
  text_draw_color(0, 0, 0, 1, rider_get_number(r));
  glTranslatef(0, -2, 0);
  glScalef(1.25f, 1.25f, 1.25f);
  // A rider without an entry (pos = c) shows the place after the last.
  if (race_state.time_trial)
    snprintf(text, sizeof text, "P%d", pos + 1);
  else
    snprintf(text, sizeof text, "L%d P%d", laps + 1, pos + 1);
  text_draw_color(0, 0, 0, 1, text);
  glTranslatef(0, -1, 0);
  // The sign is the partner's time minus the rider's own. A follower at tick 1280 behind a rider
  // at 1152 shows -1.0, while the leader sees the second rider's delay as a positive number.
  const int32_t gap = c > 1 ? hud_gap_ticks(order, c, pos, hud_partner(pos)) : 0;
  snprintf(text, sizeof text, "%+.1f ", seconds(gap));
  text_draw_color(0, 0, 0, 1, text);
  glTranslatef(-2, -1, 0);

  double last = 0, best = 0;
  if (race_state.time_trial) {
    last = seconds(race_state.last_lap_ticks);
    best = seconds(race_state.best_lap_ticks);
  } else {
    // Lap 1 has no counted time, so nothing is asked for until a second lap is complete. A time of
    // 0 drops its line below and the next one moves up.
    last = laps > 1 ? lap_time(r, laps) : 0;
    const int32_t b = hud_best_lap(r);
    best = b > 0 ? lap_time(r, b) : 0;
  }
  if (last > 0) {
    const hud_time t = hud_time_split(last);
    snprintf(text, sizeof text, "Last - %d:%02d.%d ", t.minutes, t.seconds, t.tenths);
    text_draw_color(0, 0, 0, 1, text);
    glTranslatef(0, -1, 0);
  }
  if (best > 0) {
    const hud_time t = hud_time_split(best);
    snprintf(text, sizeof text, "Best - %d:%02d.%d", t.minutes, t.seconds, t.tenths);
    text_draw_color(0, 0, 0, 1, text);
    glTranslatef(0, -1, 0);
  }

  char warning[1024];
  hud_lapping_warning_text(warning, sizeof warning, pos);
  if (warning[0]) {
    // Starts again from the lower left corner, because the matrix has followed the board's text
    // until now. One unit is a thirtieth of the view's height, and w is the view's width in those
    // units, so the bar spans the whole bottom edge.
    glLoadIdentity();
    glTranslatef(-X, -Y, -1);
    const float s = Y / 15;
    glScalef(s, s, s);
    const float w = 2 * X / s;
    widget_fill_rect(0, 0.5f, 1, 0.5f, 0, 1, w, 0);
    text_draw_centered(1, 1, 1, 1, 0, w, warning);
  }
  glPopMatrix();
  blend_texture_off();
}

// Names the rider being watched in a network race. Nothing is drawn offline, for the player's own
// slot, or for a slot out of range, which is checked before names is indexed.
void watched_name(int32_t slot) {
  if (race_net.socket == -1 || slot == race_net.own_slot || slot < 0 || slot >= RACE_SLOTS) return;
  const char *name = net_client.names[slot];
  if (!name) return;
  const float X = view_half_width, Y = view_half_height;
  widget_push_text_projection(30);
  glTranslatef(0, -28, 0);
  text_draw_centered_shadow(1, 1, 1, 1, 0, 30 * X / Y, name);
  widget_pop_projection();
}

// Emits one square of side 2h in the plane y = 0. It must be called between glBegin(GL_QUADS) and
// glEnd.
void square(float x, float z, float h) {
  glVertex3f(x - h, 0, z - h);
  glVertex3f(x - h, 0, z + h);
  glVertex3f(x + h, 0, z + h);
  glVertex3f(x + h, 0, z - h);
}

void mini_map(int32_t slot) {
  const uint32_t map = track.map_texture;
  if (!map) return;
  const float X = view_half_width, Y = view_half_height;
  blend_texture_on(map);
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(X, Y, -1);
  const float sm = 0.46680502547313985f * Y;
  glScalef(sm, sm, sm);
  glTranslatef(-1, 0, 0);
  // Turns the ground plane towards the viewer: world x runs right and world z runs down the
  // screen. Positions multiplied by k then fall straight onto the unit square of the map.
  glRotatef(90, 1, 0, 0);
  static const float map_tex[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  static const float map_pos[4][3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}};
  textured_quad(map_tex, map_pos);

  blend_texture_off();
  // A field without size gives 0, which puts the markers at the map's corner instead of dividing
  // by zero.
  const float k = world_terrain.field_size > 0 ? 1 / world_terrain.field_size : 0;
  glBegin(GL_QUADS);
  // Black squares twice the size go first, so that the coloured ones drawn later keep a dark
  // border. This pass goes by slot, so riders missing from the running order still appear, in
  // black only.
  glColor3f(0, 0, 0);
  for (int32_t s = 0; s < RACE_SLOTS; ++s) {
    const rider *r = race_slot_rider(s);
    if (!r) continue;
    const dReal *p = dBodyGetPosition(rider_get_frame_body(r));
    square(static_cast<float>(p[0]) * k, static_cast<float>(p[2]) * k, 0.015625f);
  }
  // Runs from last to first so that the leader's marker ends up on top of the others. The finished
  // test comes before the leader test, so a leader who has finished turns grey as well.
  for (int32_t i = running_count() - 1; i >= 0; --i) {
    rider *r = race_slot_rider(race_state.running_order[i].slot);
    if (!r) continue;
    if (race_check_finished(r))
      glColor3f(0.25f, 0.25f, 0.25f);
    else if (i == 0)
      glColor3f(0, 1, 0);
    else
      glColor3f(1, 1, 1);
    const dReal *p = dBodyGetPosition(rider_get_frame_body(r));
    square(static_cast<float>(p[0]) * k, static_cast<float>(p[2]) * k, 0.0078125f);
  }
  glEnd();

  if (const rider *r = race_slot_rider(slot)) {
    const dBodyID frame = rider_get_frame_body(r);
    const dReal *p = dBodyGetPosition(frame);
    const dReal *R = dBodyGetRotation(frame);
    // ODE stores rotations as rows of four, so elements 2 and 10 are the world x and z of the
    // frame's own z axis.
    float sx = static_cast<float>(R[2]), sz = static_cast<float>(R[10]);
    const float len = std::sqrt(sx * sx + sz * sz);
    // A frame standing on end has no heading seen from above: point up.
    if (len > 1e-6f) {
      sx /= len;
      sz /= len;
    } else {
      sx = 0;
      sz = 1;
    }
    glTranslatef(static_cast<float>(p[0]) * k, 0, static_cast<float>(p[2]) * k);
    // Column-major rotation about y that takes local z to (sx, 0, sz). The arrow's tip lies at
    // local -z, so it points against the frame's z axis; with sx = 0 and sz = 1 the matrix is the
    // identity and the tip points up the map.
    const float m[16] = {sz, 0, -sx, 0, 0, 1, 0, 0, sx, 0, sz, 0, 0, 0, 0, 1};
    glMultMatrixf(m);
    // Head and tail are two overlapping triangles. The black pair exceeds the red pair by 3/256 at
    // the tip, the bases and the half widths, and has to come first to remain as an outline.
    const float a = 9.0f / 256, b = 6.0f / 256, c = 15.0f / 256, d = 3.0f / 256, e = 12.0f / 256;
    glBegin(GL_TRIANGLES);
    glColor3f(0, 0, 0);
    glVertex3f(0, 0, -a), glVertex3f(-a, 0, a), glVertex3f(a, 0, a);
    glVertex3f(0, 0, -a), glVertex3f(-b, 0, c), glVertex3f(b, 0, c);
    glColor3f(1, 0, 0);
    glVertex3f(0, 0, -b), glVertex3f(-b, 0, b), glVertex3f(b, 0, b);
    glVertex3f(0, 0, -b), glVertex3f(-d, 0, e), glVertex3f(d, 0, e);
    glEnd();
  }
  glPopMatrix();
}

void race_title() {
  const float t = static_cast<float>(race_state.tick) * (1.0f / 128);
  if (!(t < 3)) return;
  // Full strength for the first two seconds, then fading during the third: at 2.5 s alpha is 0.5.
  // The clamp also covers negative ticks.
  float alpha = 3 - t;
  alpha = alpha < 0 ? 0 : alpha > 1 ? 1 : alpha;
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(0, 0, -1);
  glScalef(0.1f, 0.1f, 0.1f);
  const int32_t s = series_active_series(), e = series_active_event();
  const series_record *series = s >= 0 ? series_at(s) : nullptr;
  // The event's name replaces both the track name and the race length, but only when the series
  // and the event index are valid; otherwise the track's own title is shown.
  if (series && e >= 0 && e < series->event_count && series->events) {
    text_draw_centered_shadow(1, 1, 1, alpha, -10, 10, series->events[e].name ? series->events[e].name : "");
  } else {
    text_draw_centered_shadow(1, 1, 1, alpha, -10, 10, track.display_name);
    glTranslatef(0, -1, 0);
    char length[64];
    hud_race_length_text(length, sizeof length);
    text_draw_centered_shadow(1, 1, 1, alpha, -10, 10, length);
  }
  glPopMatrix();
}

}  // namespace

void hud_draw_load_images() {
  images.tach = texture_load("!@tach.png");
  images.shifter = texture_load("!@shifter.png");
  images.pitboard = texture_load("!@pitboard.png");
  images.title = texture_load("!@title.png");
}

uint32_t hud_draw_title_texture() { return images.title; }

void hud_draw_reset() { images = hud_images{}; }

// Lists riders at least one gate ahead in the order who are close behind the viewed rider on the
// track. It measures how long after the viewed rider each of them passed the same gate. The text
// is empty when nobody qualifies, and also before the viewed rider has passed the first lap's
// gates.
void hud_lapping_warning_text(char *out, size_t room, int32_t pos) {
  if (room == 0) return;
  out[0] = 0;
  const int32_t c = running_count();
  const int32_t F = track.first_lap_count, N = track.normal_lap_count;
  if (c <= 1 || pos < 0 || pos >= c || N <= 0) return;
  const results_entry &o = race_state.running_order[pos];
  const rider *viewed = race_slot_rider(o.slot);
  if (!viewed || o.gates < F) return;
  size_t length = 0;
  for (int32_t i = 0; i < pos; ++i) {
    const results_entry &e = race_state.running_order[i];
    if (!(o.gates < e.gates)) continue;
    const rider *ahead = race_slot_rider(e.slot);
    if (!ahead) continue;
    // k is the viewed rider's passage of the gate the other rider passed last, found by taking off
    // the fewest whole laps that bring it within the viewed rider's own passages. With N = 10 and
    // 37 gates against 28, q is 0 and k is 26: the other's passage 36, one lap earlier.
    const int32_t q = (e.gates - o.gates - 1) / N;
    const int32_t k = e.gates - N * (q + 1) - 1;
    const int32_t t = gate_time(viewed, k);
    // Skips an unknown time, a rider who passed the gate before the viewed rider did, and a viewed
    // rider whose latest gate came more than 15 seconds after gate k.
    if (t < 0 || e.tick < t || seconds(static_cast<int64_t>(o.tick) - t) > 15) continue;
    const double a = seconds(static_cast<int64_t>(e.tick) - t);
    // An entry needs at most 13 characters, so demanding 40 free ones means that an entry is left
    // out whole rather than cut short.
    if (a > 0 && a <= 3 && length + 40 <= 1023 && length + 40 < room) {
      snprintf(out + length, room - length, " %.5s (%.1f) ", rider_get_number(ahead), a);
      length = strlen(out);
    }
  }
}

// Fills at most room rows and returns their number, which is 0 until the first entry has finished.
// The title is set even then. The unofficial board leaves out riders still racing, while the final
// one keeps them; places come from the order's index, so a skipped entry leaves a gap in the
// numbering.
int32_t hud_board_rows(hud_board_row *rows, int32_t room, const char **title) {
  const int32_t c = running_count();
  const int final_board = race_state.results_final != 0;
  const results_entry *L = final_board ? race_state.final_order : race_state.running_order;
  if (title) *title = final_board ? "Final Results" : "Unofficial Results";
  if (c <= 0) return 0;
  rider *leader = race_slot_rider(L[0].slot);
  if (!leader || !race_check_finished(leader)) return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < c && n < room; ++i) {
    rider *r = race_slot_rider(L[i].slot);
    if (!r) continue;
    if (!final_board && !race_check_finished(r)) continue;
    hud_board_row &row = rows[n++];
    row.slot = L[i].slot;
    snprintf(row.place, sizeof row.place, "%d", i + 1);
    snprintf(row.number, sizeof row.number, "%3s", rider_get_number(r));
    snprintf(row.laps, sizeof row.laps, "L%d", laps_of_passes(L[i].gates));
    // hud_gap_ticks is negative for a rider behind the partner, so the sign is turned to show the
    // time lost to the rider ahead. The leader's value becomes negative and is raised to 0.
    int32_t g = -hud_gap_ticks(L, c, i, hud_partner(i));
    if (g < 0) g = 0;
    snprintf(row.gap, sizeof row.gap, "%7.3f", seconds(g));
    const int32_t b = hud_best_lap(r);
    hud_lap_time_text(row.best, sizeof row.best, b > 0 ? lap_time(r, b) : 0);
    snprintf(row.best_lap, sizeof row.best_lap, "(%d)", b);
  }
  return n;
}

// Finds penalties by comparing the final order with the rider's own gate record: extra ticks in
// the entry are added time, and missing laps are laps taken away. An entry 1280 ticks later than
// the last gate time reads 10.00 seconds. A lap loss without added time yields no line.
int32_t hud_board_penalties(char (*lines)[128], int32_t room) {
  const int32_t c = running_count();
  int32_t n = 0;
  for (int32_t i = 0; i < c && n < room; ++i) {
    const results_entry &e = race_state.final_order[i];
    const rider *r = race_slot_rider(e.slot);
    if (!r) continue;
    const int32_t g = gate_count_passed(r);
    if (g <= 0) continue;
    const int32_t t = gate_time(r, g - 1);
    if (!(e.tick > t)) continue;
    const int32_t P = lap_and_gate(r) - laps_of_passes(e.gates);
    char *line = lines[n++];
    // snprintf returns the length it wanted, which can exceed the buffer. Each later append
    // therefore tests used < 128 before working out the remaining room.
    int used = snprintf(line, 128, "%3s penalized ", rider_get_number(r));
    if (used < 0) used = 0;
    if (P > 0 && used < 128) used += snprintf(line + used, 128 - used, "%d %s ", P, P == 1 ? "lap" : "laps");
    if (used < 128) snprintf(line + used, 128 - used, "%.2f seconds for cutting track", seconds(int64_t(e.tick) - t));
  }
  return n;
}

// Draws a ring section whose colour blends from the inner to the outer edge. Angles are in radians
// clockwise from straight up, since x uses the sine and y the cosine.
void hud_draw_arc_band(float a0, float a1, float inner_radius, float outer_radius, const float inner_colour[4],
                       const float outer_colour[4]) {
  const float span = std::fabs(a0 - a1);
  // The strip has n + 1 pieces, so even a tiny span gets one and the last point falls on a1. A
  // quarter turn gives n = 15 and 16 pieces. The fixed count for huge or NaN spans keeps the cast
  // in range.
  const int32_t n = span < 1e4f ? static_cast<int32_t>(span * 9.867606471697512f) : 98676;
  // The strip turns either way with the direction of the angles.
  const GLboolean culling = glIsEnabled(GL_CULL_FACE);
  glDisable(GL_CULL_FACE);
  glBegin(GL_QUAD_STRIP);
  for (int32_t i = 0; i <= n + 1; ++i) {
    const float a = a0 + (a1 - a0) * static_cast<float>(i) / static_cast<float>(n + 1);
    glColor4fv(inner_colour);
    glVertex2f(inner_radius * std::sin(a), inner_radius * std::cos(a));
    glColor4fv(outer_colour);
    glVertex2f(outer_radius * std::sin(a), outer_radius * std::cos(a));
  }
  glEnd();
  if (culling) glEnable(GL_CULL_FACE);
}

void hud_draw_lean_indicator(const rider *r) {
  const dBodyID frame = rider_get_frame_body(r);
  const dReal *p = dBodyGetPosition(frame);
  float n[3] = {0, 1, 0};
  // Without a terrain (nothing loaded) the ground is level.
  if (world_terrain.heights && world_terrain.cell_spacing > 0)
    ground_face_normal_at(&world_terrain, static_cast<float>(p[0]), static_cast<float>(p[2]), n);
  dVector3 b;
  // In the frame's own coordinates, the ground normal's sideways part against its upward part is
  // the lean relative to the slope, not to the horizon. On a side slope, a bike square to the
  // ground therefore shows 0.
  dBodyVectorFromWorld(frame, n[0], n[1], n[2], b);
  const float angle = static_cast<float>(std::atan2(b[0], b[1]));
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(0, 0, -1);
  const float s = 0.9336100509462797f * view_half_height;
  glScalef(s, s, s);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_TEXTURE_2D);
  const float half_pi = 1.5707963267948966f;
  // The limit is a fifth of pi, 36 degrees; beyond it the band turns from black to red.
  const bool steep = std::fabs(angle) > 0.6283185307179586f;
  const float inner[4] = {steep ? 1.0f : 0.0f, 0, 0, 0};
  const float outer[4] = {steep ? 1.0f : 0.0f, 0, 0, 0.25f};
  // The band fills the angle between the horizontal and the lean, on the right for negative values
  // and on the left for positive ones. An angle of 0.2 covers -1.371 to -1.571, just above the
  // left horizontal.
  if (angle < 0)
    hud_draw_arc_band(half_pi, angle + half_pi, 0.5f, 1, inner, outer);
  else
    hud_draw_arc_band(angle - half_pi, -half_pi, 0.5f, 1, inner, outer);
  glDisable(GL_BLEND);
  glPopMatrix();
}

// The map and the title do not depend on a rider, so they are drawn for an empty slot too; the
// instruments are not.
void hud_draw_rider(int32_t slot) {
  if (const rider *r = race_slot_rider(slot)) {
    tachometer(r);
    const int32_t pos = hud_order_position(race_state.running_order, running_count(), slot);
    pitboard(r, pos);
    watched_name(slot);
    if (hud_settings.lean_indicator) hud_draw_lean_indicator(r);
  }
  mini_map(slot);
  race_title();
}

namespace {

// Draws nothing and leaves the cursor alone until the first entry has finished.
void results_board(int32_t slot) {
  static hud_board_row rows[RACE_SLOTS];
  const char *title = "";
  const int32_t n = hud_board_rows(rows, RACE_SLOTS, &title);
  const int32_t c = running_count();
  if (c <= 0) return;
  rider *leader = race_slot_rider((race_state.results_final ? race_state.final_order : race_state.running_order)[0].slot);
  if (!leader || !race_check_finished(leader)) return;

  glPushMatrix();
  glTranslatef(0.25f, -0.25f, 0);
  widget_fill_rect(0, 0, 0, 0.25f, 0, 1, 19, -0.5f);
  text_draw_centered_shadow(1, 1, 1, 1, 0, 19, title);
  glScalef(0.5f, 0.5f, 0.5f);
  glTranslatef(0, -1, 0);
  // The headings are drawn at half size, so their limits are in half units: 38 here is the board's
  // width of 19, and Best Time ends at 33, matching the right edge 16.5 used for the rows.
  static const struct {
    const char *name;
    float x0, x1;
  } headings[] = {{"Pos.", 0, 4},      {"No.", 4, 8},          {"Lap", 8, 12.5f},
                  {"Gap", 12.5f, 23}, {"Best Time", 23, 33}, {"BLap", 33, 38}};
  for (const auto &h : headings) text_draw_centered_shadow(1, 1, 1, 1, h.x0, h.x1, h.name);
  glScalef(2, 2, 2);
  glTranslatef(0, -1, 0);
  for (int32_t i = 0; i < n; ++i) {
    const float v = rows[i].slot == slot ? 1.0f : 0.75f;
    if (i % 2 == 1) widget_fill_rect(1, 1, 1, 0.25f, 0, 1, 19, 0);
    text_draw_right_shadow(v, v, v, 1, 1.5f, rows[i].place);
    text_draw_right_shadow(v, v, v, 1, 4, rows[i].number);
    text_draw_right_shadow(v, v, v, 1, 6.25f, rows[i].laps);
    text_draw_right_shadow(v, v, v, 1, 11, rows[i].gap);
    text_draw_right_shadow(v, v, v, 1, 16.5f, rows[i].best);
    text_draw_right_shadow(v, v, v, 1, 19, rows[i].best_lap);
    glTranslatef(0, -1, 0);
  }
  if (race_state.results_final) {
    const float total = static_cast<float>(int64_t(race_state.final_order[0].tick) - race_state.drop_tick) * (1.0f / 128);
    const hud_time t = hud_time_split(total);
    char text[96];
    snprintf(text, sizeof text, "Total Race Time: %d:%02d.%03d", t.minutes, t.seconds, t.millis);
    text_draw_shadow(0.75f, 0.75f, 0.75f, 1, text);
    glTranslatef(0, -1, 0);
    glTranslatef(0, -1, 0);
    glScalef(0.5f, 0.5f, 0.5f);
    static char lines[RACE_SLOTS][128];
    const int32_t p = hud_board_penalties(lines, RACE_SLOTS);
    for (int32_t i = 0; i < p; ++i) {
      text_draw_shadow(1, 0, 0, 1, lines[i]);
      glTranslatef(0, -1, 0);
    }
    glScalef(2, 2, 2);
    glTranslatef(0, -0.5f, 0);
  }
  glPopMatrix();
  // Applied after the pop so that it lasts: the overlay's lines then begin to the right of the
  // board instead of over it.
  glTranslatef(19.5f, 0, 0);
}

void line(const char *text) {
  text_draw_grey_shadow(text);
  glTranslatef(0, -1, 0);
}

}  // namespace

void hud_draw_overlay(int32_t slot, double *frame_time_min, double *frame_time_max) {
  widget_push_text_projection(50);
  results_board(slot);

  // The slowest frame is read before the caller's two values are reset, so the rate covers the
  // frames since the previous overlay. The reset happens even when the rate is not shown; 1.0 and
  // 0 are starting points that the next measurements can replace.
  const int32_t fps = hud_fps(frame_time_max ? *frame_time_max : 0);
  if (frame_time_min) *frame_time_min = 1.0;
  if (frame_time_max) *frame_time_max = 0;

  char text[160];
  if (hud_settings.draw_fps) {
    snprintf(text, sizeof text, "FPS - %d", fps);
    line(text);
  }
  if (hud_settings.draw_time) {
    hud_clock_text(text, sizeof text, race_state.tick, race_state.drop_tick);
    line(text);
  }
  if (hud_settings.draw_ping && race_net.socket != -1 && race_net.own_slot >= 0 && race_net.own_slot < RACE_SLOTS) {
    // Both figures are ticks turned into milliseconds and truncated: a ping of 6 ticks prints 46.
    // The offset is negative when the local tick is ahead of the server's.
    snprintf(text, sizeof text, "Ping - %dms (%dms offset)",
             static_cast<int32_t>(seconds(net_client.ping[race_net.own_slot]) * 1000),
             static_cast<int32_t>(seconds(int64_t(net_client.server_tick) - race_state.tick) * 1000));
    line(text);
  }
  if (hud_settings.draw_render_stats) {
    static const char *const names[6] = {"Ground polygons", "Model polygons",  "Billboards",
                                         "Decals",          "Texture Changes", "Shader Changes"};
    for (int k = 0; k < 6; ++k) {
      if (hud_settings.stats[k] > render_stats_max[k]) render_stats_max[k] = hud_settings.stats[k];
      snprintf(text, sizeof text, "%s - %d max=%d", names[k], hud_settings.stats[k], render_stats_max[k]);
      line(text);
    }
  }
  int32_t visible = message_log.visible;
  if (visible > MESSAGE_LOG_LINES) visible = MESSAGE_LOG_LINES;
  for (int32_t i = visible; i >= 1; --i) {
    // The log is a ring, printed from the oldest visible line to the newest, just before next. The
    // second modulo handles wrapping: next = 1 and i = 3 give -2, which becomes MESSAGE_LOG_LINES
    // - 2.
    const int32_t k = ((message_log.next - i) % MESSAGE_LOG_LINES + MESSAGE_LOG_LINES) % MESSAGE_LOG_LINES;
    line(message_log.lines[k]);
  }
  widget_pop_projection();
}

const char *const hud_version_label = "2026-12-19-0000 snapshot";

// (x0, y0) is the image's top left corner. GL_REPLACE shows the texture's own colours and stays
// set afterwards, which is why blend_texture_on selects GL_MODULATE each time.
void hud_draw_splash_quad(uint32_t texture, float x0, float y0, float x1, float y1) {
  glDisable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glBindTexture(GL_TEXTURE_2D, texture);
  const float tex[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  const float pos[4][3] = {{x0, y0, 0}, {x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}};
  textured_quad(tex, pos);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
}

// Replaces the current modelview matrix and leaves it scaled at the lower right corner, with fog
// and alpha test off. Later drawing has to set up what it needs.
void hud_draw_loading_screen(const char *message) {
  const float X = view_half_width, Y = view_half_height;
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_FOG);
  glDisable(GL_ALPHA_TEST);
  glPushMatrix();
  glTranslatef(0, 0, -1);
  widget_fill_rect(0, 0, 0, 1, -X, Y, X, -Y);
  // Keeps the title at twice as wide as high and lets it overhang so the view is covered. With Y =
  // 1, X = 1.6 gives a quad reaching 2 to each side, cropped by 0.4; X = 3 makes it 1.5 high each
  // way and crops top and bottom.
  if (X > 2 * Y)
    hud_draw_splash_quad(images.title, -X, X / 2, X, -X / 2);
  else
    hud_draw_splash_quad(images.title, -2 * Y, Y, 2 * Y, -Y);
  glPopMatrix();
  if (message && message[0]) {
    velk_log("%s\n", message);
    widget_push_text_projection(25);
    text_draw_color(1, 1, 1, 1, message);
    widget_pop_projection();
  }
  glLoadIdentity();
  glTranslatef(X, -Y, -1);
  const float s = 0.0625f * Y;
  glScalef(s, s, s);
  text_draw_right_shadow(0.75f, 0.75f, 0.75f, 1, 0, hud_version_label);
}
