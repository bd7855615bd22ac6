// Building, selecting and feeding the seven GLSL programs.
#include "render/shader.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/velk_log.h"
#include "render/gl_caps.h"

// Locations start at -1 because 0 is a valid uniform location, so zeroed memory would look like a
// finished lookup.
shader_state_record shader_state = [] {
  shader_state_record s{};
  for (shader_slot_record &slot : s.slots) slot.nbones = slot.bone_c = slot.bone_t = slot.bone_r = -1;
  s.envmat_env = s.envmat_norm_env = s.envmat_rigid_env = s.envmat_rigid_norm_env = -1;
  return s;
}();

// Makes no GL call, so it works without a context.
void shader_reset() {
  for (shader_slot_record &slot : shader_state.slots) {
    slot = shader_slot_record{};
    slot.nbones = slot.bone_c = slot.bone_t = slot.bone_r = -1;
  }
  shader_state.current_slot = 0;
  shader_state.envmat_env = shader_state.envmat_norm_env = -1;
  shader_state.envmat_rigid_env = shader_state.envmat_rigid_norm_env = -1;
  shader_state.changes = 0;
  shader_state.rigid = 0;
  shader_state.bound = 0;
}

int shader_available() { return gl_caps.has_fragment_shader && gl_caps.texture_units > 3; }

// Every entry point the builder and the setters call.
static int entry_points_present() {
  // The builder and the uniform setters call these pointers without testing them one by one, so
  // both build entry points check the whole set first.
  const gl_caps_record &c = gl_caps;
  return c.create_shader_object && c.shader_source && c.compile_shader && c.create_program_object &&
         c.attach_object && c.link_program && c.use_program_object && c.detach_object && c.delete_object &&
         c.get_object_parameteriv && c.get_info_log && c.get_uniform_location && c.uniform1i && c.uniform3fv &&
         c.uniform_matrix3fv;
}

// Writes an object's info log, when it has one, as "<what> for <name>:".
static void log_info(GLhandleARB object, const char *what, const char *name) {
  GLint length = 0;
  gl_caps.get_object_parameteriv(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
  if (length < 1) return;
  // The extra zeroed byte keeps the text terminated whatever the driver writes within length.
  char *text = static_cast<char *>(calloc(static_cast<size_t>(length) + 1, 1));
  if (!text) return;
  GLsizei written = 0;
  gl_caps.get_info_log(object, length, &written, text);
  velk_log("%s for %s:\n%s\n", what, name, text);
  free(text);
}

static int status_of(GLhandleARB object, GLenum which) {
  GLint ok = 0;
  gl_caps.get_object_parameteriv(object, which, &ok);
  return ok != 0;
}

// One failed program takes down the whole set, so afterwards every slot's program is 0 and
// selecting any slot means fixed function. Shaders are detached before deletion because GL only
// marks an attached shader for deletion and keeps it alive. The fragment shader is shared with the
// twin, so it is detached from both programs but deleted once.
static void delete_all() {
  const gl_caps_record &c = gl_caps;
  for (shader_slot_record &slot : shader_state.slots) {
    if (slot.program) {
      if (slot.vertex) c.detach_object(slot.program, slot.vertex);
      if (slot.fragment) c.detach_object(slot.program, slot.fragment);
    }
    if (slot.rigid_program) {
      if (slot.rigid_vertex) c.detach_object(slot.rigid_program, slot.rigid_vertex);
      if (slot.fragment) c.detach_object(slot.rigid_program, slot.fragment);
    }
    if (slot.vertex) c.delete_object(slot.vertex);
    if (slot.rigid_vertex) c.delete_object(slot.rigid_vertex);
    if (slot.fragment) c.delete_object(slot.fragment);
    if (slot.program) c.delete_object(slot.program);
    if (slot.rigid_program) c.delete_object(slot.rigid_program);
    slot.vertex = slot.fragment = slot.program = slot.rigid_vertex = slot.rigid_program = 0;
  }
}

static int compile(GLhandleARB shader, const char *source, const char *what, const char *name) {
  const GLcharARB *text = source;
  // The null length array tells GL that the source is a null-terminated string.
  gl_caps.shader_source(shader, 1, &text, nullptr);
  gl_caps.compile_shader(shader);
  // Logged before the status is read, so warnings from a successful compile are written as well.
  log_info(shader, what, name);
  return status_of(shader, GL_OBJECT_COMPILE_STATUS_ARB);
}

// Links a vertex and a fragment shader into a new program stored in
// *program. 1, or 0 after deleting every slot's objects.
static int link_shaders(uint32_t *program, uint32_t vertex, uint32_t fragment, const char *what, const char *name) {
  const gl_caps_record &c = gl_caps;
  *program = c.create_program_object();
  if (!*program) {
    delete_all();
    return 0;
  }
  c.attach_object(*program, vertex);
  c.attach_object(*program, fragment);
  c.link_program(*program);
  log_info(*program, what, name);
  if (!status_of(*program, GL_OBJECT_LINK_STATUS_ARB)) {
    delete_all();
    return 0;
  }
  return 1;
}

// Slot 0 is refused because it stands for fixed function and must keep program 0. Bad arguments or
// absent entry points return 0 without touching the slots; a failure further on deletes the
// objects of every slot.
int shader_build(int32_t slot_index, const char *vertex_source, const char *fragment_source, const char *name) {
  if (slot_index < 1 || slot_index >= SHADER_SLOTS || !vertex_source || !fragment_source || !entry_points_present())
    return 0;
  const gl_caps_record &c = gl_caps;
  shader_slot_record &slot = shader_state.slots[slot_index];
  // The handles go straight into the slot, so delete_all can find them if a later step fails.
  slot.vertex = c.create_shader_object(GL_VERTEX_SHADER_ARB);
  slot.fragment = c.create_shader_object(GL_FRAGMENT_SHADER_ARB);
  if (!slot.vertex || !slot.fragment || !compile(slot.vertex, vertex_source, "vertex shader status", name) ||
      !compile(slot.fragment, fragment_source, "fragment shader status", name)) {
    delete_all();
    return 0;
  }
  return link_shaders(&slot.program, slot.vertex, slot.fragment, "link status", name);
}

// Builds a slot's rigid twin: its own vertex shader with the slot's
// fragment shader. 1, or 0 after deleting every slot's objects.
static int build_twin(int32_t slot_index, const char *vertex_source, const char *name) {
  // Must run after shader_build has succeeded for the same slot, since it links the fragment
  // shader compiled there.
  const gl_caps_record &c = gl_caps;
  shader_slot_record &slot = shader_state.slots[slot_index];
  slot.rigid_vertex = c.create_shader_object(GL_VERTEX_SHADER_ARB);
  if (!slot.rigid_vertex || !compile(slot.rigid_vertex, vertex_source, "rigid vertex shader status", name)) {
    delete_all();
    return 0;
  }
  return link_shaders(&slot.rigid_program, slot.rigid_vertex, slot.fragment, "rigid link status", name);
}

// Puts a program object in use; every change is counted.
static void bind(uint32_t program) {
  // bound mirrors what GL has in use, which lets shader_set_bones skip needless switches; a
  // program change made elsewhere would make it wrong. Without the entry point only the
  // bookkeeping changes.
  shader_state.bound = program;
  if (gl_caps.use_program_object) gl_caps.use_program_object(program);
  shader_state.changes++;
}

static void back_to_fixed_function() {
  shader_state.current_slot = 0;
  bind(0);
}

// The program a slot draws with now: its twin while no bones are set.
static uint32_t program_of(const shader_slot_record &slot) {
  // A slot without a twin keeps its ordinary program even while rigid is set.
  return shader_state.rigid && slot.rigid_program ? slot.rigid_program : slot.program;
}

// Uniform values belong to each program object and are written to the one in use, so the program
// and its twin are bound and set in turn. A name that is not active in a program gives -1 and is
// skipped. Ends on fixed function.
static void set_sampler(int32_t slot, const char *name, int unit) {
  for (const uint32_t program : {shader_state.slots[slot].program, shader_state.slots[slot].rigid_program}) {
    if (!program) continue;
    bind(program);
    GLint location = gl_caps.get_uniform_location(program, name);
    if (location != -1) gl_caps.uniform1i(location, unit);
  }
  back_to_fixed_function();
}

int shader_build_all_from(const shader_source sources[7]) {
  if (!gl_caps.has_fragment_shader || !gl_caps.has_vertex_shader || !entry_points_present()) return 0;
  // Cached locations must go along with the old handles, as a newly linked program may place its
  // uniforms elsewhere.
  for (shader_slot_record &slot : shader_state.slots) {
    slot.program = slot.vertex = slot.fragment = slot.rigid_program = slot.rigid_vertex = 0;
    slot.nbones = slot.bone_c = slot.bone_t = slot.bone_r = -1;
  }
  shader_state.rigid = 0;
  shader_state.envmat_env = shader_state.envmat_norm_env = -1;
  shader_state.envmat_rigid_env = shader_state.envmat_rigid_norm_env = -1;
  for (int32_t k = 0; k < 7; ++k) {
    // Source k goes into slot k + 1, so sources[0] fills slot 1 and sources[6] fills slot 7. The
    // first failure ends the build, with delete_all having already removed the slots built before
    // it.
    if (!shader_build(k + 1, sources[k].vertex, sources[k].fragment, sources[k].name)) return 0;
    if (sources[k].rigid_vertex && !build_twin(k + 1, sources[k].rigid_vertex, sources[k].name)) return 0;
  }
  // Sampler units are stored in the programs, so setting them once here lasts for their lifetime.
  // A sampler not named here keeps GLSL's initial value, unit 0.
  set_sampler(SHADER_NORM_LIT, "nmap", 1);
  set_sampler(SHADER_NORM_ENV, "nmap", 1);
  set_sampler(SHADER_NORM_SPEC_LIT, "nmap", 1);
  set_sampler(SHADER_NORM_SPEC_LIT, "smap", 2);
  set_sampler(SHADER_TERRAIN_NORMALS, "base", 1);
  set_sampler(SHADER_TERRAIN, "nmap", 1);
  set_sampler(SHADER_TERRAIN, "smap", 2);
  return 1;
}

int shader_build_all() { return shader_build_all_from(shader_sources); }

// Asking for the current slot returns early even if rigid has changed; shader_set_bones does the
// switch between a slot's program and its twin itself. Slot 0 has program 0, so it needs no case
// of its own.
void shader_use(int32_t slot) {
  if (slot < 0 || slot >= SHADER_SLOTS || slot == shader_state.current_slot) return;
  shader_state.current_slot = slot;
  bind(program_of(shader_state.slots[slot]));
}

int32_t shader_changes_take() {
  int32_t n = shader_state.changes;
  shader_state.changes = 0;
  return n;
}

// The location is looked up on first use and kept in *location. Since -1 also means the uniform is
// absent, a program without envmat is asked again on each call.
static void set_envmat_of(uint32_t program, int32_t *location, const float columns[9]) {
  if (!program) return;
  bind(program);
  if (*location == -1) *location = gl_caps.get_uniform_location(program, "envmat");
  if (*location != -1) gl_caps.uniform_matrix3fv(*location, 1, GL_FALSE, columns);
}

void shader_set_envmat(const float matrix[9]) {
  // GL takes columns and matrix comes in rows, so it is transposed here: matrix[1], row 0 column
  // 1, lands in columns[3]. The upload can then pass GL_FALSE.
  float columns[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) columns[3 * c + r] = matrix[3 * r + c];
  const shader_slot_record &env = shader_state.slots[SHADER_ENV], &norm_env = shader_state.slots[SHADER_NORM_ENV];
  set_envmat_of(env.program, &shader_state.envmat_env, columns);
  set_envmat_of(env.rigid_program, &shader_state.envmat_rigid_env, columns);
  set_envmat_of(norm_env.program, &shader_state.envmat_norm_env, columns);
  set_envmat_of(norm_env.rigid_program, &shader_state.envmat_rigid_norm_env, columns);
  // Binding the four programs has replaced the caller's selection, so a slot must be chosen again
  // with shader_use before drawing. The matrices stay stored in the programs.
  back_to_fixed_function();
}

void shader_set_bones(int32_t n, const float *centres, const float *translations, const float *rotations) {
  // Acts on the slot last given to shader_use, so that call comes first. With slot 0 current, or a
  // slot without a program, it returns early and rigid keeps its old value.
  const int32_t current = shader_state.current_slot;
  if (current < 1 || current >= SHADER_SLOTS) return;
  shader_slot_record &slot = shader_state.slots[current];
  if (!slot.program) return;
  const gl_caps_record &c = gl_caps;
  // nbones serves as the mark for all four lookups. They query the skinning program by handle, so
  // it need not be in use; the twin's locations are not looked up.
  if (slot.nbones == -1) {
    slot.nbones = c.get_uniform_location(slot.program, "nbones");
    slot.bone_c = c.get_uniform_location(slot.program, "bone_c");
    slot.bone_t = c.get_uniform_location(slot.program, "bone_t");
    slot.bone_r = c.get_uniform_location(slot.program, "bone_r");
  }
  if (n < 0) n = 0;
  // Keeps the uploads to SHADER_MAX_BONES entries; with n = 12 the first 10 bones are sent and the
  // count reads 10.
  if (n > SHADER_MAX_BONES) n = SHADER_MAX_BONES;
  // Without bones the twin draws (no skinning code run for each vertex);
  // the skinning program's own count still goes to 0 when it is in use.
  shader_state.rigid = n == 0;
  if (n == 0) {
    // glUniform writes to the program in use, so the count is written only while the skinning
    // program is bound. If the twin is bound, the old count stays, which does no harm: a later
    // call with bones writes it again before the skinning program draws.
    if (shader_state.bound == slot.program && slot.nbones != -1) c.uniform1i(slot.nbones, 0);
    if (slot.rigid_program && shader_state.bound != slot.rigid_program) bind(slot.rigid_program);
    return;
  }
  // Must come before the uploads, which would otherwise go to the twin. Comparing with bound
  // avoids a counted program change when consecutive parts both have bones.
  if (shader_state.bound != slot.program) bind(slot.program);
  if (slot.nbones != -1) c.uniform1i(slot.nbones, n);
  // A null array is skipped, so the program keeps the values it was last given for that uniform.
  if (slot.bone_c != -1 && centres) c.uniform3fv(slot.bone_c, n, centres);
  if (slot.bone_t != -1 && translations) c.uniform3fv(slot.bone_t, n, translations);
  if (slot.bone_r != -1 && rotations) c.uniform_matrix3fv(slot.bone_r, n, GL_FALSE, rotations);
}
