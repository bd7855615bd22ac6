// Reading ".jm" models, their cache and level-of-detail variants, and the
// POV-Ray export of a mesh.
#include "render/model.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <vector>

#include "core/message_log.h"
#include "core/shell_values.h"
#include "core/vfs.h"
#include "core/xmalloc.h"
#include "platform/velk_log.h"
#include "render/model_draw.h"
#include "world/world_services.h"

namespace {

// The cache holds base models only. Their further meshes hang on next and their detail variants on
// lod_next, so freeing a cache entry must walk both chains.
struct model_state_record {
  std::vector<model_mesh *> cache;
  int32_t cache_made;
};
model_state_record state;

constexpr float kTinyTangent = 9.5367431640625e-07f;  // 2^-20

// Rounds a byte offset up so the next array starts aligned.
size_t align8(size_t n) { return (n + 7) & ~size_t(7); }

// One block for the record, its arrays and its name.
model_mesh *mesh_allocate(const char *name, int32_t vertices, int32_t triangles, int32_t bones) {
  const size_t v = static_cast<size_t>(vertices), t = static_cast<size_t>(triangles);
  // Boned meshes hold positions, normals and tangents twice. The second half, starting at element
  // 3 * vertex_count, keeps the rest values that the radius and reach measurements read.
  const size_t copies = bones > 0 ? 2 : 1;
  // The offsets are worked out first, each rounded up to a multiple of 8 (13 becomes 16), so that
  // a single allocation can hold everything.
  size_t at = align8(sizeof(model_mesh));
  const size_t pos_at = at;
  at = align8(at + sizeof(float) * 3 * v * copies);
  const size_t nor_at = at;
  at = align8(at + sizeof(float) * 3 * v * copies);
  const size_t tan_at = at;
  at = align8(at + sizeof(float) * 3 * v * copies);
  const size_t uv_at = at;
  at = align8(at + sizeof(float) * 2 * v);
  size_t w_at = 0, b_at = 0;
  if (bones > 0) {
    w_at = at;
    at = align8(at + sizeof(float) * 4 * v);
    b_at = at;
    at = align8(at + sizeof(int32_t) * 4 * v);
  }
  const size_t tri_at = at;
  at = align8(at + sizeof(int32_t) * 3 * t);
  const size_t name_at = at;
  at += strlen(name) + 1;
  // The block must start zeroed: place_weight takes a weight of 0 to mean a free slot.
  char *block = static_cast<char *>(xcalloc(1, at));
  // The record sits at the very start of the block, so freeing the mesh pointer releases the
  // arrays and the name with it. None of them may be freed or reallocated on their own.
  model_mesh *m = new (block) model_mesh{};
  m->positions = reinterpret_cast<float *>(block + pos_at);
  m->normals = reinterpret_cast<float *>(block + nor_at);
  m->tangents = reinterpret_cast<float *>(block + tan_at);
  m->uvs = reinterpret_cast<float *>(block + uv_at);
  if (bones > 0) {
    m->weights = reinterpret_cast<float *>(block + w_at);
    m->bones = reinterpret_cast<int32_t *>(block + b_at);
  }
  m->triangles = reinterpret_cast<int32_t *>(block + tri_at);
  memcpy(block + name_at, name, strlen(name) + 1);
  m->name = block + name_at;
  m->vertex_count = vertices;
  m->triangle_count = triangles;
  m->bone_count = bones > 0 ? bones : 0;
  return m;
}

// Frees this mesh alone and does not follow next or lod_next. A mesh with a display list needs the
// GL context current here.
void mesh_free_one(model_mesh *m) {
  if (m->display_list) glDeleteLists(m->display_list, 1);
  free(m);
}

int counts_ok(int32_t vertices, int32_t triangles) {
  return vertices >= 0 && vertices <= MODEL_MAX_VERTICES && triangles >= 0 && triangles <= MODEL_MAX_TRIANGLES;
}

// Returns 0 on short input or a bad index and leaves the mesh for the caller to free. The range
// check matters because the tangent pass indexes the vertex arrays with these values unchecked.
int read_triangles(vfs_stream *stream, model_mesh *m) {
  for (int32_t k = 0; k < m->triangle_count * 3; ++k) {
    int32_t index = 0;
    if (vfs_scanf(stream, "%d", &index) != 1) return 0;
    if (index < 0 || index >= m->vertex_count) {
      msg_printf("Warning: triangle index %d out of range in '%.900s'", index, m->name);
      return 0;
    }
    m->triangles[k] = index;
  }
  return 1;
}

// GL copies the array contents while the list is compiled, so later changes to the arrays do not
// show in it. If no list name is available, display_list stays unset.
void compile_list(model_mesh *m) {
  const uint32_t list = glGenLists(1);
  if (!list) return;
  glNewList(list, GL_COMPILE);
  model_draw_arrays(m);
  glEndList();
  m->display_list = list;
}

// Places one positive weight by the smallest-slot rule.
void place_weight(model_mesh *m, float *w, int32_t *b, float weight, int32_t bone) {
  // Ties go to the lowest slot, so the first four weights fill slots 0 to 3 in order. After that
  // the smallest gives way: with 0.5, 0.2, 0.1, 0.15 held, a new 0.3 replaces the 0.1 in slot 2.
  int32_t slot = 0;
  for (int32_t s = 1; s < 4; ++s)
    if (w[s] < w[slot]) slot = s;
  // A smallest weight other than 0 means all four slots are taken. The warned flag limits the
  // message to one per mesh.
  if (w[slot] != 0.0f && !m->warned) {
    msg_printf("Warning: vertex with more than 4 bone influences in '%.900s'", m->name);
    m->warned = 1;
  }
  w[slot] = weight;
  b[slot] = bone;
}

// A zero vector is left as it is. The squares are summed in double, so very small or very large
// components neither vanish nor overflow.
void normalise3(float *v) {
  const double len = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
  if (len > 0.0) {
    v[0] = static_cast<float>(v[0] / len);
    v[1] = static_cast<float>(v[1] / len);
    v[2] = static_cast<float>(v[2] / len);
  }
}

}  // namespace

// Reads one mesh from the current stream position and returns null on any failure, freeing what it
// had allocated. The stream stays open and belongs to the caller, which calls again for the next
// mesh of the file.
model_mesh *model_read_mesh(vfs_stream *stream, const char *name, int32_t bone_count) {
  float shininess = 0, w = 0, r = 0, g = 0, b = 0;
  int32_t vertices = 0, triangles = 0;
  // Running out of input here is the normal end of a file's mesh chain, so it gives no message.
  if (vfs_scanf(stream, "%f %f %f %f %f %d %d", &shininess, &w, &r, &g, &b, &vertices, &triangles) != 7) return nullptr;
  if (!counts_ok(vertices, triangles) || bone_count < 0 || bone_count > MODEL_MAX_BONES) {
    msg_printf("Warning: model '%.900s' refused (%d vertices, %d triangles, %d bones)", name, vertices, triangles,
               bone_count);
    return nullptr;
  }
  model_mesh *m = mesh_allocate(name, vertices, triangles, bone_count);
  m->shininess = shininess;
  // Exactly -1 marks a reflective mesh; other negative values do not.
  m->reflective = shininess == -1.0f;
  m->material[0] = r;
  m->material[1] = g;
  m->material[2] = b;
  // The second number counts only with a negative shininess: -1 and 0.3 give a fourth component of
  // 0.3, while 32 and 0.3 give 1.
  m->material[3] = shininess < 0 ? w : 1.0f;
  const int32_t B = m->bone_count;
  const size_t rest = static_cast<size_t>(vertices) * 3;
  for (int32_t v = 0; v < vertices; ++v) {
    float *p = m->positions + 3 * v, *n = m->normals + 3 * v, *uv = m->uvs + 2 * v;
    if (vfs_scanf(stream, "%f %f %f %f %f %f %f %f", p, p + 1, p + 2, n, n + 1, n + 2, uv, uv + 1) != 8) {
      mesh_free_one(m);
      return nullptr;
    }
    // The file's v runs the other way from the one stored: 0.25 becomes 0.75.
    uv[1] = 1.0f - uv[1];
    if (B > 0) {
      memcpy(p + rest, p, sizeof(float) * 3);
      memcpy(n + rest, n, sizeof(float) * 3);
      float *wt = m->weights + 4 * v;
      int32_t *bi = m->bones + 4 * v;
      // Every vertex line carries one weight per bone, in bone order. All of them must be read,
      // zeros included, to stay in step with the file, though at most four are kept.
      for (int32_t bone = 0; bone < B; ++bone) {
        float weight = 0;
        if (vfs_scanf(stream, "%f", &weight) != 1) {
          mesh_free_one(m);
          return nullptr;
        }
        if (weight > 0.0f) place_weight(m, wt, bi, weight, bone);
      }
      // The kept weights are scaled to sum to 1: 0.6 and 0.2 become 0.75 and 0.25. A vertex
      // without a positive weight gets four quarters on bone 0, so it follows that bone entirely.
      const float sum = wt[0] + wt[1] + wt[2] + wt[3];
      for (int32_t s = 0; s < 4; ++s) {
        if (sum != 0.0f) {
          wt[s] /= sum;
        } else {
          wt[s] = 0.25f;
          bi[s] = 0;
        }
      }
    }
  }
  if (!read_triangles(stream, m)) {
    mesh_free_one(m);
    return nullptr;
  }
  model_compute_tangents(m);
  // With shader programs every mesh gets a display list. Without them, boned meshes and those with
  // negative shininess go without one. This comes after the tangents because a list captures the
  // arrays as they stand.
  if (world_settings.shader_programs || (B == 0 && shininess >= 0)) compile_list(m);
  return m;
}

// Sums a tangent from every triangle into its three corners, then normalises the sums, so shared
// vertices get a blended direction. Positions, uvs and checked triangle indices must be in place
// first.
void model_compute_tangents(model_mesh *m) {
  const int32_t nv = m->vertex_count;
  memset(m->tangents, 0, sizeof(float) * 3 * static_cast<size_t>(nv));
  for (int32_t t = 0; t < m->triangle_count; ++t) {
    const int32_t *tri = m->triangles + 3 * t;
    const float *p0 = m->positions + 3 * tri[0], *p1 = m->positions + 3 * tri[1], *p2 = m->positions + 3 * tri[2];
    const float *t0 = m->uvs + 2 * tri[0], *t1 = m->uvs + 2 * tri[1], *t2 = m->uvs + 2 * tri[2];
    float e1[3], e2[3], T[3];
    for (int k = 0; k < 3; ++k) {
      e1[k] = p1[k] - p0[k];
      e2[k] = p2[k] - p0[k];
    }
    const float du1 = t1[0] - t0[0], dv1 = t1[1] - t0[1], du2 = t2[0] - t0[0], dv2 = t2[1] - t0[1];
    // Twice the signed area of the triangle in texture space. Near 0 the uvs give no direction,
    // and dividing by it would blow up.
    const float det = du1 * dv2 - du2 * dv1;
    if (std::fabs(det) >= kTinyTangent) {
      float Bv[3];
      for (int k = 0; k < 3; ++k) {
        // Solves the edges for the directions in which u and v grow. Edges (2,0,0) and (0,2,0)
        // with uv steps (1,0) and (0,1) give det 1, T = (2,0,0) and Bv = (0,2,0).
        T[k] = (e1[k] * dv2 - e2[k] * dv1) / det;
        Bv[k] = (e2[k] * du1 - e1[k] * du2) / det;
      }
      // c is the normal implied by T and Bv, f the face normal from the edges. They oppose each
      // other when the texture is mirrored, and T is then reversed. In the example above with u
      // negated, T comes out as (-2,0,0) and is turned back to (2,0,0).
      const float c[3] = {T[1] * Bv[2] - T[2] * Bv[1], T[2] * Bv[0] - T[0] * Bv[2], T[0] * Bv[1] - T[1] * Bv[0]};
      const float f[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
      if (c[0] * f[0] + c[1] * f[1] + c[2] * f[2] <= 0.0f)
        for (float &x : T) x = -x;
    } else {
      const float l1 = e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2];
      const float l2 = e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2];
      // Without usable uvs the longer edge supplies the direction. Its tiny length hardly disturbs
      // a vertex shared with well-mapped triangles, yet still normalises to a full tangent when
      // nothing else contributes.
      const float *longer = l1 > l2 ? e1 : e2;
      const float len = std::sqrt(l1 > l2 ? l1 : l2);
      if (len > 0.0f) {
        for (int k = 0; k < 3; ++k) T[k] = longer[k] / len * kTinyTangent;
      } else {
        // All three corners coincide, so there is no edge to follow and the x axis stands in.
        T[0] = kTinyTangent;
        T[1] = T[2] = 0.0f;
      }
    }
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) m->tangents[3 * tri[c] + k] += T[k];
  }
  // Contributions that cancel exactly leave a zero tangent, which normalise3 keeps.
  for (int32_t v = 0; v < nv; ++v) normalise3(m->tangents + 3 * v);
  // The rest copy can be made only now that the sums are normalised.
  if (m->bone_count > 0) memcpy(m->tangents + 3 * static_cast<size_t>(nv), m->tangents, sizeof(float) * 3 * nv);
}

// Reads a whole file into a chain of meshes linked by next, headed by the first. Null means the
// file could not be opened or its header or first mesh was refused. The result is not cached and
// the caller owns it.
model_mesh *model_read(const char *name) {
  vfs_stream *stream = vfs_open(name, "rb");
  if (!stream) return nullptr;
  int32_t version = 0;
  model_mesh *model = nullptr;
  if (vfs_scanf(stream, " JM%d", &version) == 1) {
    int32_t bones = 0;
    if (version == 2) {
      // The width 1023 leaves room for the terminating zero. The word must be consumed to reach
      // the first mesh, but its value is not used.
      char word[1024];
      if (vfs_scanf(stream, "%d %1023s", &bones, word) != 2) {
        vfs_close(stream);
        return nullptr;
      }
      if (bones < 0 || bones > MODEL_MAX_BONES) {
        msg_printf("Warning: model '%.900s' refused (%d bones)", name, bones);
        vfs_close(stream);
        return nullptr;
      }
    } else if (version != 1) {
      vfs_close(stream);
      return nullptr;
    }
    model = model_read_mesh(stream, name, bones);
    if (!model) {
      vfs_close(stream);
      return nullptr;
    }
    model_mesh *last = model;
    // The chain ends at the first mesh that cannot be read, which includes the end of the file.
    // Meshes read before that are kept.
    while (model_mesh *m = model_read_mesh(stream, name, bones)) {
      // The first mesh gathers the flag for the whole chain, so testing the head is enough.
      if (m->reflective) model->reflective = 1;
      last->next = m;
      last = m;
    }
  } else {
    // The old form has no header: the counts come first.
    vfs_close(stream);
    // The failed header test may have consumed input, so the file is opened afresh to read from
    // its start.
    stream = vfs_open(name, "rb");
    if (!stream) return nullptr;
    int32_t vertices = 0, triangles = 0;
    if (vfs_scanf(stream, "%d %d", &vertices, &triangles) != 2 || !counts_ok(vertices, triangles)) {
      vfs_close(stream);
      return nullptr;
    }
    model = mesh_allocate(name, vertices, triangles, 0);
    // The old form carries no material, so it gets a fixed shininess and white. It holds a single
    // mesh without bones.
    model->shininess = 32.0f;
    for (float &c : model->material) c = 1.0f;
    int ok = 1;
    for (int32_t v = 0; v < vertices && ok; ++v) {
      float *p = model->positions + 3 * v, *n = model->normals + 3 * v, *uv = model->uvs + 2 * v;
      ok = vfs_scanf(stream, "%f %f %f %f %f %f %f %f", p, p + 1, p + 2, n, n + 1, n + 2, uv, uv + 1) == 8;
      uv[1] = 1.0f - uv[1];
    }
    if (!ok || !read_triangles(stream, model)) {
      mesh_free_one(model);
      vfs_close(stream);
      return nullptr;
    }
    model_compute_tangents(model);
    compile_list(model);
  }
  vfs_close(stream);
  return model;
}

const char *model_name(const model_mesh *model) { return model ? model->name : nullptr; }

namespace {

// The radius of one mesh chain, kept in its first mesh.
float chain_radius(const model_mesh *model) {
  // The const is cast away only to store the cached result. The radius is not measured again once
  // known, so later changes to the positions do not alter it.
  model_mesh *first = const_cast<model_mesh *>(model);
  if (first->bound_known) return first->bound_radius;
  double most = 0.0;
  for (const model_mesh *m = model; m; m = m->next) {
    // Boned meshes are measured in their rest copy. Distances are taken from the model's origin,
    // not from the middle of its vertices: a vertex at (3,4,0) gives 5.
    const float *p = m->positions + (m->bone_count > 0 ? 3 * static_cast<size_t>(m->vertex_count) : 0);
    for (int32_t v = 0; v < m->vertex_count; ++v, p += 3) {
      const double d2 = double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2];
      if (d2 > most) most = d2;
    }
  }
  first->bound_radius = static_cast<float>(std::sqrt(most));
  first->bound_known = 1;
  return first->bound_radius;
}

// The bones' reach of one mesh chain, kept in its first mesh for the
// centres last asked about.
int chain_reach(const model_mesh *model, const float *centres, int32_t n, float *reach) {
  model_mesh *first = const_cast<model_mesh *>(model);
  const size_t bytes = sizeof(float) * 3 * static_cast<size_t>(n);
  // The stored answer holds only for the same bone count and bitwise equal centres; otherwise it
  // is measured again. n is at least 1 here, as model_bone_reach checks.
  if (first->reach_known == n && memcmp(first->reach_centres, centres, bytes) == 0) {
    memcpy(reach, first->bone_reach, sizeof(float) * n);
    return 1;
  }
  // Squared distances, with -1 marking a bone that moves no vertex. That differs from 0, a bone
  // whose vertices all lie on its centre.
  double most[MODEL_MAX_BONES];
  for (double &x : most) x = -1.0;
  for (const model_mesh *m = model; m; m = m->next) {
    // Every mesh of the chain must have exactly n bones. A mesh without bones fails here too, and
    // nothing is stored.
    if (m->bone_count != n || !m->weights || !m->bones) return 0;
    const float *rest = m->positions + 3 * static_cast<size_t>(m->vertex_count);
    for (int32_t v = 0; v < m->vertex_count; ++v) {
      const float *p = rest + 3 * v;
      for (int s = 0; s < 4; ++s) {
        // Written as a negated test so that a NaN weight is skipped as well.
        if (!(m->weights[4 * v + s] > 0.0f)) continue;
        const int32_t b = m->bones[4 * v + s];
        if (b < 0 || b >= n) return 0;
        const float *c = centres + 3 * b;
        const double d[3] = {double(p[0]) - c[0], double(p[1]) - c[1], double(p[2]) - c[2]};
        most[b] = std::max(most[b], d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      }
    }
  }
  for (int32_t b = 0; b < n; ++b) first->bone_reach[b] = most[b] < 0.0 ? -1.0f : static_cast<float>(std::sqrt(most[b]));
  memcpy(first->reach_centres, centres, bytes);
  first->reach_known = n;
  memcpy(reach, first->bone_reach, sizeof(float) * n);
  return 1;
}

}  // namespace

// Gives, for each bone, the farthest distance from its centre to a vertex it influences, over all
// detail variants. On 0 the contents of reach must not be used, as they may cover only some of the
// variants.
int model_bone_reach(const model_mesh *model, const float *centres, int32_t n, float *reach) {
  if (!model || n <= 0 || n > MODEL_MAX_BONES) return 0;
  for (int32_t b = 0; b < n; ++b) reach[b] = -1.0f;
  for (const model_mesh *v = model; v; v = v->lod_next) {
    float r[MODEL_MAX_BONES];
    if (!chain_reach(v, centres, n, r)) return 0;
    // The -1 for an unused bone loses to any real reach: -1 in the base model and 0.7 in a variant
    // give 0.7.
    for (int32_t b = 0; b < n; ++b) reach[b] = std::max(reach[b], r[b]);
  }
  return 1;
}

// Covers every detail variant, so the radius holds whichever one is drawn. A null model gives 0.
float model_bound_radius(const model_mesh *model) {
  float r = 0.0f;
  for (const model_mesh *v = model; v; v = v->lod_next) r = std::max(r, chain_radius(v));
  return r;
}

namespace {

// Inserts a variant by ascending distance; equal distances: the newer first.
void lod_insert(model_mesh *model, model_mesh *variant) {
  // The walk starts behind the model itself, which therefore stays at the head. With variants at 4
  // and 16, a new 8 goes between them.
  model_mesh **at = &model->lod_next;
  while (*at && (*at)->lod_distance < variant->lod_distance) at = &(*at)->lod_next;
  variant->lod_next = *at;
  *at = variant;
}

// For "@bike.jm" the stem is "bike", and a listed "bike_lod3.jm.gz" is read as "@bike_lod3.jm"
// with distance 2^3 = 8. Names without the leading "@" get no variants.
void find_lods(model_mesh *model, const char *name) {
  if (name[0] != '@') return;
  const char *dot = strrchr(name + 1, '.');
  if (!dot) return;
  const std::string stem(name + 1, dot);
  const char *const *list = vfs_list();
  if (!list) return;
  for (const char *const *entry = list; *entry; ++entry) {
    const char *file = *entry;
    if (strncmp(file, stem.c_str(), stem.size()) != 0) continue;
    const char *rest = file + stem.size();
    // The digit test comes before strtol because strtol would also accept blanks or a sign.
    if (strncmp(rest, "_lod", 4) != 0 || rest[4] < '0' || rest[4] > '9') continue;
    const long n = strtol(rest + 4, nullptr, 10);
    // The limit keeps 2^n well within the range of a float.
    if (n < 0 || n > 60) continue;
    std::string variant_name = std::string("@") + file;
    if (variant_name.size() > 3 && variant_name.compare(variant_name.size() - 3, 3, ".gz") == 0)
      variant_name.resize(variant_name.size() - 3);
    // Read directly rather than through model_get, so a variant does not enter the cache or look
    // for variants of its own. The base model owns it.
    model_mesh *variant = model_read(variant_name.c_str());
    if (!variant) continue;
    variant->lod_distance = std::ldexp(1.0f, static_cast<int>(n));
    lod_insert(model, variant);
  }
}

}  // namespace

// Returns the cached model or reads it on first use, along with its variants. The cache keeps
// ownership: callers must not free the result, and it stays valid until a purge or reset removes
// it.
model_mesh *model_get(const char *name) {
  if (!name) return nullptr;
  if (!state.cache_made) {
    state.cache.reserve(16);
    state.cache_made = 1;
  }
  model_mesh *folded = nullptr;
  for (model_mesh *m : state.cache) {
    if (strcmp(m->name, name) == 0) {
      // Stamping the current generation is what keeps a model through the next purge at this
      // generation.
      m->generation = model_generation;
      return m;
    }
    // A match that differs only in case is remembered, but the scan goes on because an exact match
    // further along takes precedence.
    if (!folded && strcasecmp(m->name, name) == 0) folded = m;
  }
  if (folded) {
    msg_printf("Warning: case mismatch on '%.900s'", name);
    folded->generation = model_generation;
    return folded;
  }
  model_mesh *model = model_read(name);
  // Failures are not cached, so asking again for the same name tries the file again.
  if (!model) return nullptr;
  model->lod_next = nullptr;
  model->lod_distance = 0.0f;
  model->generation = model_generation;
  state.cache.push_back(model);
  find_lods(model, name);
  return model;
}

void model_free_meshes(model_mesh *mesh) {
  while (mesh) {
    // The link lives inside the block about to be freed, so it is read first.
    model_mesh *next = mesh->next;
    mesh_free_one(mesh);
    mesh = next;
  }
}

void model_free_lods(model_mesh *model) {
  while (model) {
    // lod_next is taken from the first mesh of the chain, which the next call frees.
    model_mesh *next = model->lod_next;
    model_free_meshes(model);
    model = next;
  }
}

// Frees cached models whose generation stamp is neither 0 nor the current one. Pointers to them
// obtained earlier become invalid.
void model_purge() {
  // Going from the back, an erase shifts only entries already visited, so none is skipped.
  for (size_t k = state.cache.size(); k-- > 0;) {
    model_mesh *m = state.cache[k];
    if (m->generation == 0 || m->generation == model_generation) continue;
    // Logged before freeing, since the name is part of the model's block.
    if (debug_level) velk_log("deleting model %.900s", m->name);
    model_free_lods(m);
    state.cache.erase(state.cache.begin() + static_cast<ptrdiff_t>(k));
  }
}

int32_t model_cache_count() { return static_cast<int32_t>(state.cache.size()); }

// Frees every cached model whatever its generation. The models must go first, because replacing
// the state discards the only list of them.
void model_reset() {
  for (model_mesh *m : state.cache) model_free_lods(m);
  state = model_state_record{};
}

// Writes this one mesh and does not follow next. For a boned mesh it takes the first copy of
// positions and normals, not the rest copy.
void model_write_pov(const model_mesh *m, vfs_stream *out) {
  const int32_t nv = m->vertex_count;
  vfs_printf(out, "mesh2 {\n");
  const char *titles[2] = {"\tvertex_vectors {\n", "\tnormal_vectors {\n"};
  const float *arrays[2] = {m->positions, m->normals};
  for (int a = 0; a < 2; ++a) {
    vfs_printf(out, "%s\t\t%d\n", titles[a], nv);
    for (int32_t v = 0; v < nv; ++v) {
      const float *p = arrays[a] + 3 * v;
      // Entries are separated by commas, with none after the last.
      vfs_printf(out, "\t\t<%f,%f,%f>%s\n", p[0], p[1], p[2], v + 1 < nv ? "," : "");
    }
    vfs_printf(out, "\t}\n");
  }
  vfs_printf(out, "\tuv_vectors {\n\t\t%d\n", nv);
  // The v values go out as stored, already flipped on reading.
  for (int32_t v = 0; v < nv; ++v)
    vfs_printf(out, "\t\t<%f,%f>%s\n", m->uvs[2 * v], m->uvs[2 * v + 1], v + 1 < nv ? "," : "");
  vfs_printf(out, "\t}\n");
  const int32_t nt = m->triangle_count;
  vfs_printf(out, "\tface_indices {\n\t\t%d\n", nt);
  for (int32_t t = 0; t < nt; ++t) {
    const int32_t *tri = m->triangles + 3 * t;
    vfs_printf(out, "\t\t<%d,%d,%d>%s\n", tri[0], tri[1], tri[2], t + 1 < nt ? "," : "");
  }
  vfs_printf(out, "\t}\n}\n");
}

void *model_get_entry(const char *name) { return model_get(name); }
const char *model_name_entry(const void *model) { return model_name(static_cast<const model_mesh *>(model)); }
