/*
 * Draws one frame from the state the simulation steps left behind, then updates the sound from the
 * same viewpoint. frame_draw settles the view mode, asks the window for a frame and, when it gets
 * one, runs frame_draw_view, the video capture, the notices, the menu and the screenshot in that
 * order before presenting. The helpers pass values through shared records such as scene_settings,
 * hud_settings and render_viewer, so these are filled before the calls that use them. Engine
 * sounds come last because they take render_viewer as the listener.
 */
#include "app/frame_draw.h"
#include "app/menu_draw.h"

#include <ode/ode.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "app/config.h"
#include "app/controls.h"
#include "app/main_loop.h"
#include "app/setup.h"
#include "platform/velk_audio.h"
#include "platform/velk_window.h"
#include "race/race_net.h"
#include "race/race_state.h"
#include "render/camera.h"
#include "render/hud_draw.h"
#include "render/render_bike.h"
#include "render/scene.h"
#include "render/screen.h"
#include "render/screenshot.h"
#include "render/spectator.h"
#include "render/text.h"
#include "render/widget_draw.h"
#include "render/view.h"
#include "sim/rider.h"
#include "sim/sim_step.h"
#include "sound/engine_sound.h"
#include "sound/sound_state.h"
#include "world/terrain.h"
#include "world/track.h"
#include "world/track_load.h"

namespace {

// Cleared only while a frame is being drawn, so a request outlasts passes in which the window
// gives no frame; several requests before that frame make one screenshot.
int32_t screenshot_pending = 0;
// The video frame's pixels, kept from frame to frame.
std::vector<uint8_t> capture;

bool viewed_is_local_human() {
  const int32_t v = race_state.watched_slot;
  return v >= 0 && v < RACE_SLOTS && race_slots[v] && race_slot_kind[v] == RACE_KIND_LOCAL;
}

bool yes(const config_choice &c) { return strcmp(config_values_choice_text(c), "Yes") == 0; }

float fov_setting() {
  const float f = (float)config.fov.value;
  // The limits are exclusive: 1, 179 or anything beyond falls back to 90, which keeps the view
  // angle away from 0 and 180, where a perspective projection breaks down.
  return f > 1.0f && f < 179.0f ? f : 90.0f;
}

float ground_around(float x, float z) { return camera_average_ground_height(&world_terrain, x, z, 10.0f); }

// The settings the scene reads, from the settings records and the options.
void fill_scene_settings() {
  const app_options *o = main_loop.options;
  scene_settings.hide_rider = yes(config.hide_rider);
  scene_settings.ghost_fade_distance = (float)config.ghost_fade_distance.value;
  scene_settings.lens_flare = yes(config.lens_flare);
  scene_settings.billboard_optimize_lookahead = config.billboard_optimize_lookahead;
  scene_settings.model_detail = (int32_t)config.model_detail.value;
  scene_settings.fugly = o ? o->run.flat_shading : 0;
  scene_settings.super_debug = o ? o->run.debug_level > 1 : 0;
  render_bike_settings.super_debug = scene_settings.super_debug;  // the robots' path markers
  scene_settings.shaders_in_use = o ? o->run.shaders_in_use : 0;
  scene_settings.view_slot = race_state.watched_slot;
}

// What the HUD shows besides the race: the overlay switches, the lean
// indicator and this frame's drawing counters.
void fill_hud_settings() {
  const app_options *o = main_loop.options;
  hud_settings.draw_fps = o ? o->draw_fps : 0;
  hud_settings.draw_time = o ? o->draw_time : 0;
  hud_settings.draw_ping = o ? o->draw_ping : 0;
  hud_settings.draw_render_stats = o ? o->draw_render_stats : 0;
  hud_settings.lean_indicator = yes(setup.lean_indicator);
  // These are copies of the counters at the moment of the call, which is why frame_draw_view calls
  // this again after the scene has been drawn.
  hud_settings.stats[0] = world_terrain.ground_polygons;
  hud_settings.stats[1] = (int32_t)render_stats.model_polygons;
  hud_settings.stats[2] = render_stats.billboards;
  hud_settings.stats[3] = world_terrain.decals_drawn;
  hud_settings.stats[4] = render_stats.texture_changes;
  hud_settings.stats[5] = render_stats.shader_changes;
}

bool hud_shown() { return !(main_loop.options && main_loop.options->hidden_hud); }

// A white line of text centred across the window, lines_down text lines
// below the top of a 30-line screen.
void centred_notice(int32_t width, int32_t height, float lines_down, const char *text) {
  widget_push_text_projection(30.0f);
  float cursor[2] = {0.0f, 0.0f};
  widget_advance(cursor, nullptr, 0.0f, -lines_down);
  // In this projection the window is 30 units high and 30 x width / height wide, about 53.3 for
  // 1280 x 720; a height of 0 is taken as 1 to avoid dividing by zero.
  text_draw_centered_shadow(1, 1, 1, 1, 0.0f, 30.0f * (float)width / (float)(height > 0 ? height : 1), text);
  widget_pop_projection();
}

void from_body(const dReal *v, float out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = (float)v[k];
}

// The rider view's orientation line; on standard error while the video
// stream has standard output.
void print_orientation(rider *r) {
  // With four values to a row, elements 0, 4, 8 are the body's x axis in world coordinates and 2,
  // 6, 10 its z axis.
  const dReal *R = dBodyGetRotation(r->bodies[body_rider]);
  float eye[3];
  camera_rider_eye_point((float)config.first_person_height.value, eye);
  dVector3 p;
  dBodyGetRelPointPos(r->bodies[body_rider], eye[0], eye[1], eye[2], p);
  FILE *out = main_loop.options->record_video ? stderr : stdout;
  fprintf(out, "t=%f p0=%f p1=%f p2=%f x0=%f x1=%f x2=%f z0=%f z1=%f z2=%f\n", race_state.tick * SIM_DT, p[0], p[1],
          p[2], R[0], R[4], R[8], R[2], R[6], R[10]);
}

// First person from the rider's head.
void rider_view(rider *r, int32_t slot) {
  dBodyID body = r->bodies[body_rider];
  float eye[3];
  camera_rider_eye_point((float)config.first_person_height.value, eye);
  dVector3 p;
  dBodyGetRelPointPos(body, eye[0], eye[1], eye[2], p);
  const dReal *M = dBodyGetRotation(body);  // 3 x 4, row by row
  // A copy without each row's fourth value (M[4] lands in R[3]); the tilt below changes only this
  // copy, so the simulated body keeps its rotation.
  float R[9];
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) R[row * 3 + col] = (float)M[row * 4 + col];
  if (main_loop.options->print_orientation) print_orientation(r);
  camera_tilt_down(R, (float)config.first_person_angle.value);
  from_body(dBodyGetLinearVel(body), render_viewer.velocity);
  const float position[3] = {(float)p[0], (float)p[1], (float)p[2]};
  render_scene(position, R, fov_setting(), slot);
}

void chase_view(rider *r) {
  frame_draw_chase_input in{};
  dBodyID frame = r->bodies[body_frame];
  const float *c = main_loop.options->chase_center;
  dVector3 t;
  dBodyGetRelPointPos(frame, c[0], c[1], c[2], t);
  from_body(t, in.target);
  const dReal *M = dBodyGetRotation(frame);
  // Forward is the frame body's negative z axis, so the third column of its rotation matrix is
  // negated.
  in.forward[0] = -(float)M[2];
  in.forward[1] = -(float)M[6];
  in.forward[2] = -(float)M[10];
  from_body(dBodyGetLinearVel(frame), in.velocity);
  in.local_human = viewed_is_local_human();
  in.rigid = yes(config.rigid_camera);
  in.distance = (float)config.third_person_distance.value;
  in.height = (float)config.third_person_height.value;
  in.orbit_angle = controls_state.orbit.angle;
  in.orbit_distance = controls_state.orbit.distance;
  in.orbit_height = controls_state.orbit.height;
  float C[3], R[9];
  frame_draw_chase_camera(&in, ground_around, C, R);
  // Zero while the scene is drawn, then set to the bike's velocity afterwards, because
  // feed_engine_sounds hands render_viewer.velocity to the listener.
  render_viewer.velocity[0] = render_viewer.velocity[1] = render_viewer.velocity[2] = 0.0f;
  render_scene(C, R, fov_setting(), -1);
  for (int k = 0; k < 3; ++k) render_viewer.velocity[k] = in.velocity[k];
}

void capture_video_frame(int32_t width, int32_t height) {
  const size_t row = (size_t)width * 3, bytes = row * (size_t)height;
  if (capture.size() != bytes) {
    try {
      capture.resize(bytes);
    } catch (const std::bad_alloc &) {
      // An emptied buffer no longer matches the wanted size, so the next frame tries the
      // allocation again.
      capture.clear();
      return;  // this frame is skipped
    }
  }
  screen_read_rgb(width, height, capture.data());
  fprintf(stdout, "P6\n%d %d\n255\n", width, height);
  // A P6 image lists its top row first while the buffer starts with the bottom row, so the rows go
  // out in reverse.
  for (int32_t y = height - 1; y >= 0; y--) fwrite(capture.data() + row * (size_t)y, 1, row, stdout);
  main_loop.video_frames++;
}

// Every bike's engine, heard from the viewer.
void feed_engine_sounds() {
  const float volume = controls_engine_volume(main_loop.paused, main_loop.view_mode == VIEW_EDITOR,
                                              main_loop.menu_screen >= 0, main_loop.view_was_local_human,
                                              (float)config.volume.value);
  sound_state_set_listener(render_viewer.position, render_viewer.rotation, render_viewer.velocity);
  engine_sound_update_slots(volume);
}

}  // namespace

void frame_draw_chase_camera(const frame_draw_chase_input *in, float (*ground)(float x, float z), float C[3],
                             float R[9]) {
  float d[3];
  float height;
  if (in->local_human) {
    camera_chase_direction(in->forward, in->velocity, in->rigid, d);
    camera_chase_offset(in->target, d, in->distance, -1.0f, C);
    height = in->height;
  } else {
    // The orbit direction is level: angle 0 gives +z and pi/2 gives +x.
    d[0] = std::sin(in->orbit_angle);
    d[1] = 0.0f;
    d[2] = std::cos(in->orbit_angle);
    camera_chase_offset(in->target, d, in->orbit_distance, 1.0f, C);
    height = in->orbit_height;
  }
  // The offset must be done first, since the ground is sampled under the camera's new x and z. The
  // camera stays at least 5 above that ground: target y 10, height 4 and ground 12 give the larger
  // of 14 and 17, so 17. The look-at follows because raising the camera changes the angle to the
  // target.
  const float above = in->target[1] + height, floor = ground(C[0], C[2]) + 5.0f;
  C[1] = above > floor ? above : floor;
  camera_look_at(C, in->target, R);
}

// The rules run in order and later ones win: a title view with a track loaded turns into the rider
// view, then into the spectator view when the watched slot has no rider, and without a track the
// result is the title whatever came before.
void frame_draw_settle_view() {
  int32_t &mode = main_loop.view_mode;
  if (mode == VIEW_TITLE && track_is_loaded()) mode = VIEW_RIDER;
  if (viewed_is_local_human() && mode != VIEW_EDITOR && mode != VIEW_RIDER && mode != VIEW_CHASE) mode = VIEW_RIDER;
  if (!race_slot_rider(race_state.watched_slot)) mode = VIEW_SPECTATOR;
  if (!track_is_loaded()) mode = VIEW_TITLE;
}

void frame_draw_request_screenshot() { screenshot_pending = 1; }

void frame_draw_view(int32_t width, int32_t height) {
  view_window_width = width;
  view_window_height = height;
  fill_scene_settings();
  render_set_projection((float)width, (float)height, fov_setting());
  rider *watched = race_slot_rider(race_state.watched_slot);
  fill_hud_settings();
  switch (main_loop.view_mode) {
    case VIEW_RIDER:
      if (watched) rider_view(watched, race_state.watched_slot);
      else screen_clear();
      if (hud_shown()) hud_draw_rider(race_state.watched_slot);
      break;
    case VIEW_CHASE:
      if (watched) chase_view(watched);
      else screen_clear();
      if (hud_shown()) hud_draw_rider(race_state.watched_slot);
      break;
    case VIEW_SPECTATOR: render_spectator_view(); break;
    case VIEW_EDITOR: controls_hooks.editor_draw(); break;
    case VIEW_TITLE:
    default: hud_draw_loading_screen(""); break;
  }
  if (hud_shown()) {
    fill_hud_settings();  // this frame's counters
    hud_draw_overlay(race_state.watched_slot, &main_loop.pacing.frame_time_min, &main_loop.pacing.frame_time_max);
  }
}

void frame_draw_store_drawable(int32_t width, int32_t height) {
  main_loop.drawable_width = width;
  main_loop.drawable_height = height;
  // The drawable size is recorded on every call, but the saved window size changes only in mode 1
  // and only for a positive size, so an empty drawable cannot replace it.
  if (config.video_mode_current != 1 || width <= 0 || height <= 0) return;
  config.xres = width;
  config.yres = height;
}

int frame_draw() {
  frame_draw_settle_view();
  // Recorded after settling and read by the steps that follow, where an open menu holds an offline
  // simulation only if this is set.
  main_loop.view_was_local_human = viewed_is_local_human();
  // Starts as success so that a pass without a frame does not end the main loop, which stops when
  // this function returns 0.
  int presented = 1;
  if (velk_frame *frame = velk_frame_begin(main_loop.window)) {
    frame_draw_store_drawable(frame->width, frame->height);
    frame_draw_view(frame->width, frame->height);
    // Taken before the notices and the menu are drawn, so they do not appear in the video, while
    // the HUD does.
    if (main_loop.options->record_video && !main_loop.paused && main_loop.view_mode != VIEW_TITLE)
      capture_video_frame(frame->width, frame->height);
    if (main_loop.paused && !main_loop.options->hidden_pause) centred_notice(frame->width, frame->height, 1.0f, "Paused");
    if (viewed_is_local_human() && race_networked() && race_net.own_start_gate == RACE_SLOTS)
      centred_notice(frame->width, frame->height, 28.0f, "Warmup mode - collisions disabled");
    menu_draw_frame(frame->width, frame->height);  // the open menu screen, if any
    // A screenshot reads the frame before it is presented (the back buffer
    // is undefined after the swap).
    if (screenshot_pending) {
      screenshot_pending = 0;
      screenshot_save(frame->width, frame->height);
    }
    if (main_loop.options->glfinish) screen_finish();
    presented = velk_frame_end(main_loop.window);
    if (presented) main_loop.frames++;
  }
  // Runs even when no frame was begun or presented, so the sound goes on with the last viewer.
  if (main_loop.audio) {
    feed_engine_sounds();
    velk_audio_update();
  }
  return presented;
}
