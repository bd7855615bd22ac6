// The table of the seven GLSL programs the renderers select by slot number.
// Slot 0 is fixed-function drawing. The model programs (slots 1..5) each have
// a rigid twin without the skinning, drawn while no bones are set. When any
// program fails to build, all are deleted and everything stays on fixed
// function.
#pragma once
#include <cstdint>

enum shader_slot {
  SHADER_NONE = 0,
  SHADER_LIT = 1,
  SHADER_ENV = 2,
  SHADER_NORM_LIT = 3,
  SHADER_NORM_ENV = 4,
  SHADER_NORM_SPEC_LIT = 5,
  SHADER_TERRAIN_NORMALS = 6,
  SHADER_TERRAIN = 7,
  SHADER_SLOTS = 8,
  SHADER_MAX_BONES = 10,
};

struct shader_slot_record {
  uint32_t program, vertex, fragment;  // 0 when absent
  int32_t nbones, bone_c, bone_t, bone_r;  // uniform locations, -1 until looked up
  uint32_t rigid_program, rigid_vertex;  // the twin (sharing the fragment shader), 0 when absent
};

// The sources of one program.
struct shader_source {
  const char *vertex;
  const char *fragment;
  const char *name;  // used in log lines
  const char *rigid_vertex;  // the vertex stage of the twin without skinning, or null for none
};

// The built-in sources of slots 1..7, in slot order.
extern const shader_source shader_sources[7];

struct shader_state_record {
  shader_slot_record slots[SHADER_SLOTS];
  int32_t current_slot;
  int32_t envmat_env, envmat_norm_env;  // cached `envmat` locations of slots 2 and 4
  int32_t envmat_rigid_env, envmat_rigid_norm_env;  // the same in their twins
  int32_t changes;  // program changes since the last shader_changes_take
  int32_t rigid;  // the last shader_set_bones set none: slots with a twin draw it
  uint32_t bound;  // the program object in use (0: fixed function)
};
extern shader_state_record shader_state;

// Builds the seven programs into slots 1..7 and sets their sampler units;
// 1 on success, 0 when a shader extension is missing or any program fails
// (then no program object exists).
int shader_build_all();
// The same from other sources (tests give a broken one).
int shader_build_all_from(const shader_source sources[7]);
// Builds one slot; 1, or 0 after deleting every slot's objects.
int shader_build(int32_t slot, const char *vertex_source, const char *fragment_source, const char *name);
// Selects a slot's program (0: fixed function): its rigid twin while the
// last shader_set_bones set no bones, if it has one. A slot outside 0..7 or
// the current one changes nothing. Every change of program is counted.
void shader_use(int32_t slot);
// The 3x3 matrix (row order) as `envmat` of slots 2 and 4; leaves slot 0 on.
void shader_set_envmat(const float matrix[9]);
// Skinning uniforms of the current program: n centres and translations (3
// floats each) and n rotations (9 floats each, column order). n <= 10. With
// n = 0 the count is written and the slot's rigid twin, if any, takes over;
// with n > 0 the skinning program does.
void shader_set_bones(int32_t n, const float *centres, const float *translations, const float *rotations);
// The program changes counted since the last call, and starts a new count.
int32_t shader_changes_take();
// Start-up's rule: shaders are available with the fragment-shader extension
// and at least four texture units.
int shader_available();
// Back to the state before any build (handles forgotten, not deleted).
void shader_reset();
