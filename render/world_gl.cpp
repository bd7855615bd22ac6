// GL calls made for the world's terrain and lighting.
#include "render/world_gl.h"

#include "render/gl_caps.h"
#include "world/world_services.h"

#ifndef GL_GENERATE_MIPMAP_SGIS
#define GL_GENERATE_MIPMAP_SGIS 0x8191
#endif

// Sets the fog's parameters only; GL_FOG itself is not switched here.
void world_gl_fog_apply(const float colour[4], float density) {
  glFogi(GL_FOG_MODE, GL_EXP);
  glFogf(GL_FOG_DENSITY, density);
  glFogfv(GL_FOG_COLOR, colour);
}

void world_gl_gen_framebuffers(int32_t count, uint32_t *ids) {
  // Zeroed first, so without the extension the caller gets 0s, which can still go to the delete
  // call because GL ignores name 0.
  for (int32_t k = 0; k < count; ++k) ids[k] = 0;
  if (gl_caps.has_framebuffer_object && gl_caps.gen_framebuffers && count > 0)
    gl_caps.gen_framebuffers(count, ids);
}

void world_gl_delete_framebuffers(int32_t count, const uint32_t *ids) {
  if (gl_caps.delete_framebuffers && count > 0) gl_caps.delete_framebuffers(count, ids);
}

void world_gl_generate_mipmap(uint32_t target) {
  if (gl_caps.generate_mipmap) gl_caps.generate_mipmap(target);
}

void world_gl_placeholder_filter(uint32_t id, int32_t mode) {
  if (!id) return;
  glBindTexture(GL_TEXTURE_2D, id);
  // Modes other than nearest sample mipmap levels, which must exist for the texture to be
  // complete. Generating them now needs level 0 uploaded beforehand; automatic generation acts
  // when level 0 is set afterwards.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mode == WORLD_FILTER_NEAREST ? GL_NEAREST : GL_LINEAR_MIPMAP_NEAREST);
  if (mode == WORLD_FILTER_MIPMAPS_GENERATED) world_gl_generate_mipmap(GL_TEXTURE_2D);
  if (mode == WORLD_FILTER_MIPMAPS_AUTOMATIC) glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
  // Leaves no 2D texture bound, whatever was bound before.
  glBindTexture(GL_TEXTURE_2D, 0);
}
