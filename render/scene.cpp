#include "render/scene.h"

#include <chrono>
#include <cmath>

#include "race/race_state.h"
#include "render/flare.h"
#include "render/gl_caps.h"
#include "render/model_draw.h"
#include "render/render_bike.h"
#include "render/shader.h"
#include "render/texture_anim.h"
#include "render/track_objects.h"
#include "render/view.h"
#include "world/terrain.h"
#include "world/track.h"

render_stats_record render_stats;
scene_settings_record scene_settings;
scene_ground_hooks_record scene_ground_hooks;
double scene_pass_seconds[SCENE_PASSES];

void scene_billboards_draw(const float rotation[9], const float camera[3]);
void scene_ground_draw_coarse();

namespace {

void no_ground() {}

constexpr float SKY_LOW = 0.0078125f, SKY_HIGH = 0.9921875f;

// Corners of the five faces (north, east, south, west, up) in drawing order.
const float sky_faces[TRACK_SKY_FACES][4][3] = {
    {{-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}},
    {{1, 1, -1}, {1, -1, -1}, {1, -1, 1}, {1, 1, 1}},
    {{1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}},
    {{-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}},
    {{-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, 1, 1}},
};
const float sky_uv[4][2] = {{SKY_LOW, SKY_LOW}, {SKY_LOW, SKY_HIGH}, {SKY_HIGH, SKY_HIGH}, {SKY_HIGH, SKY_LOW}};

void draw_sky() {
  glDepthMask(GL_FALSE);
  glDisable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  glPushMatrix();
  glScalef(2886.0f, 2886.0f, 2886.0f);
  glColor4f(1, 1, 1, 1);
  for (int32_t f = 0; f < TRACK_SKY_FACES; ++f) {
    glBindTexture(GL_TEXTURE_2D, track.sky_textures[f]);
    glBegin(GL_QUADS);
    for (int k = 0; k < 4; ++k) {
      glTexCoord2f(sky_uv[k][0], sky_uv[k][1]);
      glVertex3fv(sky_faces[f][k]);
    }
    glEnd();
  }
  glPopMatrix();
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glDepthMask(GL_TRUE);
}

void sun_light() {
  const track_lighting &l = track.lighting;
  const float global[4] = {l.global_ambient[0], l.global_ambient[1], l.global_ambient[2], 1.0f};
  const float position[4] = {l.sun_vector[0], l.sun_vector[1], l.sun_vector[2], 0.0f};
  const float ambient[4] = {l.ambient[0], l.ambient[1], l.ambient[2], 1.0f};
  const float sun[4] = {l.sun_colour[0], l.sun_colour[1], l.sun_colour[2], 1.0f};
  glEnable(GL_LIGHT0);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, global);
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, sun);
  glLightfv(GL_LIGHT0, GL_SPECULAR, sun);
}

std::chrono::steady_clock::time_point pass_start;

void pass_begin() {
  if (scene_settings.time_passes) pass_start = std::chrono::steady_clock::now();
}

void pass_end(int32_t pass) {
  if (!scene_settings.time_passes) return;
  glFinish();
  const auto now = std::chrono::steady_clock::now();
  scene_pass_seconds[pass] += std::chrono::duration<double>(now - pass_start).count();
  pass_start = now;
}

int32_t draw_mode(int32_t slot, int32_t watched) {
  if (slot != watched) return RENDER_BIKE_NORMAL;
  return scene_settings.hide_rider ? RENDER_BIKE_WATCHED_HIDDEN : RENDER_BIKE_WATCHED_SHOWN;
}

// A rider is drawn unless its bounding sphere is wholly out of view; the
// bike drawing sets all the state it draws with, so a rider left out
// changes nothing for the riders after it.
void draw_rider(int32_t slot, int32_t watched, const float camera[3]) {
  rider *r = race_slots[slot];
  render_bike_in_view(r, draw_mode(slot, watched), camera, scene_sphere_in_view);
}

}  // namespace

void render_scene(const float position[3], const float R[9], float fov, int32_t watched_slot) {
  render_stats.model_polygons = 0;
  render_stats.billboards = 0;
  render_stats.texture_changes = 0;
  render_stats.shader_changes = 0;
  model_draw_settings.polygons = 0;
  pass_begin();

  if (track.first_lap_count + track.normal_lap_count > 0) {
    scene_boards_update();
    render_update_flaggers();
  }
  texture_anim_update(race_state.tick);

  for (int k = 0; k < 3; ++k) render_viewer.position[k] = position[k];
  for (int k = 0; k < 9; ++k) render_viewer.rotation[k] = R[k];
  for (int k = 0; k < 3; ++k) model_draw_settings.viewer[k] = position[k];
  world_terrain.viewer_state[0] = position[0];
  world_terrain.viewer_state[1] = position[1];
  world_terrain.viewer_state[2] = position[2];
  world_terrain.viewer_state[3] = -R[2];
  world_terrain.viewer_state[4] = -R[5];
  world_terrain.viewer_state[5] = -R[8];
  scene_ground_hooks.update_textures();

  render_set_projection((float)view_window_width, (float)view_window_height, fov);
  // World to camera: the transpose of the rotation.
  const float m[16] = {R[0], R[1], R[2], 0, R[3], R[4], R[5], 0, R[6], R[7], R[8], 0, 0, 0, 0, 1};
  glLoadMatrixf(m);
  if (scene_settings.shaders_in_use) shader_set_envmat(R);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  if (scene_settings.fugly) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  } else {
    glClear(GL_DEPTH_BUFFER_BIT);
    draw_sky();
  }
  const bool fog = track.fog_density > 0.0f;
  if (fog) glEnable(GL_FOG);
  glTranslatef(-position[0], -position[1], -position[2]);
  sun_light();

  // The terrain draws first, over the sky, with depth writes on.
  pass_end(SCENE_PASS_SETUP);
  scene_ground_hooks.draw();
  pass_end(SCENE_PASS_GROUND);

  glDepthFunc(GL_LEQUAL);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.75f);
  float opacity[RACE_SLOTS];
  scene_opacity_fill(opacity);
  for (int32_t s = 0; s < RACE_SLOTS; ++s)
    if (race_slots[s] && opacity[s] >= 1.0f) draw_rider(s, watched_slot, position);
  pass_end(SCENE_PASS_RIDERS);
  render_track_objects(position);
  glDisable(GL_ALPHA_TEST);
  pass_end(SCENE_PASS_STATUES);
  scene_billboards_draw(R, position);
  pass_end(SCENE_PASS_BILLBOARDS);
  // Fading riders last, over what they are seen against. A hidden rider
  // (opacity 0) is skipped whole: it would write depth and its reflection
  // would ignore the fade.
  for (int32_t s = 0; s < RACE_SLOTS; ++s) {
    if (!race_slots[s] || opacity[s] >= 1.0f || !(opacity[s] > 0.0f)) continue;
    render_bike_settings.fade_alpha = opacity[s];
    draw_rider(s, watched_slot, position);
    render_bike_settings.fade_alpha = 1.0f;
  }
  if (scene_settings.shaders_in_use) shader_use(SHADER_NONE);
  if (scene_settings.super_debug) scene_lines_draw(position);
  if (fog) glDisable(GL_FOG);
  render_stats.model_polygons = model_draw_settings.polygons;
  render_stats.shader_changes += shader_changes_take();

  glLoadIdentity();
  glDepthFunc(GL_ALWAYS);
  pass_end(SCENE_PASS_FADING);
  flare_draw(position, R);
  pass_end(SCENE_PASS_FLARES);
}

void scene_reset() {
  render_stats = render_stats_record{};
  for (double &t : scene_pass_seconds) t = 0.0;
  scene_settings = scene_settings_record{};
  scene_ground_hooks = scene_ground_hooks_record{no_ground, scene_ground_draw_coarse};
}

namespace {
struct scene_start {
  scene_start() { scene_reset(); }
} scene_started;
}  // namespace
