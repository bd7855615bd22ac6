#include "render/scene.h"

#include <chrono>
#include <cmath>

#include "race/race_state.h"
#include "render/flare.h"
#include "render/gl_caps.h"
#include "render/ground_draw.h"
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

// The scene's own values between frames; scene_reset starts them afresh.
struct scene_state_record {
  // The window's depth buffer size, taken when the renderer starts on a
  // window (-1: not yet; asked at the next frame).
  int32_t window_depth_bits = -1;
  // When the pass being timed began (scene_settings.time_passes).
  std::chrono::steady_clock::time_point pass_start;
};
scene_state_record state;

int32_t depth_bits() {
  if (state.window_depth_bits < 0) {
    GLint bits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &bits);
    state.window_depth_bits = bits;
  }
  return state.window_depth_bits;
}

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

// The sky after the terrain, only where the terrain left the depth as
// cleared: at depth 1 with the comparison GL_LEQUAL its hidden pixels are
// rejected before they are textured, and the pixels it keeps are those it
// would have kept under the terrain. Leaves the state the terrain drawing
// ends with (unit 0 empty and texturing off, decal mode), so what follows
// draws the same.
void draw_sky_after_ground(const float rotation_matrix[16], bool fog) {
  glPushMatrix();
  glLoadMatrixf(rotation_matrix);
  if (fog) glDisable(GL_FOG);
  glDepthFunc(GL_LEQUAL);
  glDepthRange(1.0, 1.0);
  draw_sky();
  glDepthRange(0.0, 1.0);
  glDepthFunc(GL_ALWAYS);
  if (fog) glEnable(GL_FOG);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  glPopMatrix();
}

// The sky may wait for the terrain when the terrain's drawing ends in a
// known state, lighting is off and the fixed-function pipeline on (the
// sky's colour does not depend on the light set up in between or on the
// terrain's program) and no terrain point can reach the cleared depth.
bool sky_after_ground(const float camera[3]) {
  if (scene_ground_hooks.draw != ground_draw_scene || !ground_draw_ready(&world_terrain)) return false;
  if (glIsEnabled(GL_LIGHTING) || shader_state.current_slot != SHADER_NONE) return false;
  const terrain_state &t = world_terrain;
  const float side = (float)(t.grid_size - 1) * t.cell_spacing;
  const float lo[3] = {0.0f, t.min_height, 0.0f}, hi[3] = {side, t.max_height, side};
  double n, f;
  view_planes(&n, &f);
  return scene_depth_below_clear(camera, lo, hi, n, f, depth_bits()) != 0;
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

// Model triangles sent since the last flush after which the riders' pass
// flushes again (about two full-detail riders).
constexpr int64_t FLUSH_TRIANGLES = 40000;

// Hands what was sent so far to the driver without waiting for it. A driver
// that draws in its own threads once a frame is flushed (Mesa's llvmpipe
// bins everything and rasterises only at a flush, swap or read-back) then
// fills those pixels while the next pass is sent; nothing drawn changes.
void flush_sent() { glFlush(); }

void pass_begin() {
  if (scene_settings.time_passes) state.pass_start = std::chrono::steady_clock::now();
}

void pass_end(int32_t pass) {
  if (!scene_settings.time_passes) return;
  glFinish();
  const auto now = std::chrono::steady_clock::now();
  scene_pass_seconds[pass] += std::chrono::duration<double>(now - state.pass_start).count();
  state.pass_start = now;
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

int scene_depth_below_clear(const float camera[3], const float lo[3], const float hi[3], double near_plane,
                            double far_plane, int32_t depth_bits) {
  if (!(near_plane > 0.0) || !(far_plane > near_plane) || depth_bits < 1) return 0;
  // The farthest corner's distance bounds every point's depth along the view.
  double d2 = 0.0;
  for (int k = 0; k < 3; ++k) {
    const double a = std::fabs((double)lo[k] - camera[k]), b = std::fabs((double)hi[k] - camera[k]);
    const double e = a > b ? a : b;
    d2 += e * e;
  }
  const double d = std::sqrt(d2);
  if (!(d < far_plane)) return 0;
  // 1 - window depth at distance d (at least 1 within the near plane),
  // against a few steps of the buffer and room for single-precision
  // rounding on the way.
  const double gap = near_plane * (far_plane - d) / (d * (far_plane - near_plane));
  const double step = depth_bits >= 32 ? 0.0 : 4.0 / ((double)(1u << depth_bits) - 1.0);
  const double margin = step > 1.0 / 262144.0 ? step : 1.0 / 262144.0;
  return gap > margin ? 1 : 0;
}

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
  const bool sky_late = !scene_settings.fugly && !scene_settings.sky_first && sky_after_ground(position);
  if (scene_settings.fugly) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  } else {
    glClear(GL_DEPTH_BUFFER_BIT);
    if (sky_late) glDepthMask(GL_TRUE);  // as the sky leaves it for the terrain
    else draw_sky();
  }
  const bool fog = track.fog_density > 0.0f;
  if (fog) glEnable(GL_FOG);
  glTranslatef(-position[0], -position[1], -position[2]);
  sun_light();

  // The terrain draws over the sky (or before it), with depth writes on.
  pass_end(SCENE_PASS_SETUP);
  scene_ground_hooks.draw();
  if (sky_late) draw_sky_after_ground(m, fog);
  pass_end(SCENE_PASS_GROUND);
  flush_sent();  // the terrain covers the whole view: filled while the riders are sent

  glDepthFunc(GL_LEQUAL);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.75f);
  float opacity[RACE_SLOTS];
  scene_opacity_fill(opacity);
  // The riders are most of what is sent: flushed every so many triangles,
  // so the first are filled while the rest are sent. Flushing each rider
  // measured no better (a small batch keeps few of the driver's threads busy).
  int64_t flushed = model_draw_settings.polygons;
  for (int32_t s = 0; s < RACE_SLOTS; ++s) {
    if (!race_slots[s] || !(opacity[s] >= 1.0f)) continue;
    draw_rider(s, watched_slot, position);
    if (model_draw_settings.polygons - flushed >= FLUSH_TRIANGLES) {
      flush_sent();
      flushed = model_draw_settings.polygons;
    }
  }
  pass_end(SCENE_PASS_RIDERS);
  render_track_objects_in_view(position);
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

int32_t scene_depth_bits() { return depth_bits(); }

void scene_gl_start() {
  state.window_depth_bits = -1;
  depth_bits();
}

void scene_reset() {
  state = scene_state_record{};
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
