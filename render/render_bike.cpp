// One bike and rider: the lit pass of every part, then the additive
// reflection pass. The rider's reach tilt is applied to the drawing's copy
// of the bodies only, so drawing never changes the simulation.
#include "render/render_bike.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "render/gl_caps.h"
#include "render/model.h"
#include "render/model_draw.h"
#include "render/pose.h"
#include "render/shader.h"
#include "sim/rider.h"
#include "world/track.h"
#include "world/world_services.h"

render_bike_settings_record render_bike_settings;
render_bike_trace_record render_bike_trace;

namespace {

int shaders_on() { return world_settings.shader_programs; }

void active_unit(GLenum unit) {
  if (gl_caps.active_texture) gl_caps.active_texture(unit);
}

void trace(int32_t part, int32_t pass) {
  render_bike_trace_record &t = render_bike_trace;
  if (!t.enabled || t.count >= 64) return;
  t.parts[t.count] = part;
  t.passes[t.count] = pass;
  ++t.count;
}

struct skeleton {
  float points[POSE_BONES][3];
  float frames[POSE_BONES][9];
};

enum part_shape { SHAPE_RIGID, SHAPE_SKINNED, SHAPE_HEAD };

// One part: how it is placed, and its model in the lit pass and in the
// reflection pass (null where that pass leaves it out).
struct part_entry {
  int32_t part;
  part_shape shape;
  int32_t body;
  const void *lit;
  const void *shine;
};

// Parts sharing one material, drawn after it is bound.
struct part_group {
  uint32_t colour, normal_map, specular_map;
  int bind_lit;  // the lit pass binds the material even when it draws nothing
  int32_t count;
  part_entry parts[4];
};

// What every part's placement reads.
struct part_frame {
  const pose_body *bodies;
  const skeleton *bones;
  const float *centres;
  const float *camera;
  float head_position[3];
  float head_rotation[9];
};

void draw_part(const part_entry &e, const part_frame &f, int pass) {
  const void *model = pass == 0 ? e.lit : e.shine;
  if (!model) return;
  const model_mesh *m = static_cast<const model_mesh *>(model);
  if (pass == 1 && !model_has_reflection(m)) return;
  const pose_body &body = f.bodies[e.body];
  if (e.shape == SHAPE_SKINNED) {
    const skeleton &s = *f.bones;
    if (pass == 0) {
      model_draw(m, f.camera, body.position, body.rotation, f.centres, &s.points[0][0], &s.frames[0][0], POSE_BONES);
    } else {
      model_draw_reflection(m, f.camera, body.position, body.rotation, f.centres, &s.points[0][0], &s.frames[0][0],
                            POSE_BONES);
    }
    trace(e.part, pass);
    return;
  }
  float position[3], rotation[9];
  if (e.shape == SHAPE_HEAD) {
    memcpy(position, f.head_position, sizeof position);
    memcpy(rotation, f.head_rotation, sizeof rotation);
    const float *R = rotation;
    const GLfloat matrix[16] = {R[0], R[3], R[6], 0, R[1], R[4], R[7], 0, R[2], R[5], R[8], 0, 0, 0, 0, 1};
    glPushMatrix();
    glTranslatef(position[0], position[1], position[2]);
    glMultMatrixf(matrix);
  } else {
    pose_push_body_matrix(&body, position, rotation);
  }
  if (pass == 0) {
    model_draw_unskinned(m, f.camera, position, rotation);
  } else {
    model_draw_reflection_unskinned(m, f.camera, position, rotation);
  }
  glPopMatrix();
  trace(e.part, pass);
}

int any_reflection(const part_group &g) {
  for (int32_t k = 0; k < g.count; ++k) {
    const void *m = g.parts[k].shine;
    if (m && model_has_reflection(static_cast<const model_mesh *>(m))) return 1;
  }
  return 0;
}

// The lit pass binds the group's material; the reflection pass binds its
// normal map with the environment program, and only when a part shines.
void draw_group(const part_group &g, const part_frame &f, int pass) {
  if (pass == 0) {
    if (!g.bind_lit) return;
    render_bind_material(g.colour, g.normal_map, g.specular_map);
  } else {
    if (!any_reflection(g)) return;
    render_bind_reflection(g.normal_map);
  }
  for (int32_t k = 0; k < g.count; ++k) draw_part(g.parts[k], f, pass);
}

}  // namespace

void render_bind_material(uint32_t colour, uint32_t normal_map, uint32_t specular_map) {
  if (shaders_on()) {
    const uint32_t spec = normal_map ? specular_map : 0;
    active_unit(GL_TEXTURE2);
    if (spec) {
      glBindTexture(GL_TEXTURE_2D, spec);
      glEnable(GL_TEXTURE_2D);
    } else {
      glDisable(GL_TEXTURE_2D);
    }
    active_unit(GL_TEXTURE1);
    if (normal_map) {
      glBindTexture(GL_TEXTURE_2D, normal_map);
      glEnable(GL_TEXTURE_2D);
    } else {
      glDisable(GL_TEXTURE_2D);
    }
    active_unit(GL_TEXTURE0);
    shader_use(spec ? SHADER_NORM_SPEC_LIT : normal_map ? SHADER_NORM_LIT : SHADER_LIT);
  }
  glBindTexture(GL_TEXTURE_2D, colour);
}

void render_bind_reflection(uint32_t normal_map) {
  if (!shaders_on()) return;
  active_unit(GL_TEXTURE1);
  if (normal_map) {
    glBindTexture(GL_TEXTURE_2D, normal_map);
    glEnable(GL_TEXTURE_2D);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
  active_unit(GL_TEXTURE0);
  shader_use(normal_map ? SHADER_NORM_ENV : SHADER_ENV);
}

void render_path_marker(const float p[3], const float colour[3], float h) {
  const float x = p[0], y = p[1], z = p[2];
  glColor3f(0, 0, 0);
  // The black square in both windings, so it shows from above and below.
  glVertex3f(x - 1.5f, y, z - 1.5f);
  glVertex3f(x - 1.5f, y, z + 1.5f);
  glVertex3f(x + 1.5f, y, z + 1.5f);
  glVertex3f(x + 1.5f, y, z - 1.5f);
  glVertex3f(x + 1.5f, y, z - 1.5f);
  glVertex3f(x + 1.5f, y, z + 1.5f);
  glVertex3f(x - 1.5f, y, z + 1.5f);
  glVertex3f(x - 1.5f, y, z - 1.5f);
  glColor3fv(colour);
  const float top = y + h, bottom = y - h;
  glVertex3f(x - 1, top, z - 1);
  glVertex3f(x - 1, top, z + 1);
  glVertex3f(x + 1, top, z + 1);
  glVertex3f(x + 1, top, z - 1);
  glVertex3f(x + 1, bottom, z - 1);
  glVertex3f(x + 1, bottom, z + 1);
  glVertex3f(x - 1, bottom, z + 1);
  glVertex3f(x - 1, bottom, z - 1);
}

namespace {

// Everything one bike's drawing works from: the drawing's copy of the
// bodies (tilted back when the chest nears the bar; the physics bodies are
// only read), the rider's skeleton and head, and the parts this mode draws.
struct bike_drawing {
  pose_view view;
  skeleton s;
  part_frame f;
  part_group groups[5];
};

void bike_drawing_prepare(rider *r, int32_t mode, const float camera[3], bike_drawing *d) {
  const int first_person = mode != RENDER_BIKE_NORMAL && r->crash_timer == 0;
  pose_view_read(r, &d->view);
  pose_view_tilt(&d->view);
  const pose_body *b = d->view.bodies;
  const float *centres = &r->bike.skin_points[0][0];

  const void *body_model = nullptr;
  int32_t body_part = RENDER_PART_RIDER;
  if (mode != RENDER_BIKE_WATCHED_HIDDEN && r->rider_model) {
    body_model = r->rider_model;
    if (mode == RENDER_BIKE_WATCHED_SHOWN && r->rider_fp_model) {
      body_model = r->rider_fp_model;
      body_part = RENDER_PART_RIDER_FP;
    }
  }
  const int normal = mode == RENDER_BIKE_NORMAL;
  const int need_skeleton = body_model || (normal && r->rider_plate_model);
  if (need_skeleton) pose_skeleton(&d->view, d->s.points, d->s.frames);
  d->f = part_frame{b, &d->s, centres, camera, {0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
  const int show_head = normal && r->head_model;
  if (show_head) pose_head(&d->view, d->f.head_position, d->f.head_rotation);

  // In the rider's own view the parts behind the eye are left out; the
  // reflections also leave out the lower fork and the wheels there.
  const void *swingarm = first_person ? nullptr : r->swingarm_model;
  const void *rear_wheel = first_person ? nullptr : r->rear_wheel_model;
  const void *head = show_head ? r->head_model : nullptr;
  const void *rider_plate = normal ? r->rider_plate_model : nullptr;
  const part_group groups[] = {
      {r->bike_texture, r->bike_texture_normal, r->bike_texture_specular, 1, 4,
       {{RENDER_PART_FRAME, SHAPE_RIGID, body_frame, r->frame_model, r->frame_model},
        {RENDER_PART_FORK_UPPER, SHAPE_RIGID, body_steering, r->fork_upper_model, r->fork_upper_model},
        {RENDER_PART_FORK_LOWER, SHAPE_RIGID, body_fork_lower, r->fork_lower_model,
         first_person ? nullptr : r->fork_lower_model},
        {RENDER_PART_SWINGARM, SHAPE_RIGID, body_swingarm, swingarm, swingarm}}},
      {r->wheels_texture, r->wheels_texture_normal, r->wheels_texture_specular, 1, 2,
       {{RENDER_PART_FRONT_WHEEL, SHAPE_RIGID, body_front_wheel, r->front_wheel_model,
         first_person ? nullptr : r->front_wheel_model},
        {RENDER_PART_REAR_WHEEL, SHAPE_RIGID, body_rear_wheel, rear_wheel, rear_wheel}}},
      {r->rider_texture, r->rider_texture_normal, r->rider_texture_specular, body_model != nullptr, 1,
       {{body_part, SHAPE_SKINNED, body_rider, body_model, body_model}}},
      {r->head_texture, r->head_texture_normal, r->head_texture_specular, show_head, 1,
       {{RENDER_PART_HEAD, SHAPE_HEAD, body_rider, head, head}}},
      {r->number_plate_texture, 0, 0, 1, 3,
       {{RENDER_PART_FRONT_PLATE, SHAPE_RIGID, body_steering, r->front_plate_model, r->front_plate_model},
        {RENDER_PART_SIDE_PLATES, SHAPE_RIGID, body_frame, r->side_plates_model, r->side_plates_model},
        {RENDER_PART_RIDER_PLATE, SHAPE_SKINNED, body_rider, rider_plate, rider_plate}}},
  };
  static_assert(sizeof groups == sizeof d->groups, "one entry per material group");
  memcpy(d->groups, groups, sizeof groups);
}

// How far a 3x3 matrix can stretch a vector: 1 for a rotation (columns of
// unit length at right angles, or shorter, as the pose builds them), else
// the Frobenius norm, which bounds any matrix.
float matrix_gain(const float *M) {
  float c[3][3];
  for (int k = 0; k < 3; ++k)
    for (int r = 0; r < 3; ++r) c[k][r] = M[3 * r + k];
  float len2[3], frob2 = 0.0f;
  for (int k = 0; k < 3; ++k) {
    len2[k] = c[k][0] * c[k][0] + c[k][1] * c[k][1] + c[k][2] * c[k][2];
    frob2 += len2[k];
  }
  int rotation = 1;
  for (int k = 0; k < 3 && rotation; ++k) {
    if (!(len2[k] <= 1.002f)) rotation = 0;
    for (int j = k + 1; j < 3 && rotation; ++j) {
      const float dot = c[k][0] * c[j][0] + c[k][1] * c[j][1] + c[k][2] * c[j][2];
      if (!(std::fabs(dot) <= 1e-3f)) rotation = 0;
    }
  }
  return rotation ? 1.002f : std::sqrt(frob2) * 1.002f;
}

float distance(const float *a, const float *b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

void bound_of(const rider *r, const bike_drawing &d, float centre[3], float *radius) {
  const pose_body *b = d.view.bodies;
  memcpy(centre, b[body_frame].position, sizeof(float) * 3);
  float reach = 0.0f;
  for (const part_group &g : d.groups) {
    for (int32_t k = 0; k < g.count; ++k) {
      const part_entry &e = g.parts[k];
      float size = 0.0f;
      if (e.shape != SHAPE_SKINNED)
        for (const void *m : {e.lit, e.shine})
          if (m) size = std::max(size, model_bound_radius(static_cast<const model_mesh *>(m)));
      if (!e.lit && !e.shine) continue;
      if (e.shape == SHAPE_RIGID) {
        const pose_body &body = b[e.body];
        reach = std::max(reach, distance(body.position, centre) + matrix_gain(body.rotation) * size);
      } else if (e.shape == SHAPE_HEAD) {
        reach = std::max(reach, distance(d.f.head_position, centre) + matrix_gain(d.f.head_rotation) * size);
      } else {
        // A skinned vertex is a weighted mean (weights summing to one) of
        // R_b (p - C_b) + T_b over the bones it weighs on, so it lies within
        // gain(R_b) x reach_b of some such bone's T_b.
        for (const void *m : {e.lit, e.shine}) {
          if (!m) continue;
          float bone_reach[MODEL_MAX_BONES];
          if (!model_bone_reach(static_cast<const model_mesh *>(m), d.f.centres, POSE_BONES, bone_reach)) {
            reach = std::numeric_limits<float>::infinity();
            continue;
          }
          for (int32_t bone = 0; bone < POSE_BONES; ++bone)
            if (bone_reach[bone] >= 0.0f)
              reach = std::max(reach, distance(d.s.points[bone], centre) +
                                          matrix_gain(d.s.frames[bone]) * bone_reach[bone]);
        }
      }
    }
  }
  // The robots' path markers (--super-debug) lie anywhere on the track.
  if (render_bike_settings.super_debug && r->robot_path.element_size >= 16 && r->robot_path.count > 0)
    reach = std::numeric_limits<float>::infinity();
  *radius = reach;
}

void draw_prepared(const rider *r, const bike_drawing &d) {
  render_bike_trace.count = 0;
  const float colour[4] = {1, 1, 1, render_bike_settings.fade_alpha};
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour);

  const part_frame &f = d.f;
  const part_group *groups = d.groups;

  glEnable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

  for (int k = 0; k < 5; ++k) draw_group(groups[k], f, 0);

  // Reflections: added on top at full strength.
  glDisable(GL_LIGHTING);
  glBlendFunc(GL_ONE, GL_ONE);
  if (shaders_on()) {
    active_unit(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    active_unit(GL_TEXTURE0);
  }
  glBindTexture(GL_TEXTURE_2D, track.sky_environment);
  for (int k = 0; k < 5; ++k) draw_group(groups[k], f, 1);
  if (shaders_on()) {
    active_unit(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    active_unit(GL_TEXTURE0);
    shader_use(SHADER_NONE);
  }
  // The tilt lived in the drawing's copy only: nothing to undo.

  if (render_bike_settings.super_debug && r->robot_path.element_size >= 16) {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glBegin(GL_QUADS);
    for (int32_t k = 0; k < r->robot_path.count; ++k) {
      float sample[4];
      memcpy(sample, growable_array_at(&r->robot_path, k), sizeof sample);
      const float white[3] = {1, 1, 1}, grey[3] = {0.5f, 0.5f, 0.5f}, blue[3] = {0.5f, 0.5f, 1};
      if (k == r->robot_path_index) {
        render_path_marker(sample, white, 0.25f);
      } else {
        render_path_marker(sample, sample[3] < 0 ? blue : grey, 0.125f);
      }
    }
    glEnd();
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
  }
}

}  // namespace

void render_bike_bound(rider *r, int32_t mode, float centre[3], float *radius) {
  bike_drawing d;
  const float no_camera[3] = {0, 0, 0};
  bike_drawing_prepare(r, mode, no_camera, &d);
  bound_of(r, d, centre, radius);
}

void render_bike(rider *r, int32_t mode, const float camera[3]) {
  bike_drawing d;
  bike_drawing_prepare(r, mode, camera, &d);
  draw_prepared(r, d);
}

int render_bike_in_view(rider *r, int32_t mode, const float camera[3],
                        int (*in_view)(const float centre[3], float radius)) {
  bike_drawing d;
  bike_drawing_prepare(r, mode, camera, &d);
  float centre[3], radius;
  bound_of(r, d, centre, &radius);
  if (!in_view(centre, radius)) return 0;
  draw_prepared(r, d);
  return 1;
}
