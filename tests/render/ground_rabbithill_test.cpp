// The default track's terrain drawn from the starting gate under the
// virtual display, checked by its pixels: ground below the horizon, and the
// ground types where the tile map puts them.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/velk_window.h"
#include "render/ground_draw.h"
#include "render/ground_textures.h"
#include "render/rabbithill_gl_fixture.h"
#include "render/render_install.h"
#include "render/view.h"
#include "world/terrain.h"

using namespace rabbithill_fixture;
using namespace rabbithill_gl_fixture;

namespace {

const int32_t W = 256, H = 192;

// Mean colour of a ground type's level 0.
void mean_colour(const terrain_state *t, int32_t type, double out[3]) {
  const uint8_t *p = t->ground_images[type];
  const int64_t n = static_cast<int64_t>(t->ground_image_widths[type]) * t->ground_image_heights[type];
  out[0] = out[1] = out[2] = 0;
  for (int64_t k = 0; k < n; ++k)
    for (int c = 0; c < 3; ++c) out[c] += p[k * 4 + c];
  for (int c = 0; c < 3; ++c) out[c] /= static_cast<double>(n);
}

}  // namespace

TEST(GroundRabbithill, DrawnFromTheStartingGate) {
  velk_window *window = velk_gl_window_open("Kestrova test", W, H, 24, 0, 16, 0, 0);
  ASSERT_NE(window, nullptr);
  {
    rabbithill_on_gl scope;
    ASSERT_TRUE(rabbithill_load_composited());
    terrain_state *t = &world_terrain;
    ASSERT_EQ(t->texture_method, 1);
    ASSERT_GT(track.slots.count, 0);
    // Above the first starting slot, 40 feet up, looking towards the middle
    // of the field and 30 degrees down.
    const float gx = track.slots.position[0][0], gz = track.slots.position[0][2];
    const float eye[3] = {gx, terrain_height_at(t, gx, gz) + 40.0f, gz};
    float forward[3] = {t->field_size / 2 - gx, 0.0f, t->field_size / 2 - gz};
    const float length = std::sqrt(forward[0] * forward[0] + forward[2] * forward[2]);
    forward[0] *= 0.8660254f / length;  // cos 30
    forward[2] *= 0.8660254f / length;
    forward[1] = -0.5f;
    ground_set_viewer(t, eye, forward);
    for (int frame = 0; frame < 200; ++frame) ground_update_textures(t);
    glViewport(0, 0, W, H);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double aspect = static_cast<double>(W) / H;
    glFrustum(-0.5 * aspect, 0.5 * aspect, -0.5, 0.5, 0.5, 20000);
    // Camera axes: side = forward x up (level), up = side x forward, back = -forward.
    const float level = std::sqrt(forward[0] * forward[0] + forward[2] * forward[2]);
    const float side[3] = {-forward[2] / level, 0.0f, forward[0] / level};
    const float up[3] = {side[1] * forward[2] - side[2] * forward[1], side[2] * forward[0] - side[0] * forward[2],
                         side[0] * forward[1] - side[1] * forward[0]};
    const float m[16] = {side[0], up[0], -forward[0], 0, side[1], up[1], -forward[1], 0,
                         side[2], up[2], -forward[2], 0, 0,     0,     0,           1};
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(m);
    glTranslatef(-eye[0], -eye[1], -eye[2]);
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    ground_draw(t);
    glDisable(GL_DEPTH_TEST);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    std::vector<uint8_t> pixels(W * H * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    auto magenta = [&](int32_t x, int32_t y) {
      const uint8_t *p = &pixels[(y * W + x) * 3];
      return p[0] == 255 && p[1] == 0 && p[2] == 255;
    };
    // Below the horizon (the lower half of the rows): ground everywhere.
    for (int32_t y = 0; y < H / 2; ++y)
      for (int32_t x = 0; x < W; ++x) ASSERT_FALSE(magenta(x, y)) << x << "," << y;
    // Straight ahead above the horizon: sky (the clear colour).
    for (int32_t x = W / 4; x < W * 3 / 4; ++x) EXPECT_TRUE(magenta(x, H - 1)) << x;
    EXPECT_GT(t->ground_polygons, 0);

    // Ground types where the tile map puts them: for pixels of the near
    // ground, the ray's ground point gives the tile-map cell; the pixel,
    // with the shading there taken out, is nearest to that type's mean
    // colour. Cells at a type boundary are left out.
    double means[GROUND_TYPE_MAX][3] = {};
    for (int32_t k = 0; k < t->ground_type_count; ++k)
      if (t->ground_images[k]) mean_colour(t, k, means[k]);
    const int32_t cells = 1 << t->grid_exponent;
    const float g = t->cell_spacing;
    auto cell_type = [&](int32_t cx, int32_t cz) {
      cx = cx < 0 ? 0 : cx >= cells ? cells - 1 : cx;
      cz = cz < 0 ? 0 : cz >= cells ? cells - 1 : cz;
      return t->tile_map[cz * cells + cx];
    };
    int checked = 0, agreeing = 0, seen[GROUND_TYPE_MAX] = {}, agreed[GROUND_TYPE_MAX] = {};
    for (int32_t y = 2; y < H / 2; y += 4)
      for (int32_t x = 2; x < W; x += 4) {
        const double ex = ((x + 0.5) / W * 2 - 1) * 0.5 * aspect, ey = ((y + 0.5) / H * 2 - 1) * 0.5;
        double dir[3];
        for (int c = 0; c < 3; ++c) dir[c] = side[c] * ex + up[c] * ey + forward[c] * 0.5;
        double p[3] = {eye[0], eye[1], eye[2]};
        bool hit = false;
        for (int step = 0; step < 40000 && !hit; ++step) {
          for (int c = 0; c < 3; ++c) p[c] += dir[c] * 0.05;
          hit = p[1] <= terrain_height_at(t, static_cast<float>(p[0]), static_cast<float>(p[2]));
        }
        if (!hit) continue;
        const int32_t cx = static_cast<int32_t>(std::floor(p[0] / (2 * g))), cz = static_cast<int32_t>(std::floor(p[2] / (2 * g)));
        const int type = cell_type(cx, cz);
        bool uniform = true;
        for (int dz = -1; dz <= 1; ++dz)
          for (int dx = -1; dx <= 1; ++dx) uniform &= cell_type(cx + dx, cz + dz) == type;
        if (!uniform || !t->ground_images[type]) continue;
        const int32_t gx = static_cast<int32_t>(std::lround(p[0] / g)), gz = static_cast<int32_t>(std::lround(p[2] / g));
        const uint8_t *shade = t->shading + (static_cast<size_t>(gz) * t->grid_size + gx) * 3;
        const uint8_t *px = &pixels[(y * W + x) * 3];
        double best = 1e30;
        int nearest = -1;
        for (int32_t k = 0; k < t->ground_type_count; ++k) {
          if (!t->ground_images[k]) continue;
          double d = 0;
          for (int c = 0; c < 3; ++c) {
            const double v = shade[c] ? px[c] * 128.0 / shade[c] : 0.0;
            d += (v - means[k][c]) * (v - means[k][c]);
          }
          if (d < best) best = d, nearest = k;
        }
        ++checked;
        ++seen[type];
        agreeing += nearest == type;
        agreed[type] += nearest == type;
      }
    EXPECT_GT(checked, 500);
    EXPECT_GE(agreeing, checked * 85 / 100) << agreeing << " of " << checked;
    // The less common types too (the ground is mostly one type): the
    // colours follow the map, not just its commonest entry.
    int32_t commonest = 0;
    for (int32_t k = 1; k < GROUND_TYPE_MAX; ++k) commonest = seen[k] > seen[commonest] ? k : commonest;
    int others = 0, others_agreeing = 0;
    for (int32_t k = 0; k < GROUND_TYPE_MAX; ++k)
      if (k != commonest) others += seen[k], others_agreeing += agreed[k];
    EXPECT_GT(others, 50);
    EXPECT_GE(others_agreeing, others * 70 / 100) << others_agreeing << " of " << others;
    track_unload();
  }
  render_reset();
  velk_gl_window_close(window);
}

// The scene's terrain leaves out the fans wholly outside its view: from a
// camera low over the field, turned all round and tilted down and up, the
// picture is the terrain drawn whole, pixel for pixel (a fan wrongly left
// out shows as the clear colour or as the ground behind it).
TEST(GroundRabbithill, TheScenesTerrainLeavesOutOnlyWhatIsOutOfView) {
  velk_window *window = velk_gl_window_open("Kestrova test", W, H, 24, 0, 16, 0, 0);
  ASSERT_NE(window, nullptr);
  {
    rabbithill_on_gl scope;
    ASSERT_TRUE(rabbithill_load_composited());
    terrain_state *t = &world_terrain;
    ASSERT_GT(track.slots.count, 0);
    const float gx = track.slots.position[0][0], gz = track.slots.position[0][2];
    const float eye[3] = {gx, terrain_height_at(t, gx, gz) + 12.0f, gz};
    std::vector<uint8_t> whole(W * H * 3), culled(W * H * 3);
    int32_t views = 0;
    for (int32_t heading = 0; heading < 360; heading += 45)
      for (float pitch : {-0.35f, 0.1f}) {
        const float a = static_cast<float>(heading) * 3.14159265f / 180.0f;
        const float forward[3] = {std::cos(pitch) * std::sin(a), std::sin(pitch), -std::cos(pitch) * std::cos(a)};
        // Columns right, up, back, row by row.
        const float level = std::sqrt(forward[0] * forward[0] + forward[2] * forward[2]);
        const float right[3] = {-forward[2] / level, 0.0f, forward[0] / level};
        const float up[3] = {right[1] * forward[2] - right[2] * forward[1],
                             right[2] * forward[0] - right[0] * forward[2],
                             right[0] * forward[1] - right[1] * forward[0]};
        const float R[9] = {right[0], up[0], -forward[0], right[1], up[1], -forward[1], right[2], up[2], -forward[2]};
        ground_set_viewer(t, eye, forward);
        for (int frame = 0; frame < 20; ++frame) ground_update_textures(t);
        for (int k = 0; k < 3; ++k) render_viewer.position[k] = eye[k];
        for (int k = 0; k < 9; ++k) render_viewer.rotation[k] = R[k];
        render_set_projection(static_cast<float>(W), static_cast<float>(H), 90.0f);
        const float m[16] = {R[0], R[1], R[2], 0, R[3], R[4], R[5], 0, R[6], R[7], R[8], 0, 0, 0, 0, 1};
        glLoadMatrixf(m);
        glTranslatef(-eye[0], -eye[1], -eye[2]);
        glDisable(GL_DEPTH_TEST);
        glClearColor(1, 0, 1, 1);
        for (int pass = 0; pass < 2; ++pass) {
          glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
          if (pass == 0) ground_draw(t);
          else ground_draw_scene();
          glPixelStorei(GL_PACK_ALIGNMENT, 1);
          glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, (pass == 0 ? whole : culled).data());
        }
        int32_t differing = 0, ground = 0;
        for (int32_t k = 0; k < W * H; ++k) {
          differing += memcmp(&whole[k * 3], &culled[k * 3], 3) != 0;
          ground += !(whole[k * 3] == 255 && whole[k * 3 + 1] == 0 && whole[k * 3 + 2] == 255);
        }
        EXPECT_EQ(differing, 0) << "heading " << heading << " pitch " << pitch;
        views += ground > W * H / 10;
      }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The views do show the ground.
    EXPECT_GE(views, 12);
    track_unload();
  }
  render_reset();
  velk_gl_window_close(window);
}
