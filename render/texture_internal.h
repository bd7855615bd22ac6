// What the texture manager's files share inside the renderer.
#pragma once
#include <cstdint>

struct vfs_stream;

// Bytes one uploaded level of the bound texture takes: the driver's
// compressed size only when it really stored the level compressed (asking
// for it otherwise is a GL error), else width x height x channels.
int64_t texture_level_bytes(int32_t level, int32_t width, int32_t height, int32_t channels);

// 1 when a texture name read from a data file (a LINK target, an animation
// frame) may be opened: after an optional "!" and "@", a safe file name (no
// "..", not absolute). Otherwise 0 with a warning naming what it was.
int texture_name_safe(const char *name, const char *what);

// The animation side of a load and a purge.
uint32_t texture_anim_load(vfs_stream *stream, int32_t flags);
// Deletes the animations whose texture is no longer cached.
void texture_anim_purge();
void texture_anim_reset();
