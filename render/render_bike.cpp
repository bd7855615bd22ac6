// One bike and rider: the lit pass of every part, then the additive
// reflection pass. The rider's reach tilt is applied to the drawing's copy
// of the bodies only, so drawing never changes the simulation.
#include "render/render_bike.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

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

void draw_rigid(int32_t part, const void *model, const pose_body &body, const float camera[3], int pass) {
  if (!model) return;
  const model_mesh *m = static_cast<const model_mesh *>(model);
  if (pass == 1 && !model_has_reflection(m)) return;
  float position[3], rotation[9];
  pose_push_body_matrix(&body, position, rotation);
  if (pass == 0) {
    model_draw_unskinned(m, camera, position, rotation);
  } else {
    model_draw_reflection_unskinned(m, camera, position, rotation);
  }
  glPopMatrix();
  trace(part, pass);
}

struct skeleton {
  float points[POSE_BONES][3];
  float frames[POSE_BONES][9];
};

void draw_skinned(int32_t part, const void *model, const pose_body &body, const skeleton &s, const float *centres,
                  const float camera[3], int pass) {
  if (!model) return;
  const model_mesh *m = static_cast<const model_mesh *>(model);
  if (pass == 1 && !model_has_reflection(m)) return;
  if (pass == 0) {
    model_draw(m, camera, body.position, body.rotation, centres, &s.points[0][0], &s.frames[0][0], POSE_BONES);
  } else {
    model_draw_reflection(m, camera, body.position, body.rotation, centres, &s.points[0][0], &s.frames[0][0],
                          POSE_BONES);
  }
  trace(part, pass);
}

void draw_head(const void *model, const float head_position[3], const float head_rotation[9], const float camera[3],
               int pass) {
  if (!model) return;
  const model_mesh *m = static_cast<const model_mesh *>(model);
  if (pass == 1 && !model_has_reflection(m)) return;
  const float *R = head_rotation;
  const GLfloat matrix[16] = {R[0], R[3], R[6], 0, R[1], R[4], R[7], 0, R[2], R[5], R[8], 0, 0, 0, 0, 1};
  glPushMatrix();
  glTranslatef(head_position[0], head_position[1], head_position[2]);
  glMultMatrixf(matrix);
  if (pass == 0) {
    model_draw_unskinned(m, camera, head_position, head_rotation);
  } else {
    model_draw_reflection_unskinned(m, camera, head_position, head_rotation);
  }
  glPopMatrix();
  trace(RENDER_PART_HEAD, pass);
}

int any_reflection(const void *a, const void *b = nullptr, const void *c = nullptr, const void *d = nullptr) {
  const void *list[4] = {a, b, c, d};
  for (const void *m : list)
    if (m && model_has_reflection(static_cast<const model_mesh *>(m))) return 1;
  return 0;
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

void render_bike(rider *r, int32_t mode, const float camera[3]) {
  render_bike_trace.count = 0;
  const int first_person = mode != RENDER_BIKE_NORMAL && r->crash_timer == 0;
  const float colour[4] = {1, 1, 1, render_bike_settings.fade_alpha};
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour);

  // The drawing's own copy of the bodies, tilted back when the chest nears
  // the bar; the physics bodies are only read.
  pose_view view;
  pose_view_read(r, &view);
  pose_view_tilt(&view);
  const pose_body *b = view.bodies;
  const float *centres = &r->bike.skin_points[0][0];

  glEnable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

  render_bind_material(r->bike_texture, r->bike_texture_normal, r->bike_texture_specular);
  draw_rigid(RENDER_PART_FRAME, r->frame_model, b[body_frame], camera, 0);
  draw_rigid(RENDER_PART_FORK_UPPER, r->fork_upper_model, b[body_steering], camera, 0);
  draw_rigid(RENDER_PART_FORK_LOWER, r->fork_lower_model, b[body_fork_lower], camera, 0);
  if (!first_person) draw_rigid(RENDER_PART_SWINGARM, r->swingarm_model, b[body_swingarm], camera, 0);

  render_bind_material(r->wheels_texture, r->wheels_texture_normal, r->wheels_texture_specular);
  draw_rigid(RENDER_PART_FRONT_WHEEL, r->front_wheel_model, b[body_front_wheel], camera, 0);
  if (!first_person) draw_rigid(RENDER_PART_REAR_WHEEL, r->rear_wheel_model, b[body_rear_wheel], camera, 0);

  skeleton s;
  const void *body_model = nullptr;
  int32_t body_part = RENDER_PART_RIDER;
  if (mode != RENDER_BIKE_WATCHED_HIDDEN && r->rider_model) {
    body_model = r->rider_model;
    if (mode == RENDER_BIKE_WATCHED_SHOWN && r->rider_fp_model) {
      body_model = r->rider_fp_model;
      body_part = RENDER_PART_RIDER_FP;
    }
  }
  const int need_skeleton = body_model || (mode == RENDER_BIKE_NORMAL && r->rider_plate_model);
  if (need_skeleton) pose_skeleton(&view, s.points, s.frames);
  if (body_model) {
    render_bind_material(r->rider_texture, r->rider_texture_normal, r->rider_texture_specular);
    draw_skinned(body_part, body_model, b[body_rider], s, centres, camera, 0);
  }
  float head_position[3] = {0, 0, 0}, head_rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const int show_head = mode == RENDER_BIKE_NORMAL && r->head_model;
  if (show_head) {
    render_bind_material(r->head_texture, r->head_texture_normal, r->head_texture_specular);
    pose_head(&view, head_position, head_rotation);
    draw_head(r->head_model, head_position, head_rotation, camera, 0);
  }
  render_bind_material(r->number_plate_texture, 0, 0);
  draw_rigid(RENDER_PART_FRONT_PLATE, r->front_plate_model, b[body_steering], camera, 0);
  draw_rigid(RENDER_PART_SIDE_PLATES, r->side_plates_model, b[body_frame], camera, 0);
  if (mode == RENDER_BIKE_NORMAL)
    draw_skinned(RENDER_PART_RIDER_PLATE, r->rider_plate_model, b[body_rider], s, centres, camera, 0);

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
  const void *fork_lower = first_person ? nullptr : r->fork_lower_model;
  const void *swingarm = first_person ? nullptr : r->swingarm_model;
  if (any_reflection(r->frame_model, r->fork_upper_model, fork_lower, swingarm)) {
    render_bind_reflection(r->bike_texture_normal);
    draw_rigid(RENDER_PART_FRAME, r->frame_model, b[body_frame], camera, 1);
    draw_rigid(RENDER_PART_FORK_UPPER, r->fork_upper_model, b[body_steering], camera, 1);
    draw_rigid(RENDER_PART_FORK_LOWER, fork_lower, b[body_fork_lower], camera, 1);
    draw_rigid(RENDER_PART_SWINGARM, swingarm, b[body_swingarm], camera, 1);
  }
  if (!first_person && any_reflection(r->front_wheel_model, r->rear_wheel_model)) {
    render_bind_reflection(r->wheels_texture_normal);
    draw_rigid(RENDER_PART_FRONT_WHEEL, r->front_wheel_model, b[body_front_wheel], camera, 1);
    draw_rigid(RENDER_PART_REAR_WHEEL, r->rear_wheel_model, b[body_rear_wheel], camera, 1);
  }
  if (body_model && any_reflection(body_model)) {
    render_bind_reflection(r->rider_texture_normal);
    draw_skinned(body_part, body_model, b[body_rider], s, centres, camera, 1);
  }
  if (show_head && any_reflection(r->head_model)) {
    render_bind_reflection(r->head_texture_normal);
    draw_head(r->head_model, head_position, head_rotation, camera, 1);
  }
  const void *rider_plate = mode == RENDER_BIKE_NORMAL ? r->rider_plate_model : nullptr;
  if (any_reflection(r->front_plate_model, r->side_plates_model, rider_plate)) {
    render_bind_reflection(0);
    draw_rigid(RENDER_PART_FRONT_PLATE, r->front_plate_model, b[body_steering], camera, 1);
    draw_rigid(RENDER_PART_SIDE_PLATES, r->side_plates_model, b[body_frame], camera, 1);
    draw_skinned(RENDER_PART_RIDER_PLATE, rider_plate, b[body_rider], s, centres, camera, 1);
  }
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
