// Track statues (a lit pass and an additive reflection pass, face-camera
// statues turned toward the viewer) and the flaggers, whose signs switch to
// their alternate picture while a rider with an incident heads for a
// checkpoint they watch.
#include "render/track_objects.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>

#include "race/race_net.h"
#include "race/race_state.h"
#include "render/camera.h"
#include "render/gl_caps.h"
#include "render/model.h"
#include "render/model_draw.h"
#include "render/scene.h"
#include "render/shader.h"
#include "render/render_bike.h"
#include "sim/rider.h"
#include "sim/sim_step.h"
#include "world/track.h"

namespace {

const model_mesh *model_of(const track_statue &s) { return static_cast<const model_mesh *>(s.model); }

void active_unit(GLenum unit) {
  if (gl_caps.active_texture) gl_caps.active_texture(unit);
}

// Puts id on a map unit when it differs from the one there, switching the
// unit's texturing off for 0 and on when it was off; 1 when it changed.
int swap_map(GLenum unit, uint32_t *bound, uint32_t id) {
  if (id == *bound) return 0;
  active_unit(unit);
  if (!id) glDisable(GL_TEXTURE_2D);
  else if (!*bound) glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, id);
  active_unit(GL_TEXTURE0);
  *bound = id;
  ++render_stats.texture_changes;
  return 1;
}

}  // namespace

// The specular map counts only with a normal map: the specular program reads
// the normal map too, and an empty unit would give it a bent normal.
void track_objects_bind_lit_maps(track_object_maps *u, const track_statue &s) {
  const uint32_t normal = s.normal_texture, specular = normal ? s.specular_texture : 0;
  const int changed = swap_map(GL_TEXTURE2, &u->specular, specular) | swap_map(GL_TEXTURE1, &u->normal, normal);
  if (changed) shader_use(u->specular ? SHADER_NORM_SPEC_LIT : u->normal ? SHADER_NORM_LIT : SHADER_LIT);
}

void track_objects_bind_reflection_map(track_object_maps *u, const track_statue &s) {
  if (swap_map(GL_TEXTURE1, &u->normal, s.normal_texture)) shader_use(u->normal ? SHADER_NORM_ENV : SHADER_ENV);
}

void track_objects_unbind_maps(track_object_maps *u) {
  swap_map(GL_TEXTURE2, &u->specular, 0);
  swap_map(GL_TEXTURE1, &u->normal, 0);
}

int32_t track_objects_in_view(const track_statue &s) {
  if (!s.model) return 0;
  // The model's vertices lie within its radius of its origin in every
  // variant; the orientation stretches them by at most its Frobenius norm.
  double norm = 0.0;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) norm += (double)s.orientation[r][c] * s.orientation[r][c];
  const float centre[3] = {s.x, s.y, s.z};
  return scene_sphere_in_view(centre, model_bound_radius(model_of(s)) * (float)std::sqrt(norm)) != 0;
}

namespace {

void draw_object(track_statue *s, const float camera[3], int32_t pass, bool cull) {
  const int32_t detail = scene_settings.model_detail;
  const float dx = camera[0] - s->x, dy = camera[1] - s->y, dz = camera[2] - s->z;
  if (detail <= 10) {
    const float limit = 20.0f * (float)detail * (float)detail;
    if (dx * dx + dy * dy + dz * dz > limit * limit) return;
  }
  camera_face_statue(s, camera, model_draw_settings.lod_bias, model_draw_settings.lod_scale);
  // Left out of the scene when wholly out of view (after the turn, which
  // the statue keeps either way).
  if (cull && !track_objects_in_view(*s)) return;
  glPushMatrix();
  glTranslatef(s->x, s->y, s->z);
  float m[16] = {0};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[c * 4 + r] = s->orientation[r][c];
  m[15] = 1.0f;
  glMultMatrixf(m);
  glColor4f(1, 1, 1, 1);
  const float position[3] = {s->x, s->y, s->z};
  float rotation[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) rotation[r * 3 + c] = s->orientation[r][c];
  if (pass == 0) model_draw_unskinned(model_of(*s), camera, position, rotation);
  else model_draw_reflection_unskinned(model_of(*s), camera, position, rotation);
  glPopMatrix();
}

void draw_objects(const float camera[3], bool cull) {
  const int32_t count = track.statues.count;
  if (count <= 0) return;
  track_statue *statues = growable_array_items<track_statue>(&track.statues);
  const bool shaders = scene_settings.shaders_in_use != 0;
  if (shaders) shader_use(SHADER_LIT);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  const float material[4] = {1, 1, 1, render_bike_settings.fade_alpha};
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, material);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  uint32_t bound = 0;
  track_object_maps maps;
  for (int32_t i = 0; i < count; ++i) {
    track_statue &s = statues[i];
    if (!s.model || !s.texture) continue;
    if (s.texture != bound) {
      glBindTexture(GL_TEXTURE_2D, s.texture);
      bound = s.texture;
      ++render_stats.texture_changes;
    }
    if (shaders) track_objects_bind_lit_maps(&maps, s);
    draw_object(&s, camera, 0, cull);
  }
  if (shaders) track_objects_unbind_maps(&maps);
  // Reflections: additive, unlit, the sky's environment map.
  if (shaders) shader_use(SHADER_ENV);
  glDisable(GL_LIGHTING);
  glBlendFunc(GL_ONE, GL_ONE);
  bool env_bound = false;
  for (int32_t i = 0; i < count; ++i) {
    track_statue &s = statues[i];
    if (!s.model || !s.texture || !model_has_reflection(model_of(s))) continue;
    if (!env_bound) {
      glBindTexture(GL_TEXTURE_2D, track.sky_environment);
      ++render_stats.texture_changes;
      env_bound = true;
    }
    if (shaders) track_objects_bind_reflection_map(&maps, s);
    draw_object(&s, camera, 1, cull);
  }
  if (shaders) track_objects_unbind_maps(&maps);
  glDisable(GL_BLEND);
  if (shaders) shader_use(SHADER_NONE);
}

}  // namespace

void render_track_object(track_statue *s, const float camera[3], int32_t pass) { draw_object(s, camera, pass, false); }

void render_track_objects(const float camera[3]) { draw_objects(camera, false); }

void render_track_objects_in_view(const float camera[3]) { draw_objects(camera, true); }

int32_t track_objects_next_checkpoint(int32_t gates, int32_t F, int32_t N, const int32_t *sequence) {
  if (gates < 0 || !sequence) return -1;
  int32_t index;
  if (gates < F) index = gates;
  else if (N > 0) index = F + (gates - F) % N;
  else return -1;
  int32_t c = sequence[index];
  if (c >= TRACK_UNTIMED_GATE) c -= TRACK_UNTIMED_GATE;
  return c;
}

void render_update_flaggers() {
  for (int32_t c = 0; c < track.checkpoint_count; ++c) track.checkpoints[c].fallen_rider = 0;
  const bool online = race_net.socket >= 0;
  for (int32_t k = 0; k < race_state.running_count; ++k) {
    const int32_t slot = race_state.running_order[k].slot;
    rider *r = race_slot_rider(slot);
    if (!r) continue;
    if (online && race_slot_kind[slot] == RACE_KIND_FRAMES && slot != race_net.own_slot &&
        (race_state.tick - race_net.last_rx_tick[slot]) * SIM_DT >= 1.0)
      continue;
    if (!rider_has_incident(r)) continue;
    const int32_t c = track_objects_next_checkpoint(race_state.running_order[k].gates, track.first_lap_count,
                                                    track.normal_lap_count, track.gate_sequence);
    if (c >= 0 && c < track.checkpoint_count) track.checkpoints[c].fallen_rider = 1;
  }
  track_objects_flaggers_show();
}

void track_objects_flaggers_show() {
  const int32_t n = track.flaggers.count;
  track_flagger *flaggers = growable_array_items<track_flagger>(&track.flaggers);
  for (int32_t f = 0; f < n; ++f) {
    const track_flagger &fl = flaggers[f];
    if (fl.billboard < 0 || fl.billboard >= track.billboards.count) continue;
    bool alert = false;
    for (int32_t c : fl.checkpoints)
      if (c >= 0 && c < track.checkpoint_count && track.checkpoints[c].fallen_rider) alert = true;
    track_billboard *b = static_cast<track_billboard *>(growable_array_at(&track.billboards, fl.billboard));
    b->texture = alert ? fl.alternate_texture : fl.normal_texture;
  }
}
