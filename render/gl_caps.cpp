// The GL capability probe.
#include "render/gl_caps.h"

#include <cstdio>
#include <cstring>

#include "platform/velk_log.h"
#include "platform/velk_window.h"

#ifndef GL_MAX_TEXTURE_UNITS_ARB
// Supplies the token where the system's GL header lacks the multitexture extension.
#define GL_MAX_TEXTURE_UNITS_ARB 0x84E2
#endif

gl_caps_record gl_caps;

int gl_extension_listed(const char *list, const char *name) {
  // An empty name has to be refused here, since strstr finds it at every position.
  if (!list || !name || !*name) return 0;
  const size_t length = strlen(name);
  // A plain substring search would accept prefixes, so each hit must be bounded by spaces or the
  // ends of the list. Looking for GL_EXT_texture in "GL_EXT_texture3D GL_EXT_texture", the first
  // hit is followed by 3 and skipped, and the second ends the list and counts.
  for (const char *p = strstr(list, name); p; p = strstr(p + 1, name)) {
    const int starts = p == list || p[-1] == ' ';
    const int ends = p[length] == ' ' || p[length] == 0;
    if (starts && ends) return 1;
  }
  return 0;
}

// Works from plain strings and makes no GL calls, so it can run without a context; render_init_gl
// supplies the real values.
void gl_caps_from_strings(const char *vendor, const char *renderer, const char *version, const char *extensions,
                          int units) {
  gl_caps_record &c = gl_caps;
  c.gl_vendor = vendor ? vendor : "NULL";
  c.gl_renderer = renderer ? renderer : "NULL";
  c.gl_version = version ? version : "NULL";
  c.gl_extensions = extensions ? extensions : "NULL";
  c.version_major = c.version_minor = 0;
  // Reads just the leading numbers: "2.1.0 ..." gives 2 and 1. Text that does not begin with a
  // number leaves both at 0.
  if (version) sscanf(version, "%d.%d", &c.version_major, &c.version_minor);
  // An absent list matches nothing (not even an extension named "NULL").
  c.has_generate_mipmap = gl_extension_listed(extensions, "GL_SGIS_generate_mipmap");
  c.has_framebuffer_object = gl_extension_listed(extensions, "GL_EXT_framebuffer_object");
  c.has_multitexture = gl_extension_listed(extensions, "GL_ARB_multitexture");
  c.has_fragment_shader = gl_extension_listed(extensions, "GL_ARB_fragment_shader");
  c.has_vertex_shader = gl_extension_listed(extensions, "GL_ARB_vertex_shader");
  // The caller's unit count matters only with multitexture; otherwise fixed-function GL has a
  // single unit.
  c.texture_units = c.has_multitexture ? units : 1;
}

// T is deduced from the field, so each pointer gets its own function type without a cast at the
// call.
template <typename T> static void fetch(T *slot, const char *name) {
  *slot = reinterpret_cast<T>(velk_gl_proc_address(name));
}

static const char *gl_text(GLenum which) {
  return reinterpret_cast<const char *>(glGetString(which));
}

// Needs a current GL context, since both the strings and the unit count are asked of it.
void render_init_gl() {
  const char *extensions = gl_text(GL_EXTENSIONS);
  GLint units = 1;
  const int multitexture = gl_extension_listed(extensions, "GL_ARB_multitexture");
  // The query is valid only when the extension is listed; otherwise units keeps its initial 1.
  if (multitexture) glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
  gl_caps_from_strings(gl_text(GL_VENDOR), gl_text(GL_RENDERER), gl_text(GL_VERSION), extensions, units);
  gl_caps_record &c = gl_caps;
  velk_log("GL_VENDOR: %s\n", c.gl_vendor);
  velk_log("GL_RENDERER: %s\n", c.gl_renderer);
  velk_log("GL_VERSION: %s\n", c.gl_version);
  velk_log("GL_EXTENSIONS: %s\n", c.gl_extensions);
  if (multitexture) velk_log("%d texture units\n", c.texture_units);

  // Fetched whether or not the extension is listed; a missing one is null.
  fetch(&c.active_texture, "glActiveTextureARB");
  fetch(&c.client_active_texture, "glClientActiveTextureARB");
  fetch(&c.multi_tex_coord3fv, "glMultiTexCoord3fvARB");
  fetch(&c.multi_tex_coord4fv, "glMultiTexCoord4fvARB");
  fetch(&c.multi_tex_coord4iv, "glMultiTexCoord4ivARB");
  // A core name, without a suffix, from OpenGL 1.4; none of the has_ flags set above covers it.
  fetch(&c.multi_draw_arrays, "glMultiDrawArrays");
  fetch(&c.gen_framebuffers, "glGenFramebuffersEXT");
  fetch(&c.bind_framebuffer, "glBindFramebufferEXT");
  fetch(&c.delete_framebuffers, "glDeleteFramebuffersEXT");
  fetch(&c.framebuffer_texture_2d, "glFramebufferTexture2DEXT");
  fetch(&c.check_framebuffer_status, "glCheckFramebufferStatusEXT");
  // This function belongs to GL_EXT_framebuffer_object. has_generate_mipmap reports the older SGIS
  // texture parameter and says nothing about this pointer.
  fetch(&c.generate_mipmap, "glGenerateMipmapEXT");
  // From here on the entry points come from GL_ARB_shader_objects, which has no flag of its own
  // above; the two shader flags report the vertex and fragment extensions built on it.
  fetch(&c.create_shader_object, "glCreateShaderObjectARB");
  fetch(&c.shader_source, "glShaderSourceARB");
  fetch(&c.compile_shader, "glCompileShaderARB");
  fetch(&c.create_program_object, "glCreateProgramObjectARB");
  fetch(&c.attach_object, "glAttachObjectARB");
  fetch(&c.link_program, "glLinkProgramARB");
  fetch(&c.use_program_object, "glUseProgramObjectARB");
  fetch(&c.detach_object, "glDetachObjectARB");
  fetch(&c.delete_object, "glDeleteObjectARB");
  fetch(&c.get_object_parameteriv, "glGetObjectParameterivARB");
  fetch(&c.get_info_log, "glGetInfoLogARB");
  fetch(&c.get_uniform_location, "glGetUniformLocationARB");
  fetch(&c.uniform1i, "glUniform1iARB");
  fetch(&c.uniform3fv, "glUniform3fvARB");
  fetch(&c.uniform_matrix3fv, "glUniformMatrix3fvARB");
}
