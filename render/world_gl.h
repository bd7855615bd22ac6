// The GL side of the world's terrain set-up and lighting, which the world
// reaches through its service table: fog, the framebuffer object of the
// terrain's texture compositing, and the filters of its placeholder
// textures.
#pragma once
#include <cstdint>

// Exponential fog of that density and colour.
void world_gl_fog_apply(const float colour[4], float density);
void world_gl_gen_framebuffers(int32_t count, uint32_t *ids);
void world_gl_delete_framebuffers(int32_t count, const uint32_t *ids);
// Mipmaps of the bound texture from its level 0 (framebuffer-object extension).
void world_gl_generate_mipmap(uint32_t target);
// Minification of a terrain placeholder texture by the world's filter mode
// (WORLD_FILTER_*): nearest, or linear-mipmap-nearest over the uploaded
// chain, over levels generated now by the framebuffer-object extension, or
// with the driver's automatic generation.
void world_gl_placeholder_filter(uint32_t id, int32_t mode);
