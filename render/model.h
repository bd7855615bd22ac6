// ".jm" models: text files of meshes with materials, vertices (position,
// normal, uv and, in skinned files, one weight per bone) and triangles. They
// are read into chains of `model_mesh` ready for drawing (tangents, rest
// copies for skinning, display lists for meshes that never change), cached
// by name with a load generation, and linked to their coarser level-of-detail
// variants found by file name.
#pragma once
#include <cstdint>

struct vfs_stream;

enum {
  MODEL_MAX_BONES = 10,            // the skinning programs' limit
  MODEL_MAX_VERTICES = 1 << 20,    // far above any model of the game
  MODEL_MAX_TRIANGLES = 1 << 21,
};

struct model_mesh {
  const char *name;  // virtual path the model was read from (owned)
  model_mesh *next;  // next mesh of the same model
  int32_t generation;  // model only: generation at load or last request
  int32_t reflective;  // shininess -1; in the first mesh: any mesh of the file
  uint32_t display_list;
  int32_t vertex_count, triangle_count;
  int32_t bone_count;
  float material[4];  // r, g, b, w
  float shininess;    // -1 reflective, -2 unlit
  float *positions;   // 3 per vertex; skinned: rest copy behind
  float *normals;     // likewise
  float *tangents;    // likewise
  float *uvs;         // 2 per vertex, v flipped
  float *weights;     // 4 per vertex, or null
  int32_t *bones;     // 4 per vertex, or null
  int32_t *triangles;  // 3 per triangle
  float lod_distance;   // model only
  model_mesh *lod_next;  // model only: next coarser variant
  int32_t warned;  // the too-many-influences warning was shown for this mesh
  // Largest distance of a rest vertex from the model's origin over this mesh
  // and the meshes after it; measured on first use (bound_known).
  int32_t bound_known;
  float bound_radius;
  // In the first mesh: the bones' reach (see model_bone_reach) for the
  // centres it was measured with (reach_known bones of them).
  int32_t reach_known;
  float reach_centres[MODEL_MAX_BONES][3];
  float bone_reach[MODEL_MAX_BONES];
};

// The cached model of that name, else read (with level-of-detail variants
// for "@" names) and cached; null when it cannot be read.
model_mesh *model_get(const char *name);
// Reads a ".jm" file, uncached; null on failure.
model_mesh *model_read(const char *name);
// One mesh from the stream, or null (end of the list, or bad data).
model_mesh *model_read_mesh(vfs_stream *stream, const char *name, int32_t bone_count);
void model_compute_tangents(model_mesh *mesh);
const char *model_name(const model_mesh *model);
// Largest distance of any rest vertex from the origin over every mesh of
// the model and of its level-of-detail variants (0 for null). Skinned
// meshes are measured on their rest copy, so skinning never changes it.
float model_bound_radius(const model_mesh *model);
// For a skinned model drawn with n bones about these centres (3 floats
// each): reach[b] = the largest |rest position - centre b| over the
// vertices weighing on bone b, over every mesh and variant (-1 where none
// does). Returns 0 (reach
// unset) when some mesh is not skinned with exactly n bones or a vertex
// weighs on a bone outside 0..n-1: then no bound holds.
int model_bone_reach(const model_mesh *model, const float *centres, int32_t n, float *reach);
// One mesh as a POV-Ray "mesh2" block (drawn positions).
void model_write_pov(const model_mesh *mesh, vfs_stream *stream);
// Frees the cached models the current generation did not request.
void model_purge();
void model_free_meshes(model_mesh *mesh);
void model_free_lods(model_mesh *model);
// Number of models in the cache.
int32_t model_cache_count();
// Frees every cached model (display lists too when a GL context is current).
void model_reset();

// The table's typed entries.
void *model_get_entry(const char *name);
const char *model_name_entry(const void *model);
