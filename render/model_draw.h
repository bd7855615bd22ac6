// Drawing a loaded model at the current GL matrix: the level-of-detail
// variant by the camera's distance, each mesh's material, skinning (by the
// programs, or on the CPU without them) and the environment-map coordinates
// of reflective meshes, sent by display list, vertex arrays or immediate mode.
#pragma once
#include <cstdint>

struct model_mesh;

// What the drawing reads per call; start-up copies the run settings in and
// the scene renderer sets the viewer each frame.
struct model_draw_settings_record {
  float lod_scale = 1.0f;
  float lod_bias = 0.0f;
  int32_t no_vertex_arrays = 0;
  int32_t reflections_enabled = 1;
  float viewer[3] = {0, 0, 0};  // camera position
  int64_t polygons = 0;          // model triangles sent, for the frame statistics
};
extern model_draw_settings_record model_draw_settings;

// lod_scale and lod_bias from the model-detail setting (0..100).
void model_lod_from_detail(int32_t model_detail, float *scale, float *bias);
// The variant drawn at distance d (squared distance given) from the viewer.
const model_mesh *model_select_lod(const model_mesh *model, float distance_squared);

// Lit pass. Bones: centres and translations 3 floats each, rotations 9
// floats each in column order; at most 10.
void model_draw(const model_mesh *model, const float eye[3], const float position[3], const float rotation[9],
                const float *centres, const float *translations, const float *rotations, int32_t bone_count);
// The reflective meshes only; rotation is 9 floats in row order.
void model_draw_reflection(const model_mesh *model, const float eye[3], const float position[3],
                           const float rotation[9], const float *centres, const float *translations,
                           const float *rotations, int32_t bone_count);
void model_draw_unskinned(const model_mesh *model, const float eye[3], const float position[3],
                          const float rotation[9]);
void model_draw_reflection_unskinned(const model_mesh *model, const float eye[3], const float position[3],
                                     const float rotation[9]);
int model_has_reflection(const model_mesh *model);
void model_draw_arrays(const model_mesh *mesh);
void model_draw_immediate(const model_mesh *mesh);
void model_draw_wireframe(const model_mesh *mesh);
// Poses a skinned mesh from its rest copy (nothing while programs skin, or
// when the count differs from the mesh's).
void model_skin_cpu(model_mesh *mesh, const float *centres, const float *translations, const float *rotations,
                    int32_t bone_count);
// Environment-map coordinates of a mesh over its uvs: d = object position -
// eye position, rotation in row order (world = M x object).
void model_env_coords(model_mesh *mesh, const float d[3], const float rotation[9]);
