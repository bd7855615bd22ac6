// GL drawing of the terrain's level-of-detail mesh.
#include "render/ground_draw.h"

#include <GL/gl.h>

#include <climits>
#include <cstring>

#include "render/gl_caps.h"
#include "render/ground_textures.h"
#include "render/shader.h"
#include "render/view.h"
#include "world/ground_lod.h"
#include "world/ground_shade.h"
#include "world/terrain.h"

// Zero, as at start and after ground_draw_reset, selects vertex arrays.
ground_draw_settings_record ground_draw_settings;

namespace {

// The last bound colour texture and the level it was bound for.
GLuint bound_texture = 0;
int32_t bound_level = -1;
// The fan of the immediate-mode path: centre and up to nine rim vertices.
float fan_positions[10][3];
float fan_coords[10][2];

// Fans waiting to be drawn with the bound textures, drawn in one call when
// the textures change, the buffer fills or the terrain ends.
constexpr int32_t BATCH_VERTICES = 4096, BATCH_FANS = 1024;
// GL is given the addresses of these two arrays once per terrain, and each fan is then found by
// its first vertex index and count.
float batch_positions[BATCH_VERTICES][3];
float batch_coords[BATCH_VERTICES][2];
GLint batch_first[BATCH_FANS];
GLsizei batch_count[BATCH_FANS];
int32_t batch_vertices = 0, batch_fans = 0;

// Draws the gathered fans with whatever textures are bound now, so it has to run before a bind
// that belongs to a later fan. Empties the batch; an empty one costs no GL call.
void batch_flush() {
  if (batch_fans <= 0) return;
  if (gl_caps.multi_draw_arrays) {
    gl_caps.multi_draw_arrays(GL_TRIANGLE_FAN, batch_first, batch_count, batch_fans);
  } else {
    for (int32_t k = 0; k < batch_fans; ++k) glDrawArrays(GL_TRIANGLE_FAN, batch_first[k], batch_count[k]);
  }
  batch_vertices = 0;
  batch_fans = 0;
}

// Handed through the mesh walk's void pointer to draw_fan. The node fields remember the last node,
// so that its further fans skip the search for a texture level.
struct draw_context {
  terrain_state *terrain;
  int32_t node_level, node_x, node_z, texture_level;  // the last node's texture level
  bool batched;  // vertex arrays: fans gathered and drawn by batch_flush
  bool cull;     // fans wholly out of the scene's view left out
};

// The colour, normal and specular textures of a node at texture level t.
void node_texture_ids(const terrain_state *terrain, int32_t level, int32_t x, int32_t z, int32_t t, int32_t ids[3]) {
  const int32_t n = terrain->grid_exponent;
  // The node's corner in level-N units: with exponent 8, node 5 of level 6 starts at 5 << 2 = 20.
  const int32_t xn = x << (n - level), zn = z << (n - level);
  ids[0] = ids[1] = ids[2] = 0;
  int32_t row, column;
  if (t <= 5 && ground_window_cell(terrain, t, xn, zn, &row, &column)) {
    ids[0] = terrain->window_textures[t][row][column];
    ids[1] = terrain->window_normal_textures[t][row][column];
    ids[2] = terrain->window_specular_textures[t][row][column];
  } else {
    // A tile covers 64 x 64 level-N nodes. The id array holds the colour ids of all tiles, then
    // the normal, then the specular ones: with exponent 8 there are 4 x 4 tiles, so node (70, 130)
    // has its ids at 2 * 4 + 1 = 9, 25 and 41.
    const int32_t tiles = 1 << (n - 6);
    const size_t k = static_cast<size_t>(zn >> 6) * tiles + (xn >> 6), all = static_cast<size_t>(tiles) * tiles;
    ids[0] = terrain->tile_textures[k];
    if (terrain->tile_normal_textures) ids[1] = terrain->tile_textures[k + all];
    if (terrain->tile_specular_textures) ids[2] = terrain->tile_textures[k + 2 * all];
  }
}

// Colour goes to unit 0, normals to unit 1 and specular to unit 2. Unit 0 is active again on
// return, as the next colour bind relies on it. Colour id and level alone are remembered, and
// draw_fan decides on a rebind from those two.
void bind_ids(const terrain_state *terrain, const int32_t ids[3], int32_t t) {
  bound_texture = static_cast<GLuint>(ids[0]);
  bound_level = t;
  glBindTexture(GL_TEXTURE_2D, bound_texture);
  if (terrain->per_pixel_lighting && gl_caps.active_texture) {
    gl_caps.active_texture(GL_TEXTURE1_ARB);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(ids[1]));
    gl_caps.active_texture(GL_TEXTURE2_ARB);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(ids[2]));
    gl_caps.active_texture(GL_TEXTURE0_ARB);
  }
}

// Called by the mesh walk for a fan of grid points, centre first. Chooses the textures, builds
// positions and texture coordinates, then either adds the fan to the batch or draws it at once.
void draw_fan(void *context, const ground_fan *fan) {
  draw_context *d = static_cast<draw_context *>(context);
  terrain_state *terrain = d->terrain;
  if (fan->level != d->node_level || fan->x != d->node_x || fan->z != d->node_z) {
    d->node_level = fan->level;
    d->node_x = fan->x;
    d->node_z = fan->z;
    d->texture_level = ground_texture_level(terrain, fan->level, fan->x, fan->z);
  }
  int32_t ids[3];
  node_texture_ids(terrain, fan->level, fan->x, fan->z, d->texture_level, ids);
  const bool rebind = static_cast<GLuint>(ids[0]) != bound_texture || d->texture_level != bound_level;
  // The flush comes before bind_ids, or the waiting fans would be drawn with the new textures. It
  // also makes room: with 4090 vertices waiting, a fan of 10 would pass 4096.
  if (d->batched && (rebind || batch_vertices + fan->count > BATCH_VERTICES || batch_fans >= BATCH_FANS))
    batch_flush();
  if (rebind) bind_ids(terrain, ids, d->texture_level);
  // A batched fan is written straight behind the waiting ones. The counters move on further down,
  // so a culled fan is simply overwritten by the next.
  float(*positions)[3] = d->batched ? batch_positions + batch_vertices : fan_positions;
  float(*coords)[2] = d->batched ? batch_coords + batch_vertices : fan_coords;
  // Grid intervals across one texture. Level 2 gives 8: a fan centred at 12 has its base at 8, and
  // its vertex at 16 gets (16 - 8) / 8 = 1.
  const int32_t side = terrain->grid_size, span = 2 << d->texture_level;
  const float g = terrain->cell_spacing, inverse = 1.0f / static_cast<float>(span);
  // Texture coordinates within the cell of the node's texture: the cell
  // is found from the node's centre, so that vertices on its far edges get 1.
  const int32_t base_x = fan->points[0][0] / span * span, base_z = fan->points[0][1] / span * span;
  for (int32_t k = 0; k < fan->count; ++k) {
    const int32_t gx = fan->points[k][0], gz = fan->points[k][1];
    positions[k][0] = static_cast<float>(gx) * g;
    positions[k][1] = terrain->heights[static_cast<size_t>(gz) * side + gx];
    positions[k][2] = static_cast<float>(gz) * g;
    coords[k][0] = static_cast<float>(gx - base_x) * inverse;
    coords[k][1] = static_cast<float>(gz - base_z) * inverse;
  }
  // A fan wholly outside one plane of the view puts no pixel on the screen.
  if (d->cull && view_points_out_of_view(positions, fan->count)) return;
  if (d->batched) {
    batch_first[batch_fans] = batch_vertices;
    batch_count[batch_fans] = fan->count;
    ++batch_fans;
    batch_vertices += fan->count;
  } else {
    glBegin(GL_TRIANGLE_FAN);
    for (int32_t k = 0; k < fan->count; ++k) {
      glTexCoord2fv(fan_coords[k]);
      glVertex3fv(fan_positions[k]);
    }
    glEnd();
  }
}

}  // namespace

void ground_draw_reset() {
  ground_draw_settings = ground_draw_settings_record{};
  bound_texture = 0;
  bound_level = -1;
}

void ground_set_viewer(terrain_state *terrain, const float position[3], const float forward[3]) {
  // Elements 0 to 2 take the position and 3 to 5 the direction; ground_update_textures places its
  // windows from elements 0 and 2.
  for (int k = 0; k < 3; ++k) {
    terrain->viewer_state[k] = position[k];
    terrain->viewer_state[3 + k] = forward[k];
  }
}

int ground_draw_ready(const terrain_state *terrain) {
  const int32_t n = terrain->grid_exponent;
  // Exponents below 6 are refused because a tile is 64 nodes wide, and the tile count is found by
  // shifting by the exponent less 6.
  return n >= 6 && n <= TERRAIN_MAX_EXPONENT && terrain->heights && terrain->node_split_bits && terrain->node_errors_a &&
         terrain->tile_textures;
}

namespace {

void draw_terrain(terrain_state *terrain, bool cull) {
  if (!ground_draw_ready(terrain)) return;
  // Other drawing binds textures between two terrains, so the remembered binding is dropped. Level
  // -1 matches no texture level, which makes the first fan bind even if its id is 0.
  bound_texture = 0;
  bound_level = -1;
  // With vertex arrays the fans are gathered and drawn a batch at a time.
  const bool arrays = !ground_draw_settings.no_vertex_arrays;
  if (arrays) {
    glVertexPointer(3, GL_FLOAT, 0, batch_positions);
    glTexCoordPointer(2, GL_FLOAT, 0, batch_coords);
    glDisableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  ground_lod_prepare(terrain);
  glDisable(GL_BLEND);
  const bool units = terrain->per_pixel_lighting && gl_caps.active_texture;
  if (units) {
    shader_use(SHADER_TERRAIN);
    // Units 1 and 2 stay enabled for the whole mesh; bind_ids just changes their textures.
    gl_caps.active_texture(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
    gl_caps.active_texture(GL_TEXTURE2_ARB);
    glEnable(GL_TEXTURE_2D);
    gl_caps.active_texture(GL_TEXTURE0_ARB);
  }
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  glColor3f(1, 1, 1);
  // Node level -1 matches no node, so the first fan looks up its texture level.
  draw_context context = {terrain, -1, 0, 0, 6, arrays, cull};
  batch_vertices = batch_fans = 0;
  const ground_fan_sink sink = {&context, draw_fan};
  ground_lod_draw_node(terrain, 0, 0, 0, &sink);
  // The last fans are still waiting when the walk ends; they need the shader, textures and arrays
  // that are taken down next.
  batch_flush();
  if (units) {
    shader_use(SHADER_NONE);
    gl_caps.active_texture(GL_TEXTURE2_ARB);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    gl_caps.active_texture(GL_TEXTURE1_ARB);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    gl_caps.active_texture(GL_TEXTURE0_ARB);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
  if (arrays) {
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
  }
  ground_lod_advance_stamp(terrain);
}

}  // namespace

void ground_draw(terrain_state *terrain) { draw_terrain(terrain, false); }

// Copies dirty pieces of the light map into their textures. A piece covers 384 grid points a side
// plus a border of 64 before and after, 512 texels in all. Texture method 1 has no use for them,
// since ground_composite_soft_buffer reads the shading directly.
int32_t ground_upload_pending(terrain_state *terrain, int32_t limit) {
  const int32_t c = terrain->low_detail_count;
  if (terrain->texture_method == 1 || c < 1 || !terrain->low_detail_dirty || !terrain->low_detail_textures) return 0;
  const uint8_t *source = terrain->per_pixel_lighting && terrain->pixel_light ? terrain->pixel_light : terrain->shading;
  if (!source) return 0;
  const int32_t pieces = c * c, grid = terrain->grid_size;
  if (limit <= 0) limit = pieces;
  int32_t uploaded = 0;
  for (int32_t examined = 0; examined < pieces && uploaded < limit; ++examined) {
    // The cursor outlives the call, so calls with a small limit take turns over the pieces instead
    // of favouring the first ones. A value out of range restarts at 0.
    int32_t p = terrain->low_detail_cursor;
    if (p < 0 || p >= pieces) p = 0;
    terrain->low_detail_cursor = p + 1 >= pieces ? 0 : p + 1;
    // One bit per piece: piece 13 is bit 5 of byte 1.
    uint8_t &bits = terrain->low_detail_dirty[p >> 3];
    if (!(bits >> (p & 7) & 1)) continue;
    bits = static_cast<uint8_t>(bits & ~(1 << (p & 7)));
    ++uploaded;
    const int32_t px = p % c, pz = p / c;
    // Composites over this piece were made from its old texels, so they are flagged for another
    // pass.
    ground_mark_textures(terrain, px * 384, pz * 384, px * 384 + 384, pz * 384 + 384);
    // The last column and row may have smaller textures; the scale is the reciprocal of their
    // side, so 1/256 gives 256.
    const int32_t side_x = px == c - 1 ? static_cast<int32_t>(1.0f / terrain->low_detail_texel_scale + 0.5f) : 512;
    const int32_t side_z = pz == c - 1 ? static_cast<int32_t>(1.0f / terrain->low_detail_texel_scale + 0.5f) : 512;
    // The composite buffer serves as scratch space here, and what it held is lost.
    uint8_t *texels = terrain->composite_buffer;
    const int32_t x0 = px * 384 - 64, z0 = pz * 384 - 64;
    // Border texels beyond the map repeat its edge: texel 0 of piece 0 stands at grid point -64
    // and reads point 0.
    auto clamp = [&](int32_t v) { return v < 0 ? 0 : v > grid - 1 ? grid - 1 : v; };
    for (int32_t w = 0; w < side_z; ++w)
      for (int32_t u = 0; u < side_x; ++u) {
        const size_t from = (static_cast<size_t>(clamp(z0 + w)) * grid + clamp(x0 + u)) * 3;
        uint8_t *to = texels + (static_cast<size_t>(w) * side_x + u) * 3;
        to[0] = source[from];
        to[1] = source[from + 1];
        to[2] = source[from + 2];
      }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(terrain->low_detail_textures[p]));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, side_x, side_z, GL_RGB, GL_UNSIGNED_BYTE, texels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  return uploaded;
}

void ground_frame_update(terrain_state *terrain) {
  if (!terrain->node_errors_a) return;
  ground_lod_errors_step(terrain, 8000);
  ground_upload_pending(terrain, 1);
}

void ground_full_update(terrain_state *terrain) {
  if (!terrain->node_errors_a) return;
  ground_lod_errors_step(terrain, INT_MAX);
  ground_upload_pending(terrain, 1);
  // Without a viewer cell the next ground_update_textures finds no old window to scroll from and
  // marks the cells unready; they are then rebuilt one per call.
  terrain->viewer_cell_x = TERRAIN_WINDOW_ORIGIN_NONE;
}

void ground_draw_scene_update() { ground_update_textures(&world_terrain); }

void ground_draw_scene() { draw_terrain(&world_terrain, true); }
