// Texture upkeep of the terrain and its GPU compositing.
#include "render/ground_textures.h"

#include <GL/gl.h>

#include <cstring>

#include "core/growable_array.h"
#include "core/message_log.h"
#include "platform/velk_log.h"
#include "render/gl_caps.h"
#include "render/ground_composite.h"
#include "render/shader.h"
#include "world/ground_lod.h"
#include "world/terrain.h"
#include "world/terrain_shading.h"

// The drawable size is 0 until someone sets it, and drawable_holds then refuses method 2 for any
// real texture size.
ground_textures_settings_record ground_textures_settings;
// -1 until ground_update_textures has looked at the renderer string, then 0 or 1; at 1
// ground_composite_decals splits large decals.
int32_t ati_x1270_workaround = -1;

void ground_textures_reset() {
  ground_textures_settings = ground_textures_settings_record{};
  ati_x1270_workaround = -1;
}

namespace {

// Levels below LEVELS are windows round the viewer, CELLS x CELLS textures each; the & 3 masks
// rely on a side of 4. LEVELS itself stands for the fixed tiles when the next texture to rebuild
// is chosen.
const int32_t LEVELS = TERRAIN_LOD_LEVELS, CELLS = TERRAIN_WINDOWS;

// A tile is 64 level-N nodes wide: exponent 8 gives 4 tiles a side. The exponent must be at least
// 6.
int32_t tiles_per_side(const terrain_state *terrain) { return 1 << (terrain->grid_exponent - 6); }

// Method 2 copies the lower-left texture_size square of the drawable; a
// drawable of unknown size counts as too small.
bool drawable_holds(const terrain_state *terrain) {
  return ground_textures_settings.drawable_width >= terrain->texture_size &&
         ground_textures_settings.drawable_height >= terrain->texture_size;
}

// Set by ground_composite_texture before each composite and read by the begin and finish steps,
// which have to agree on where the drawing goes. 0 means no method works.
int32_t composite_method = 0;  // the method of the composite under way

void quad(float s0, float t0, float s1, float t1) {
  glBegin(GL_QUADS);
  glTexCoord2f(s0, t0);
  glVertex3f(-1, -1, -1);
  glTexCoord2f(s1, t0);
  glVertex3f(1, -1, -1);
  glTexCoord2f(s1, t1);
  glVertex3f(1, 1, -1);
  glTexCoord2f(s0, t1);
  glVertex3f(-1, 1, -1);
  glEnd();
}

}  // namespace

int ground_window_cell(const terrain_state *terrain, int32_t t, int32_t xn, int32_t zn, int32_t *row, int32_t *column) {
  // A window's origin counts cells of 2^t nodes. At level 2 with origin 3 it covers nodes 12 to
  // 27, and node 21 falls in column (21 >> 2) - 3 = 2. Outside the window row and column are left
  // unset.
  const int32_t n = terrain->grid_exponent;
  const int32_t ox = ground_lod_window_origin(terrain->viewer_cell_x, t, n);
  const int32_t oz = ground_lod_window_origin(terrain->viewer_cell_z, t, n);
  if (xn < ox << t || xn >= (ox + 4) << t || zn < oz << t || zn >= (oz + 4) << t) return 0;
  *column = ((xn >> t) - ox) & 3;
  *row = ((zn >> t) - oz) & 3;
  return 1;
}

int32_t ground_texture_level(const terrain_state *terrain, int32_t level, int32_t x, int32_t z) {
  const int32_t n = terrain->grid_exponent;
  // Starts where one texture covers the whole node: with exponent 9 a node of level 7 is 4 nodes
  // wide and starts at level 2. From there the first ready window cell wins, and level 6, the
  // tiles, is the answer when none is.
  int32_t t = n - level > terrain->min_texture_level ? n - level : terrain->min_texture_level;
  const int32_t xn = x << (n - level), zn = z << (n - level);
  for (; t <= 5; ++t) {
    int32_t row, column;
    if (ground_window_cell(terrain, t, xn, zn, &row, &column) && terrain->window_ready[t][row][column] == 1) return t;
  }
  return 6;
}

// Binds the light piece under the region and loads the current matrix so that -1 to 1 spans the
// region within it. The caller selects GL_TEXTURE mode first and resets the matrix after; both the
// binding and a texture matrix belong to the active unit. Without pieces nothing is touched.
void ground_set_shading_matrix(terrain_state *terrain, int32_t gx, int32_t gz, int32_t extent) {
  const int32_t c = terrain->low_detail_count;
  if (c < 1 || !terrain->low_detail_textures) return;
  int32_t px = gx / 384, pz = gz / 384;
  px = px < c ? px : c - 1;
  pz = pz < c ? pz : c - 1;
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(terrain->low_detail_textures[px + pz * c]));
  const float ks = px == c - 1 ? terrain->low_detail_texel_scale : 1.0f / 512;
  const float kt = pz == c - 1 ? terrain->low_detail_texel_scale : 1.0f / 512;
  // Skips the 64-texel border and aims at texel centres: grid point 400 with extent 2 lies in
  // piece 1 at 16, so s runs from 80.5 / 512 to 82.5 / 512.
  const float s0 = (gx % 384 + 64 + 0.5f) * ks, s1 = (gx % 384 + extent + 64 + 0.5f) * ks;
  const float t0 = (gz % 384 + 64 + 0.5f) * kt, t1 = (gz % 384 + extent + 64 + 0.5f) * kt;
  glLoadIdentity();
  // Middle plus or minus half the width: -1 lands on s0 and 1 on s1.
  glTranslatef((s0 + s1) / 2, (t0 + t1) / 2, 0);
  glScalef((s1 - s0) / 2, (t1 - t0) / 2, 1);
}

// Directs drawing at the texture (method 3) or at the drawable's corner (method 2) and sets the
// projection. Viewport, matrices and the disabled depth test stay changed afterwards, so the view
// has to be set up after the texture upkeep.
int ground_begin_composite(terrain_state *terrain, uint32_t texture, int32_t, int32_t, int32_t) {
  glDepthMask(GL_FALSE);
  glDisable(GL_DEPTH_TEST);
  glViewport(0, 0, terrain->texture_size, terrain->texture_size);
  if (composite_method == 3) {
    gl_caps.bind_framebuffer(GL_FRAMEBUFFER_EXT, terrain->framebuffer);
    gl_caps.framebuffer_texture_2d(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
    const GLenum status = gl_caps.check_framebuffer_status(GL_FRAMEBUFFER_EXT);
    // On failure the drawable is made the target again and depth writes come back on, since
    // ground_finish_composite will not run.
    if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
      msg_printf("Framebuffer error %x\n", static_cast<unsigned>(status));
      gl_caps.bind_framebuffer(GL_FRAMEBUFFER_EXT, 0);
      glDepthMask(GL_TRUE);
      return 0;
    }
  }
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The near plane at 0.5 is 1 wide, so at depth 1 the view is 2 wide: shapes drawn at z = -1 fill
  // the viewport from -1 to 1.
  glFrustum(-0.5, 0.5, -0.5, 0.5, 0.5, 2);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  return 1;
}

// Method 2 copies the picture out of the drawable, so it must run before anything else draws
// there. Method 3 has drawn into the texture already and lets go of it before building its mip
// levels.
void ground_finish_composite(terrain_state *terrain, uint32_t texture) {
  if (composite_method == 2) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, terrain->texture_size, terrain->texture_size);
  } else {
    gl_caps.bind_framebuffer(GL_FRAMEBUFFER_EXT, 0);
    glBindTexture(GL_TEXTURE_2D, texture);
    if (terrain_ground_mipmaps && gl_caps.generate_mipmap) gl_caps.generate_mipmap(GL_TEXTURE_2D);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glDepthMask(GL_TRUE);
}

// Blends the region's decals over what is drawn so far, with the texture of the wanted layer: 0
// colour, 1 normal, 2 specular. Decals without a texture for the layer are passed over. Binds on
// the active texture unit.
void ground_composite_decals(terrain_state *terrain, int32_t x, int32_t z, int32_t size, int32_t layer) {
  if (!terrain->decals.data) return;
  const float g = terrain->cell_spacing;
  const float x0 = 2.0f * x * g, z0 = 2.0f * z * g, x1 = 2.0f * (x + size) * g, z1 = 2.0f * (z + size) * g;
  const growable_array *found = decal_grid_query(terrain, x0, z0, x1, z1);
  // Returns before any GL state changes, so callers cannot count on texturing being on afterwards.
  if (found->count == 0) return;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  terrain->decals_drawn += found->count;
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glColor3f(1, 1, 1);
  const int32_t *index = growable_array_items<int32_t>(found);
  const float u = 1.0f / (x1 - x0);
  int32_t bound = 0;
  bool open = false;
  for (int32_t m = 0; m < found->count; ++m) {
    const terrain_decal *d = static_cast<const terrain_decal *>(growable_array_at(&terrain->decals, index[m]));
    if (!d) continue;
    const int32_t texture = layer == 0 ? d->texture : layer == 1 ? d->normal_texture : d->specular_texture;
    if (!texture) continue;
    if (texture != bound) {
      // GL allows no bind between glBegin and glEnd, so a new texture closes the open run;
      // neighbours with the same texture share one.
      if (open) glEnd();
      open = false;
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
      bound = texture;
    }
    if (!open) glBegin(GL_QUADS);
    open = true;
    // World to -1..1: in a region from 100 to 164, x = 116 gives 16 * 2 / 64 - 1 = -0.5.
    const float cx = (d->x - x0) * 2 * u - 1, cy = (d->z - z0) * 2 * u - 1;
    // Half extents. The region is 2 units wide here, so size * u is already half the decal's size.
    const float ax = d->aspect * d->size * u * d->cosine, ay = -d->aspect * d->size * u * d->sine;
    const float bx = d->size * u * d->sine, by = d->size * u * d->cosine;
    int32_t pieces = 1;
    // Doubles the pieces per side until none is over 256: size 600 goes from 2 (300) to 4 (150),
    // drawn as 16 quads.
    if (ati_x1270_workaround == 1 && d->size > 256)
      for (pieces = 2; d->size / pieces > 256 && pieces < 1024; pieces *= 2) {
      }
    const float step = 1.0f / pieces;
    for (int32_t i = 0; i < pieces; ++i)
      for (int32_t j = 0; j < pieces; ++j) {
        const float sa = j * step, sb = (j + 1) * step, ta = i * step, tb = (i + 1) * step;
        // Corner at texture (s, t): centre + (2s - 1) a + (2t - 1) b.
        auto vertex = [&](float s, float t) {
          glTexCoord2f(s, t);
          glVertex3f(cx + (2 * s - 1) * ax + (2 * t - 1) * bx, cy + (2 * s - 1) * ay + (2 * t - 1) * by, -1);
        };
        vertex(sa, ta);
        vertex(sb, ta);
        vertex(sb, tb);
        vertex(sa, tb);
      }
  }
  if (open) glEnd();
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_BLEND);
}

// Draws the ground cells, then the decals, then the light over both. With per-pixel lighting the
// light is left out, because the terrain shader is in use when the mesh is drawn.
void ground_composite_colour(terrain_state *terrain, int32_t x, int32_t z, int32_t size) {
  const int32_t nodes = 1 << terrain->grid_exponent;
  glDisable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  glColor3f(1, 1, 1);
  // No texture has id -1, so the first cell binds even when its type has none and its id is 0.
  int32_t bound = -1;
  const float span = 2.0f / size;
  for (int32_t i = 0; i < size; ++i)
    for (int32_t j = 0; j < size; ++j) {
      const int32_t type = terrain->tile_map[static_cast<size_t>(z + i) * nodes + x + j];
      const int32_t texture = type < GROUND_TYPE_MAX ? terrain->ground_textures[type] : 0;
      if (texture != bound) glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
      bound = texture;
      const float x0 = -1 + j * span, y0 = -1 + i * span;
      glBegin(GL_QUADS);
      // The outer sixteenth of the image is left out on each side, as in composite_cell.
      glTexCoord2f(0.0625f, 0.0625f);
      glVertex3f(x0, y0, -1);
      glTexCoord2f(0.9375f, 0.0625f);
      glVertex3f(x0 + span, y0, -1);
      glTexCoord2f(0.9375f, 0.9375f);
      glVertex3f(x0 + span, y0 + span, -1);
      glTexCoord2f(0.0625f, 0.9375f);
      glVertex3f(x0, y0 + span, -1);
      glEnd();
    }
  terrain->decals_drawn += size * size;
  ground_composite_decals(terrain, x, z, size, 0);
  if (!terrain->per_pixel_lighting && terrain->low_detail_textures) {
    glEnable(GL_BLEND);
    // The two factors add up to 2 * light * colour: light 0.5 leaves the colour as it is, less
    // darkens it and more brightens it up to the limit.
    glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
    glEnable(GL_TEXTURE_2D);
    glMatrixMode(GL_TEXTURE);
    ground_set_shading_matrix(terrain, 2 * x, 2 * z, 2 * size);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    quad(-1, -1, 1, 1);
    // The texture matrix is reset, or later texturing would be scaled by it too.
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_BLEND);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
}

// Lays down the light piece unchanged, then draws the decals' normal textures over it with a
// shader. Without multitexture the decals are left out and the ground's own values stand alone.
void ground_composite_normals(terrain_state *terrain, int32_t x, int32_t z, int32_t size) {
  glDisable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glMatrixMode(GL_TEXTURE);
  ground_set_shading_matrix(terrain, 2 * x, 2 * z, 2 * size);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  quad(-1, -1, 1, 1);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  if (gl_caps.active_texture) {
    shader_use(SHADER_TERRAIN_NORMALS);
    // The shader's second texture is the same light piece, with its own matrix on unit 1. Unit 0
    // must be active again before the decals are drawn, since they bind on the active one.
    gl_caps.active_texture(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
    glMatrixMode(GL_TEXTURE);
    ground_set_shading_matrix(terrain, 2 * x, 2 * z, 2 * size);
    glMatrixMode(GL_MODELVIEW);
    gl_caps.active_texture(GL_TEXTURE0_ARB);
    ground_composite_decals(terrain, x, z, size, 1);
    gl_caps.active_texture(GL_TEXTURE1_ARB);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    gl_caps.active_texture(GL_TEXTURE0_ARB);
    shader_use(SHADER_NONE);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
}

// Fills the texture with one constant colour where no decal lies, then blends the decals' specular
// textures over it.
void ground_composite_specular(terrain_state *terrain, int32_t x, int32_t z, int32_t size) {
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glColor3f(0, 1, 1);
  quad(0, 0, 1, 1);
  ground_composite_decals(terrain, x, z, size, 2);
  // ground_composite_decals leaves texturing on when it found decals.
  glDisable(GL_TEXTURE_2D);
}

// Composites a region into its colour, normal and specular textures. Returns 0 when there is no
// colour texture or no way to draw; the callers then keep the stamps, so the region is tried
// again.
int ground_composite_texture(terrain_state *terrain, const int32_t ids[3], int32_t x, int32_t z, int32_t size) {
  if (!ids[0]) return 0;
  if (terrain->texture_method == 1) {
    ground_composite_soft(terrain, static_cast<uint32_t>(ids[0]), x, z, size);
    return 1;
  }
  // Method 2 reads the drawable: when it is smaller than a texture, the
  // framebuffer object does the composite instead, and without one nothing
  // is composited (the texture keeps what it had).
  composite_method = terrain->texture_method;
  // Method 3 without a framebuffer object falls back to 2, and 2 with too small a drawable falls
  // back to 3 or, failing that, to 0.
  if (composite_method == 3 && (!terrain->framebuffer || !gl_caps.bind_framebuffer)) composite_method = 2;
  if (composite_method == 2 && !drawable_holds(terrain))
    composite_method = terrain->framebuffer && gl_caps.bind_framebuffer ? 3 : 0;
  if (composite_method == 0) return 0;
  const int layers = terrain->per_pixel_lighting ? 3 : 1;
  for (int layer = 0; layer < layers; ++layer) {
    const uint32_t texture = static_cast<uint32_t>(ids[layer]);
    if (!texture) continue;
    // A failure at a later layer ends the call with the earlier layers already redone.
    if (!ground_begin_composite(terrain, texture, x, z, size)) return 0;
    if (layer == 0)
      ground_composite_colour(terrain, x, z, size);
    else if (layer == 1)
      ground_composite_normals(terrain, x, z, size);
    else
      ground_composite_specular(terrain, x, z, size);
    ground_finish_composite(terrain, texture);
  }
  return 1;
}

namespace {

// Rebuilds one fixed tile. A stamp of -1 means never built, above 0 out of date and 0 current; it
// is cleared after success alone.
int composite_tile(terrain_state *terrain, int32_t r, int32_t c) {
  const int32_t k = r * tiles_per_side(terrain) + c;
  const size_t tiles = static_cast<size_t>(tiles_per_side(terrain)) * tiles_per_side(terrain);
  const int32_t ids[3] = {terrain->tile_textures[k], terrain->tile_normal_textures ? terrain->tile_textures[k + tiles] : 0,
                          terrain->tile_specular_textures ? terrain->tile_textures[k + 2 * tiles] : 0};
  if (!ground_composite_texture(terrain, ids, 64 * c, 64 * r, 64)) return 0;
  terrain->tile_stamps[k] = 0;
  return 1;
}

int composite_window_cell(terrain_state *terrain, int32_t t, int32_t r, int32_t c) {
  const int32_t n = terrain->grid_exponent;
  // The origin comes from the viewer cell stored in the terrain, so that has to be up to date
  // before this runs.
  const int32_t ox = ground_lod_window_origin(terrain->viewer_cell_x, t, n);
  const int32_t oz = ground_lod_window_origin(terrain->viewer_cell_z, t, n);
  const int32_t ids[3] = {terrain->window_textures[t][r][c], terrain->window_normal_textures[t][r][c],
                          terrain->window_specular_textures[t][r][c]};
  // At level 3 with origin 5, column 2 starts at node 7 << 3 = 56 and is 8 nodes wide.
  if (!ground_composite_texture(terrain, ids, (ox + c) << t, (oz + r) << t, 1 << t)) return 0;
  terrain->window_stamps[t][r][c] = 0;
  terrain->window_ready[t][r][c] = 1;
  return 1;
}

}  // namespace

// Builds missing tiles, moves the windows along with the viewer, then composites at most one more
// texture: a window cell that is not ready, else the one with the smallest positive stamp. This
// bounds the work of a frame.
void ground_update_textures(terrain_state *terrain) {
  const int32_t n = terrain->grid_exponent;
  if (n < 6 || n > TERRAIN_MAX_EXPONENT || !terrain->tile_textures || !terrain->tile_stamps || !terrain->tile_map) return;
  if (ati_x1270_workaround < 0) {
    const char *renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
    ati_x1270_workaround = renderer && strstr(renderer, "ATI Radeon X1270") ? 1 : 0;
    if (ati_x1270_workaround) velk_log("Working around ATI Radeon X1270 bug\n");
  }
  int32_t old_x[LEVELS], old_z[LEVELS];
  // Old window origins mean something only if an earlier call placed the windows and nobody has
  // invalidated the viewer cell since.
  const bool placed = terrain->viewer_cell_x > TERRAIN_WINDOW_ORIGIN_NONE && terrain->window_origin_x != TERRAIN_WINDOW_ORIGIN_NONE;
  for (int32_t t = 0; t < LEVELS; ++t) {
    old_x[t] = placed ? ground_lod_window_origin(terrain->viewer_cell_x, t, n) : TERRAIN_WINDOW_ORIGIN_NONE;
    old_z[t] = placed ? ground_lod_window_origin(terrain->viewer_cell_z, t, n) : TERRAIN_WINDOW_ORIGIN_NONE;
  }
  // Every tile never built; after a failed composite the rest wait for the
  // next frame.
  const int32_t tiles = tiles_per_side(terrain);
  // Tiles are built first and together: they are what ground_texture_level falls back on without
  // asking whether they are ready.
  for (int32_t r = 0; r < tiles; ++r)
    for (int32_t c = 0; c < tiles; ++c)
      if (terrain->tile_stamps[r * tiles + c] == -1 && !composite_tile(terrain, r, c)) r = c = tiles;
  // Cleared after the tiles, so the count covers just the single composite below.
  terrain->decals_drawn = 0;
  terrain->viewer_cell_x = ground_lod_viewer_cell(terrain->viewer_state[0], terrain->cell_spacing);
  terrain->viewer_cell_z = ground_lod_viewer_cell(terrain->viewer_state[2], terrain->cell_spacing);
  terrain->window_origin_x = terrain->window_origin_z = 0;

  for (int32_t t = LEVELS - 1; t >= 0; --t) {
    const int32_t dx = ground_lod_window_origin(terrain->viewer_cell_x, t, n) - old_x[t];
    const int32_t dz = ground_lod_window_origin(terrain->viewer_cell_z, t, n) - old_z[t];
    if (dx == 0 && dz == 0) continue;
    // Copies of the old state, since the loop overwrites the arrays while still reading them.
    int32_t ids[3][CELLS][CELLS], ready[CELLS][CELLS], stamps[CELLS][CELLS];
    int32_t(*layers[3])[CELLS][CELLS] = {&terrain->window_textures[t], &terrain->window_normal_textures[t],
                                         &terrain->window_specular_textures[t]};
    for (int k = 0; k < 3; ++k) memcpy(ids[k], *layers[k], sizeof ids[k]);
    memcpy(ready, terrain->window_ready[t], sizeof ready);
    memcpy(stamps, terrain->window_stamps[t], sizeof stamps);
    for (int32_t r = 0; r < CELLS; ++r)
      for (int32_t c = 0; c < CELLS; ++c) {
        // Texture objects scroll round; the ones leaving serve the cells entering.
        for (int k = 0; k < 3; ++k) (*layers[k])[r][c] = ids[k][(r + dz) & 3][(c + dx) & 3];
        // With dx = 1, column 0 takes over old column 1 with its contents, while column 3 reuses
        // the texture of old column 0 and is marked not ready.
        const bool kept = r + dz >= 0 && r + dz < CELLS && c + dx >= 0 && c + dx < CELLS;
        terrain->window_ready[t][r][c] = kept ? ready[r + dz][c + dx] : 0;
        terrain->window_stamps[t][r][c] = kept ? stamps[r + dz][c + dx] : 0;
      }
  }

  const int32_t finest = terrain->min_texture_level < 0 ? 0 : terrain->min_texture_level;
  // Coarse levels first, as they cover the most ground. Until a cell is ready its nodes are drawn
  // with the next coarser texture.
  for (int32_t t = LEVELS - 1; t >= finest; --t)
    for (int32_t r = 0; r < CELLS; ++r)
      for (int32_t c = 0; c < CELLS; ++c)
        if (terrain->window_ready[t][r][c] == 0) {
          composite_window_cell(terrain, t, r, c);
          return;
        }

  int32_t best = 0, best_t = -1, best_r = 0, best_c = 0;
  for (int32_t t = finest; t < LEVELS; ++t)
    for (int32_t r = 0; r < CELLS; ++r)
      for (int32_t c = 0; c < CELLS; ++c) {
        const int32_t s = terrain->window_stamps[t][r][c];
        // 0 means current and is skipped. Ties keep the first found, so finer levels go before
        // coarser ones and windows before tiles.
        if (s > 0 && (best == 0 || s < best)) best = s, best_t = t, best_r = r, best_c = c;
      }
  for (int32_t r = 0; r < tiles; ++r)
    for (int32_t c = 0; c < tiles; ++c) {
      const int32_t s = terrain->tile_stamps[r * tiles + c];
      if (s > 0 && (best == 0 || s < best)) best = s, best_t = LEVELS, best_r = r, best_c = c;
    }
  if (best == 0) return;
  if (best_t < LEVELS)
    composite_window_cell(terrain, best_t, best_r, best_c);
  else
    composite_tile(terrain, best_r, best_c);
}
