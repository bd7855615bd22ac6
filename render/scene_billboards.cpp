// Billboards: keyed by their depth along the camera's back axis, sorted
// farthest first by a byte-wise radix sort, regrouped by texture where no
// overlap forbids it, and drawn in one quad run per texture (one draw from
// client arrays, or quad by quad without vertex arrays); quads wholly out
// of view are not sent.
#include <cmath>
#include <cstring>
#include <vector>

#include "render/gl_caps.h"
#include "render/model_draw.h"
#include "render/scene.h"
#include "render/view.h"
#include "world/track.h"

namespace {

float cross(const float a[2], const float b[2]) { return a[0] * b[1] - a[1] * b[0]; }

// Left and right ends of a billboard in the horizontal plane, relative to the eye.
void span_of(const track_billboard &b, const float r[3], const float eye[3], float left[2], float right[2]) {
  const float half = b.aspect * b.height * 0.5f;
  const float px = b.x - eye[0], pz = b.z - eye[2];
  left[0] = px - r[0] * half;
  left[1] = pz - r[2] * half;
  right[0] = px + r[0] * half;
  right[1] = pz + r[2] * half;
}

bool drawable(const track_billboard &b) { return b.texture != 0 && b.a != 0; }

}  // namespace

int32_t scene_billboards_key(const float z[3], const float p[3], float lift) {
  const double v = std::floor(((double)z[0] * p[0] + (double)z[1] * p[1] + (double)z[2] * p[2] + lift) * 1024.0 + 16777216.0);
  // Far outside any track (or NaN): the key's range ends.
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (v > 2147483647.0) return INT32_MAX;
  return (int32_t)v;
}

int32_t scene_billboards_sort(track_billboard *bb, int32_t count, int32_t particles, const float z[3],
                              const float c[3], int32_t *sort) {
  const int32_t camera_key = scene_billboards_key(z, c, 0.0f);
  int32_t *a = sort, *b = sort + count;
  int32_t n = 0;
  const int32_t first = particles < count ? particles : count;
  for (int32_t i = 0; i < count; ++i) {
    track_billboard &x = bb[i];
    if (!drawable(x)) continue;
    const float p[3] = {x.x, x.y, x.z};
    x.depth_key = scene_billboards_key(z, p, i < first ? x.aspect * x.height : 0.0f);
    if (x.depth_key < camera_key) a[n++] = i;
  }
  // Four stable counting passes, least significant byte first; the key's
  // top bit flipped so that negative keys sort below positive ones.
  for (int32_t pass = 0; pass < 4; ++pass) {
    int32_t counts[257] = {0};
    const int32_t shift = pass * 8;
    for (int32_t k = 0; k < n; ++k) ++counts[(((uint32_t)bb[a[k]].depth_key ^ 0x80000000u) >> shift & 255u) + 1];
    for (int32_t v = 0; v < 256; ++v) counts[v + 1] += counts[v];
    for (int32_t k = 0; k < n; ++k) b[counts[((uint32_t)bb[a[k]].depth_key ^ 0x80000000u) >> shift & 255u]++] = a[k];
    int32_t *t = a;
    a = b;
    b = t;
  }
  // After four passes the result is back in the first half.
  sort[n] = -1;
  return n;
}

int32_t scene_billboards_right(const float z[3], float r[3]) {
  const float len = std::sqrt(z[2] * z[2] + z[0] * z[0]);
  if (!(len > 0.0f)) return 0;
  r[0] = z[2] / len;
  r[1] = 0.0f;
  r[2] = -z[0] / len;
  return 1;
}

void scene_billboards_group(int32_t *list, const track_billboard *bb, const float r[3], const float eye[3],
                            int32_t lookahead) {
  if (lookahead <= 1) return;
  for (int32_t i = 0; list[i] != -1; ++i) {
    const uint32_t texture = bb[list[i]].texture;
    int32_t j = -1;
    for (int32_t k = i + 1; k <= i + lookahead - 1 && list[k] != -1; ++k)
      if (bb[list[k]].texture == texture) {
        j = k;
        break;
      }
    if (j <= i + 1) continue;
    float cl[2], cr[2];
    span_of(bb[list[j]], r, eye, cl, cr);
    bool overlapped = false;
    for (int32_t k = i + 1; k < j && !overlapped; ++k) {
      float kl[2], kr[2];
      span_of(bb[list[k]], r, eye, kl, kr);
      overlapped = cross(kr, cl) < 0.0f && cross(cr, kl) < 0.0f;
    }
    if (overlapped) continue;
    const int32_t moved = list[j];
    memmove(list + i + 2, list + i + 1, sizeof(int32_t) * (size_t)(j - i - 1));
    list[i + 1] = moved;
  }
}

int32_t scene_billboards_binds(const int32_t *list, const track_billboard *bb) {
  int32_t binds = 0;
  uint32_t last = 0;
  for (int32_t i = 0; list[i] != -1; ++i)
    if (i == 0 || bb[list[i]].texture != last) {
      last = bb[list[i]].texture;
      ++binds;
    }
  return binds;
}

namespace {

// The quad's corners as the pass draws them (bottom left, bottom right, top
// right, top left; r the right axis) into `corners`; 1 when they lie wholly
// outside one plane of the view.
int32_t corners_out_of_view(const track_billboard &b, const float r[3], float corners[4][3]) {
  const float half = b.aspect * b.height * 0.5f;
  const float hx = r[0] * half, hz = r[2] * half;
  const float c[4][3] = {{b.x - hx, b.y, b.z - hz},
                         {b.x + hx, b.y, b.z + hz},
                         {b.x + hx, b.y + b.height, b.z + hz},
                         {b.x - hx, b.y + b.height, b.z - hz}};
  std::memcpy(corners, c, sizeof c);
  return view_points_out_of_view(corners, 4);
}

// The texture coordinates of those corners.
const float corner_uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};

// One corner as the array path sends it (the layout of GL_T2F_C4UB_V3F).
struct billboard_vertex {
  float uv[2];
  uint8_t colour[4];
  float position[3];
};
static_assert(sizeof(billboard_vertex) == 24, "three attributes packed, no padding");

// The quads of one texture, sent by one draw.
struct billboard_run {
  uint32_t texture;
  int32_t first, count;  // corners
};

// Rebuilt every frame; kept to spare the allocations.
std::vector<billboard_vertex> frame_vertices;
std::vector<billboard_run> frame_runs;

void client_unit_0() {
  if (gl_caps.client_active_texture) gl_caps.client_active_texture(GL_TEXTURE0);
}

// The quads in view from client arrays, one draw per texture run; leaves the
// current colour and texture coordinates as the quads sent one by one would.
int32_t draw_arrays(const int32_t *list, const track_billboard *bb, const float r[3]) {
  std::vector<billboard_vertex> &v = frame_vertices;
  std::vector<billboard_run> &runs = frame_runs;
  v.clear();
  runs.clear();
  const track_billboard *last = nullptr;
  for (int32_t i = 0; list[i] != -1; ++i) {
    const track_billboard &b = bb[list[i]];
    float corners[4][3];
    if (corners_out_of_view(b, r, corners)) continue;
    if (runs.empty() || b.texture != runs.back().texture)
      runs.push_back(billboard_run{b.texture, (int32_t)v.size(), 0});
    for (int k = 0; k < 4; ++k) {
      billboard_vertex c;
      std::memcpy(c.uv, corner_uv[k], sizeof c.uv);
      c.colour[0] = b.r;
      c.colour[1] = b.g;
      c.colour[2] = b.b;
      c.colour[3] = b.a;
      std::memcpy(c.position, corners[k], sizeof c.position);
      v.push_back(c);
    }
    runs.back().count += 4;
    last = &b;
  }
  if (!last) return 0;
  client_unit_0();
  const GLsizei stride = sizeof(billboard_vertex);
  glTexCoordPointer(2, GL_FLOAT, stride, v[0].uv);
  glColorPointer(4, GL_UNSIGNED_BYTE, stride, v[0].colour);
  glVertexPointer(3, GL_FLOAT, stride, v[0].position);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  for (const billboard_run &run : runs) {
    glBindTexture(GL_TEXTURE_2D, run.texture);
    ++render_stats.texture_changes;
    glDrawArrays(GL_QUADS, run.first, run.count);
  }
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  // The array path leaves both undefined; what follows may read them.
  glColor4ub(last->r, last->g, last->b, last->a);
  glTexCoord2fv(corner_uv[3]);
  return (int32_t)(v.size() / 4);
}

// The quads in view one by one, a glBegin/glEnd per texture run.
int32_t draw_one_by_one(const int32_t *list, const track_billboard *bb, const float r[3]) {
  bool open = false;
  uint32_t bound = 0;
  int32_t drawn = 0;
  for (int32_t i = 0; list[i] != -1; ++i) {
    const track_billboard &b = bb[list[i]];
    // A quad wholly outside one plane of the view is not sent at all; the
    // texture binds and the count are those of the quads drawn.
    float corners[4][3];
    if (corners_out_of_view(b, r, corners)) continue;
    if (!open || b.texture != bound) {
      if (open) glEnd();
      glBindTexture(GL_TEXTURE_2D, b.texture);
      bound = b.texture;
      ++render_stats.texture_changes;
      glBegin(GL_QUADS);
      open = true;
    }
    glColor4ub(b.r, b.g, b.b, b.a);
    for (int k = 0; k < 4; ++k) {
      glTexCoord2fv(corner_uv[k]);
      glVertex3fv(corners[k]);
    }
    ++drawn;
  }
  if (open) glEnd();
  return drawn;
}

}  // namespace

int32_t scene_billboards_out_of_view(const track_billboard &b, const float r[3]) {
  float corners[4][3];
  return corners_out_of_view(b, r, corners);
}

// The billboard pass of the scene (GL).
void scene_billboards_draw(const float rotation[9], const float camera[3]) {
  const int32_t count = track.billboards.count;
  if (count <= 0) return;
  if (track.billboard_sort.count < 2 * count + 1) {
    // The sort buffer holds two ints per billboard and the terminator.
    const int32_t zero = 0;
    while (track.billboard_sort.count < 2 * count + 1) growable_array_append(&track.billboard_sort, &zero);
  }
  track_billboard *bb = growable_array_items<track_billboard>(&track.billboards);
  int32_t *list = growable_array_items<int32_t>(&track.billboard_sort);
  const float z[3] = {rotation[2], rotation[5], rotation[8]};
  scene_billboards_sort(bb, count, 2000, z, camera, list);
  float r[3];
  if (!scene_billboards_right(z, r)) return;
  scene_billboards_group(list, bb, r, camera, scene_settings.billboard_optimize_lookahead);

  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glDepthMask(GL_FALSE);
  // The same corners, colours, binds and order either way.
  const int32_t drawn = model_draw_settings.no_vertex_arrays ? draw_one_by_one(list, bb, r) : draw_arrays(list, bb, r);
  render_stats.billboards = drawn;
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glDisable(GL_BLEND);
}
