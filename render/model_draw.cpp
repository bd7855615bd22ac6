// Model drawing: level of detail, materials, CPU skinning, reflection
// coordinates and the three ways of sending triangles.
#include "render/model_draw.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>

#include "render/gl_caps.h"
#include "render/model.h"
#include "render/shader.h"
#include "world/track.h"
#include "world/world_services.h"

// Draws a model at the current GL matrix in two passes split by mesh shininess: one for lit and
// unlit meshes, one for reflective ones. Both passes pick a level-of-detail variant, hand over the
// bones once, then walk the mesh chain, set each material and send the triangles. Without shader
// programs, skinning and reflection coordinates are computed here and written into the mesh's own
// arrays. Those arrays are shared by every use of the model, so a mesh must be sent before another
// pose overwrites it.
model_draw_settings_record model_draw_settings;

namespace {

int shaders_on() { return world_settings.shader_programs; }

// A zero vector stays zero instead of turning into NaN.
void normalise(float *v) {
  const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (len > 0.0f) {
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
  }
}

// Column-order rotation applied to a vector.
void rotate_columns(const float *r, const float *v, float *out) {
  out[0] = r[0] * v[0] + r[3] * v[1] + r[6] * v[2];
  out[1] = r[1] * v[0] + r[4] * v[1] + r[7] * v[2];
  out[2] = r[2] * v[0] + r[5] * v[1] + r[8] * v[2];
}

void client_unit(GLenum unit) {
  if (gl_caps.client_active_texture) gl_caps.client_active_texture(unit);
}

// A display list replays the data it was compiled from, so later changes to the mesh arrays do not
// show through it. Triangles are counted whichever way they are sent.
void send_mesh(const model_mesh *m) {
  model_draw_settings.polygons += m->triangle_count;
  if (m->display_list) {
    glCallList(m->display_list);
  } else if (model_draw_settings.no_vertex_arrays) {
    model_draw_immediate(m);
  } else {
    model_draw_arrays(m);
  }
}

const model_mesh *chosen(const model_mesh *model, const float position[3]) {
  const float *c = model_draw_settings.viewer;
  const float d[3] = {position[0] - c[0], position[1] - c[1], position[2] - c[2]};
  return model_select_lod(model, d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

}  // namespace

// The scale grows as detail drops: 100 gives 0, 75 gives 0.5, 50 gives 1, and above 1 it is cubed,
// so detail 0 gives 2 cubed = 8. The bias falls from 50 at detail 10 or less to 0 at 30 or more;
// detail 20 gives 25.
void model_lod_from_detail(int32_t detail, float *scale, float *bias) {
  float s = static_cast<float>(std::min(std::max(100 - detail, 0), 100)) * 0.02f;
  if (s > 1.0f) s = s * s * s;
  float t = (static_cast<float>(detail) - 10.0f) * 0.05f;
  t = std::min(std::max(t, 0.0f), 1.0f);
  *scale = s;
  *bias = 50.0f - 50.0f * t;
}

// The model itself is the finest choice and must not be null. A variant qualifies once distance
// times scale reaches its lod_distance less the bias. With scale 2, bias 10 and lod_distance 50,
// it takes over from distance 20.
const model_mesh *model_select_lod(const model_mesh *model, float d2) {
  const model_mesh *pick = model;
  const float scale = model_draw_settings.lod_scale;
  for (const model_mesh *v = model->lod_next; v; v = v->lod_next) {
    const float t = v->lod_distance - model_draw_settings.lod_bias;
    // The sign is tested first because squaring a negative threshold would make it look far away;
    // a variant whose threshold is 0 or below is taken at any distance.
    if (t <= 0.0f || t * t <= d2 * scale * scale) {
      pick = v;
    } else {
      // Stopping at the first variant out of reach relies on the chain being ordered by rising
      // lod_distance.
      break;
    }
  }
  return pick;
}

// Each vertex becomes the weighted sum of R (rest - centre) + translation over up to four bones.
// It reads the rest copy and writes the drawn one, so repeated calls do not accumulate. Weights
// are not rescaled, so a sum other than 1 scales the position.
void model_skin_cpu(model_mesh *m, const float *C, const float *T, const float *R, int32_t n) {
  if (shaders_on() || n != m->bone_count || n <= 0) return;
  const size_t rest = static_cast<size_t>(m->vertex_count) * 3;
  for (int32_t v = 0; v < m->vertex_count; ++v) {
    float *p = m->positions + 3 * v, *nn = m->normals + 3 * v, *tt = m->tangents + 3 * v;
    const float *rp = p + rest, *rn = nn + rest, *rt = tt + rest;
    float P[3] = {0, 0, 0}, N[3] = {0, 0, 0}, Tg[3] = {0, 0, 0};
    for (int s = 0; s < 4; ++s) {
      const float w = m->weights[4 * v + s];
      if (w <= 0.0f) continue;
      const int32_t b = m->bones[4 * v + s];
      if (b < 0 || b >= n) continue;
      const float *r = R + 9 * b, *c = C + 3 * b, *t = T + 3 * b;
      const float q[3] = {rp[0] - c[0], rp[1] - c[1], rp[2] - c[2]};
      float o[3];
      rotate_columns(r, q, o);
      for (int k = 0; k < 3; ++k) P[k] += w * (o[k] + t[k]);
      // Normals and tangents are directions, so only the rotation applies to them.
      rotate_columns(r, rn, o);
      for (int k = 0; k < 3; ++k) N[k] += w * o[k];
      rotate_columns(r, rt, o);
      for (int k = 0; k < 3; ++k) Tg[k] += w * o[k];
    }
    // Blending several rotations shortens the sum, so unit length is restored.
    normalise(N);
    normalise(Tg);
    for (int k = 0; k < 3; ++k) {
      p[k] = P[k];
      nn[k] = N[k];
      tt[k] = Tg[k];
    }
  }
}

// The eye-to-vertex vector is reflected about the normal in object axes, turned to world axes, and
// mapped by its angle from straight up. Working in object axes means d is rotated once instead of
// every vertex and normal.
void model_env_coords(model_mesh *m, const float d[3], const float M[9]) {
  // d in object axes: M transposed times d.
  const float od[3] = {M[0] * d[0] + M[3] * d[1] + M[6] * d[2], M[1] * d[0] + M[4] * d[1] + M[7] * d[2],
                       M[2] * d[0] + M[5] * d[1] + M[8] * d[2]};
  for (int32_t v = 0; v < m->vertex_count; ++v) {
    const float *p = m->positions + 3 * v, *n = m->normals + 3 * v;
    const float w[3] = {p[0] + od[0], p[1] + od[1], p[2] + od[2]};
    const float dn = 2.0f * (n[0] * w[0] + n[1] * w[1] + n[2] * w[2]);
    const float r[3] = {w[0] - dn * n[0], w[1] - dn * n[1], w[2] - dn * n[2]};
    float rw[3] = {M[0] * r[0] + M[1] * r[1] + M[2] * r[2], M[3] * r[0] + M[4] * r[1] + M[5] * r[2],
                   M[6] * r[0] + M[7] * r[1] + M[8] * r[2]};
    normalise(rw);
    float *uv = m->uvs + 2 * v;
    // A zero reflection (eye on the vertex) or one straight up or down has no
    // horizontal direction: the centre of the map (or its rim) is used.
    const float y = std::min(std::max(rw[1], -1.0f), 1.0f);
    // The factor is 1 / (2 pi): a is 0 straight up, 0.25 at the horizon and 0.5 straight down. A
    // reflection along +x therefore lands at uv (0.75, 0.5).
    const float a = std::acos(y) * 0.15915494309189535f;
    const float hl = std::sqrt(rw[0] * rw[0] + rw[2] * rw[2]);
    if (hl > 0.0f) {
      uv[0] = rw[0] / hl * a + 0.5f;
      uv[1] = rw[2] / hl * a + 0.5f;
    } else {
      uv[0] = 0.5f;
      uv[1] = 0.5f + a;
    }
  }
}

void model_draw(const model_mesh *model, const float *, const float position[3], const float *,
                const float *centres, const float *translations, const float *rotations, int32_t bone_count) {
  const model_mesh *variant = chosen(model, position);
  shader_set_bones(bone_count, centres, translations, rotations);
  for (const model_mesh *cm = variant; cm; cm = cm->next) {
    model_mesh *m = const_cast<model_mesh *>(cm);
    if (m->shininess == -1.0f) break;
    const int unlit = m->shininess == -2.0f;
    if (!unlit) {
      glMaterialfv(GL_FRONT, GL_SPECULAR, m->material);
      // A specular exponent of 0 would give a full highlight wherever the light reaches, so it is
      // kept at 0.125 or more.
      glMaterialf(GL_FRONT, GL_SHININESS, std::max(m->shininess, 0.125f));
    } else {
      // The global ambient, diffuse and specular terms are zeroed and the mesh colour goes in as
      // the light's ambient, so the result does not vary with the normals.
      const float black[4] = {0, 0, 0, 1};
      glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
      glLightfv(GL_LIGHT0, GL_AMBIENT, m->material);
      glMaterialfv(GL_FRONT, GL_DIFFUSE, black);
      glMaterialfv(GL_FRONT, GL_SPECULAR, black);
      glMaterialf(GL_FRONT, GL_SHININESS, 1.0f);
    }
    if (bone_count > 0) model_skin_cpu(m, centres, translations, rotations, bone_count);
    send_mesh(m);
    if (unlit) {
      // The light is put back from the track's values for what is drawn next. Specular and
      // shininess are left, since both branches above set them for each mesh.
      const float *a = track.lighting.ambient, *g = track.lighting.global_ambient;
      const float amb[4] = {a[0], a[1], a[2], 1}, glob[4] = {g[0], g[1], g[2], 1}, white[4] = {1, 1, 1, 1};
      glLightfv(GL_LIGHT0, GL_AMBIENT, amb);
      glLightModelfv(GL_LIGHT_MODEL_AMBIENT, glob);
      glMaterialfv(GL_FRONT, GL_DIFFUSE, white);
    }
  }
}

void model_draw_reflection(const model_mesh *model, const float eye[3], const float position[3],
                           const float rotation[9], const float *centres, const float *translations,
                           const float *rotations, int32_t bone_count) {
  const model_mesh *variant = chosen(model, position);
  shader_set_bones(bone_count, centres, translations, rotations);
  for (const model_mesh *cm = variant; cm; cm = cm->next) {
    model_mesh *m = const_cast<model_mesh *>(cm);
    if (m->shininess != -1.0f) continue;
    if (!shaders_on()) {
      const float d[3] = {position[0] - eye[0], position[1] - eye[1], position[2] - eye[2]};
      model_env_coords(m, d, rotation);
    }
    const float w = m->material[3];
    glColor4f(w * m->material[0], w * m->material[1], w * m->material[2], 1.0f);
    if (bone_count > 0) model_skin_cpu(m, centres, translations, rotations, bone_count);
    send_mesh(m);
  }
}

void model_draw_unskinned(const model_mesh *model, const float eye[3], const float position[3],
                          const float rotation[9]) {
  model_draw(model, eye, position, rotation, nullptr, nullptr, nullptr, 0);
}

void model_draw_reflection_unskinned(const model_mesh *model, const float eye[3], const float position[3],
                                     const float rotation[9]) {
  model_draw_reflection(model, eye, position, rotation, nullptr, nullptr, nullptr, 0);
}

int model_has_reflection(const model_mesh *model) {
  return model && model_draw_settings.reflections_enabled && model->reflective;
}

void model_draw_arrays(const model_mesh *m) {
  glVertexPointer(3, GL_FLOAT, 0, m->positions);
  glEnableClientState(GL_VERTEX_ARRAY);
  client_unit(GL_TEXTURE0);
  glTexCoordPointer(2, GL_FLOAT, 0, m->uvs);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glNormalPointer(GL_FLOAT, 0, m->normals);
  glEnableClientState(GL_NORMAL_ARRAY);
  // Tangents, weights and bone numbers travel as texture coordinates of units 1, 2 and 3, and only
  // when programs are on to read them.
  const int extra = shaders_on() && gl_caps.client_active_texture;
  const int skinned = extra && m->weights;
  if (extra) {
    client_unit(GL_TEXTURE1);
    glTexCoordPointer(3, GL_FLOAT, 0, m->tangents);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    if (skinned) {
      client_unit(GL_TEXTURE2);
      glTexCoordPointer(4, GL_FLOAT, 0, m->weights);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      client_unit(GL_TEXTURE3);
      glTexCoordPointer(4, GL_INT, 0, m->bones);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
  }
  glDrawElements(GL_TRIANGLES, 3 * m->triangle_count, GL_UNSIGNED_INT, m->triangles);
  // The extra units are switched off and unit 0 is selected again, since an array left enabled
  // would be read by later draws too.
  if (skinned) {
    client_unit(GL_TEXTURE3);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    client_unit(GL_TEXTURE2);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  if (extra) {
    client_unit(GL_TEXTURE1);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  client_unit(GL_TEXTURE0);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
}

void model_draw_immediate(const model_mesh *m) {
  const int extra = shaders_on() && gl_caps.multi_tex_coord3fv;
  glBegin(GL_TRIANGLES);
  for (int32_t t = 0; t < m->triangle_count; ++t) {
    for (int c = 0; c < 3; ++c) {
      const int32_t v = m->triangles[3 * t + c];
      if (extra) {
        gl_caps.multi_tex_coord3fv(GL_TEXTURE1, m->tangents + 3 * v);
        if (m->weights) {
          gl_caps.multi_tex_coord4fv(GL_TEXTURE2, m->weights + 4 * v);
          gl_caps.multi_tex_coord4iv(GL_TEXTURE3, m->bones + 4 * v);
        }
      }
      glNormal3fv(m->normals + 3 * v);
      glTexCoord2fv(m->uvs + 2 * v);
      // The position goes last: glVertex emits the vertex with the attributes set before it.
      glVertex3fv(m->positions + 3 * v);
    }
  }
  glEnd();
}

void model_draw_wireframe(const model_mesh *m) {
  for (int32_t t = 0; t < m->triangle_count; ++t) {
    glBegin(GL_LINE_LOOP);
    for (int c = 0; c < 3; ++c) glVertex3fv(m->positions + 3 * m->triangles[3 * t + c]);
    glEnd();
  }
}
