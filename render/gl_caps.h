// What the GL driver offers, found once the context exists: its strings, the
// version, five extension flags, the texture units and the extension entry
// points the renderer calls (null where the driver has none).
#pragma once
#include <GL/gl.h>
#include <GL/glext.h>

struct gl_caps_record {
  const char *gl_vendor, *gl_renderer, *gl_version, *gl_extensions;  // "NULL" where the driver gives none
  int version_major, version_minor;  // 0 when the version cannot be parsed
  int has_generate_mipmap;           // GL_SGIS_generate_mipmap
  int has_framebuffer_object;        // GL_EXT_framebuffer_object
  int has_multitexture;              // GL_ARB_multitexture
  int has_fragment_shader;           // GL_ARB_fragment_shader
  int has_vertex_shader;             // GL_ARB_vertex_shader
  int texture_units;                 // 1 without multitexture

  // Multitexture.
  PFNGLACTIVETEXTUREARBPROC active_texture;
  PFNGLCLIENTACTIVETEXTUREARBPROC client_active_texture;
  PFNGLMULTITEXCOORD3FVARBPROC multi_tex_coord3fv;
  PFNGLMULTITEXCOORD4FVARBPROC multi_tex_coord4fv;
  PFNGLMULTITEXCOORD4IVARBPROC multi_tex_coord4iv;
  // Several vertex runs in one call (GL 1.4).
  PFNGLMULTIDRAWARRAYSPROC multi_draw_arrays;
  // Framebuffer objects.
  PFNGLGENFRAMEBUFFERSEXTPROC gen_framebuffers;
  PFNGLBINDFRAMEBUFFEREXTPROC bind_framebuffer;
  PFNGLDELETEFRAMEBUFFERSEXTPROC delete_framebuffers;
  PFNGLFRAMEBUFFERTEXTURE2DEXTPROC framebuffer_texture_2d;
  PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC check_framebuffer_status;
  PFNGLGENERATEMIPMAPEXTPROC generate_mipmap;
  // Shader objects.
  PFNGLCREATESHADEROBJECTARBPROC create_shader_object;
  PFNGLSHADERSOURCEARBPROC shader_source;
  PFNGLCOMPILESHADERARBPROC compile_shader;
  PFNGLCREATEPROGRAMOBJECTARBPROC create_program_object;
  PFNGLATTACHOBJECTARBPROC attach_object;
  PFNGLLINKPROGRAMARBPROC link_program;
  PFNGLUSEPROGRAMOBJECTARBPROC use_program_object;
  PFNGLDETACHOBJECTARBPROC detach_object;
  PFNGLDELETEOBJECTARBPROC delete_object;
  PFNGLGETOBJECTPARAMETERIVARBPROC get_object_parameteriv;
  PFNGLGETINFOLOGARBPROC get_info_log;
  PFNGLGETUNIFORMLOCATIONARBPROC get_uniform_location;
  PFNGLUNIFORM1IARBPROC uniform1i;
  PFNGLUNIFORM3FVARBPROC uniform3fv;
  PFNGLUNIFORMMATRIX3FVARBPROC uniform_matrix3fv;
};

// Filled by render_init_gl; all zero (no extension, no entry point) before.
extern gl_caps_record gl_caps;

// Fills gl_caps from the current context and logs the driver's four
// strings and, with multitexture, "%d texture units". Run once, after the
// window and its context are open.
void render_init_gl();
// 1 when the name is a whole word of the space-separated list: preceded by
// the list's start or a space and followed by a space or the list's end.
int gl_extension_listed(const char *list, const char *name);
// Fills gl_caps from given strings and a texture unit count, as the probe
// does from the driver's (for the probe itself and for tests of drivers we
// do not have). Entry points are left alone.
void gl_caps_from_strings(const char *vendor, const char *renderer, const char *version, const char *extensions,
                          int units);
