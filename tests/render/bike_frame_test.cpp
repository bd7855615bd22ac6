// A bike and its rider drawn from the default models on flat ground, seen
// from the side, checked by pixels: the picture covers where the bike and
// rider stand (and nothing far from it), the light shades them, and each
// stock class shows its maker's colour on the tank. With KV_SAVE_FRAMES set
// to a folder the frames are written there as PNG for a look.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/velk_window.h"
#include "render/font.h"
#include "render/model_draw.h"
#include "render/render_bike.h"
#include "render/render_install.h"
#include "sim/bike.h"
#include "sim/bike_info.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "support/kv_test.h"
#include "world/image.h"
#include "world/world_services.h"

namespace {

const int W = 320, H = 200;

struct view {
  float eye[3], at[3];
  float fov_y = 30;
};

// The matrices of the view, kept to project points for the checks.
struct camera_matrices {
  double projection[16], modelview[16];
};

void look_at(const view &v, camera_matrices *m) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const double n = 1, f = 200, t = n * std::tan(v.fov_y * 3.14159265 / 360), r = t * W / H;
  glFrustum(-r, r, -t, t, n, f);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Camera axes: back (from target to eye), right, up.
  float b[3], up[3] = {0, 1, 0}, rt[3];
  float len = 0;
  for (int k = 0; k < 3; ++k) b[k] = v.eye[k] - v.at[k], len += b[k] * b[k];
  len = std::sqrt(len);
  for (float &c : b) c /= len;
  rt[0] = up[1] * b[2] - up[2] * b[1];
  rt[1] = up[2] * b[0] - up[0] * b[2];
  rt[2] = up[0] * b[1] - up[1] * b[0];
  len = std::sqrt(rt[0] * rt[0] + rt[1] * rt[1] + rt[2] * rt[2]);
  for (float &c : rt) c /= len;
  const float u[3] = {b[1] * rt[2] - b[2] * rt[1], b[2] * rt[0] - b[0] * rt[2], b[0] * rt[1] - b[1] * rt[0]};
  const GLfloat rot[16] = {rt[0], u[0], b[0], 0, rt[1], u[1], b[1], 0, rt[2], u[2], b[2], 0, 0, 0, 0, 1};
  glMultMatrixf(rot);
  glTranslatef(-v.eye[0], -v.eye[1], -v.eye[2]);
  glGetDoublev(GL_PROJECTION_MATRIX, m->projection);
  glGetDoublev(GL_MODELVIEW_MATRIX, m->modelview);
}

// Window pixel of a world point (x right, y up from the bottom row).
void project(const camera_matrices &m, const float p[3], float *x, float *y) {
  double e[4], c[4];
  for (int r = 0; r < 4; ++r)
    e[r] = m.modelview[r] * p[0] + m.modelview[4 + r] * p[1] + m.modelview[8 + r] * p[2] + m.modelview[12 + r];
  for (int r = 0; r < 4; ++r)
    c[r] = m.projection[r] * e[0] + m.projection[4 + r] * e[1] + m.projection[8 + r] * e[2] + m.projection[12 + r] * e[3];
  *x = static_cast<float>((c[0] / c[3] * 0.5 + 0.5) * W);
  *y = static_cast<float>((c[1] / c[3] * 0.5 + 0.5) * H);
}

struct picture {
  std::vector<uint8_t> rgba;  // rows bottom first, as GL reads them
  const uint8_t *at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * W + x) * 4]; }
};

const uint8_t sky[3] = {150, 190, 230}, ground[3] = {120, 100, 70};

class BikeFrame : public ::testing::Test {
 protected:
  velk_window *window = nullptr;
  void SetUp() override {
    ASSERT_FALSE(kv_test_data_dir().empty());
    setenv("KV_HOME", kv_test_data_dir().c_str(), 1);
    setenv("VELK_LOGFILE", (kv_test_home() + "/test.log").c_str(), 1);
    window = velk_gl_window_open("Kestrova test", W, H, 24, 8, 24, 0, 0);
    ASSERT_NE(window, nullptr);
    render_install();
    render_gl_start(0);
    font_load_all();  // the number plates are painted with the digit fonts
    physics_world_open();
  }
  void TearDown() override {
    font_reset();
    render_reset();
    physics_world_close();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    if (window) velk_gl_window_close(window);
  }

  // Draws the rider's bike on flat ground (y = -0.08, where the tyres touch
  // at rest) under a sun from the upper right front (light 1) or left front
  // (light 2); light 0 leaves only the ambient.
  picture draw(rider *r, const view &v, int light, camera_matrices *m, int mode = RENDER_BIKE_NORMAL) {
    glViewport(0, 0, W, H);
    glClearColor(sky[0] / 255.0f, sky[1] / 255.0f, sky[2] / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    look_at(v, m);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glColor3ub(ground[0], ground[1], ground[2]);
    glBegin(GL_QUADS);
    glVertex3f(-60, -0.08f, -60);
    glVertex3f(-60, -0.08f, 60);
    glVertex3f(60, -0.08f, 60);
    glVertex3f(60, -0.08f, -60);
    glEnd();
    const float sun[4] = {light == 2 ? -0.5f : 0.5f, 0.8f, -0.3f, 0}, diffuse[4] = {0.8f, 0.8f, 0.8f, 1}, none[4] = {0, 0, 0, 1},
                ambient[4] = {0.35f, 0.35f, 0.35f, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, sun);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, light ? diffuse : none);
    glLightfv(GL_LIGHT0, GL_SPECULAR, light ? diffuse : none);
    glLightfv(GL_LIGHT0, GL_AMBIENT, none);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glEnable(GL_LIGHT0);
    for (int k = 0; k < 3; ++k) model_draw_settings.viewer[k] = v.eye[k];
    render_bike(r, mode, v.eye);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    picture p;
    p.rgba.resize(static_cast<size_t>(W) * H * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
    return p;
  }

  static void save(const picture &p, const std::string &name) {
    const char *folder = getenv("KV_SAVE_FRAMES");
    if (!folder || !folder[0]) return;
    std::vector<uint8_t> top_first(p.rgba.size());
    for (int y = 0; y < H; ++y)
      std::copy(p.rgba.begin() + static_cast<ptrdiff_t>(y) * W * 4, p.rgba.begin() + static_cast<ptrdiff_t>(y + 1) * W * 4,
                top_first.begin() + static_cast<ptrdiff_t>(H - 1 - y) * W * 4);
    image_write_png_rgba((std::string(folder) + "/" + name + ".png").c_str(), top_first.data(), W, H);
  }
};

bool is_background(const uint8_t *px) {
  auto near = [](const uint8_t *a, const uint8_t *b) {
    return std::abs(a[0] - b[0]) <= 2 && std::abs(a[1] - b[1]) <= 2 && std::abs(a[2] - b[2]) <= 2;
  };
  return near(px, sky) || near(px, ground);
}

// The side view of a bike: from its right, level with the seat.
view side_view() {
  view v;
  v.eye[0] = 16;
  v.eye[1] = 3;
  v.eye[2] = 3.4f;
  v.at[0] = 0;
  v.at[1] = 2.4f;
  v.at[2] = 3.4f;
  return v;
}

// Bounding box of the pixels that are neither sky nor ground.
struct box {
  int x0 = W, y0 = H, x1 = -1, y1 = -1, count = 0;
};
box covered(const picture &p) {
  box b;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (!is_background(p.at(x, y))) {
        b.x0 = std::min(b.x0, x);
        b.x1 = std::max(b.x1, x);
        b.y0 = std::min(b.y0, y);
        b.y1 = std::max(b.y1, y);
        ++b.count;
      }
  return b;
}

// The projected box of world points.
box projected(const camera_matrices &m, const std::vector<std::array<float, 3>> &points) {
  box b;
  for (const auto &p : points) {
    float x, y;
    project(m, p.data(), &x, &y);
    b.x0 = std::min(b.x0, static_cast<int>(std::floor(x)));
    b.x1 = std::max(b.x1, static_cast<int>(std::ceil(x)));
    b.y0 = std::min(b.y0, static_cast<int>(std::floor(y)));
    b.y1 = std::max(b.y1, static_cast<int>(std::ceil(y)));
  }
  return b;
}

// Sum of the colour of p over the pixels that `mask` covers.
int64_t brightness(const picture &p, const picture &mask) {
  int64_t sum = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (!is_background(mask.at(x, y))) sum += p.at(x, y)[0] + p.at(x, y)[1] + p.at(x, y)[2];
  return sum;
}

TEST_F(BikeFrame, BikeAndRiderStandWhereTheyShouldAndAreLit) {
  rider *r = rider_create("crf450(2013)", 0, "7", nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->frame_model, nullptr);
  ASSERT_NE(r->rider_model, nullptr);
  camera_matrices m;
  const picture lit = draw(r, side_view(), 1, &m);
  save(lit, "crf450_side");
  const bike_info &b = r->bike;
  const float front = b.front_axle[2] - b.front_rim_radius - b.front_tube_radius;
  const float rear = b.rear_axle[2] + b.rear_rim_radius + b.rear_tube_radius;
  // Where the bike stands: from the front tyre to past the rear tyre (the
  // fender), from the ground to the top of the helmet.
  const box drawn = covered(lit);
  const box tyres = projected(m, {{0, -0.08f, front}, {0, 2.3f, front}, {0, -0.08f, rear}, {0, 2.2f, rear}});
  const box envelope = projected(m, {{1.4f, -0.1f, front - 0.35f}, {1.4f, 6.6f, front - 0.35f}, {1.4f, -0.1f, rear + 1.4f},
                                     {1.4f, 6.6f, rear + 1.4f}, {-1.4f, -0.1f, front - 0.35f}, {-1.4f, 6.6f, front - 0.35f},
                                     {-1.4f, -0.1f, rear + 1.4f}, {-1.4f, 6.6f, rear + 1.4f}});
  EXPECT_GE(drawn.x0, envelope.x0);
  EXPECT_LE(drawn.x1, envelope.x1);
  EXPECT_GE(drawn.y0, envelope.y0);
  EXPECT_LE(drawn.y1, envelope.y1);
  EXPECT_LE(drawn.x0, tyres.x0 + 3);  // reaches both tyres
  EXPECT_GE(drawn.x1, tyres.x1 - 3);
  EXPECT_LE(drawn.y0, tyres.y0 + 3);  // down to the ground
  float helmet_x, helmet_y;
  const float helmet[3] = {0, 5.7f, 3.3f};
  project(m, helmet, &helmet_x, &helmet_y);
  EXPECT_GE(drawn.y1, static_cast<int>(helmet_y));  // up to the rider's head
  // The axles, the tank and the rider's chest are covered.
  const float points[4][3] = {{0.3f, b.front_axle[1], b.front_axle[2]},
                              {0.3f, b.rear_axle[1], b.rear_axle[2]},
                              {0.3f, 3.28f, 3.05f},
                              {0.3f, 4.5f, 4.12f}};
  for (const auto &p : points) {
    float x, y;
    project(m, p, &x, &y);
    EXPECT_FALSE(is_background(lit.at(static_cast<int>(x), static_cast<int>(y)))) << p[1] << " " << p[2];
  }
  EXPECT_GT(drawn.count, W * H / 10);
  // Lit: without the sun the same pixels are much darker.
  const picture dark = draw(r, side_view(), 0, &m);
  save(dark, "crf450_ambient");
  EXPECT_GT(static_cast<double>(brightness(lit, lit)), 1.4 * static_cast<double>(brightness(dark, lit)));
  if (getenv("KV_SAVE_FRAMES")) {
    view q = side_view();
    q.eye[0] = -9; q.eye[1] = 6; q.eye[2] = -5; q.fov_y = 40;
    save(draw(r, q, 1, &m), "crf450_front_left");
    q.eye[0] = 7; q.eye[1] = 4; q.eye[2] = 11;
    save(draw(r, q, 1, &m), "crf450_rear_right");
  }
  rider_destroy(r);
}

enum hue { RED, GREEN, BLUE, YELLOW, ORANGE };

int hue_of(const uint8_t *px) {
  const int r = px[0], g = px[1], b = px[2];
  if (g > r + 30 && g > b + 30) return GREEN;
  if (b > r + 40 && b > g + 20) return BLUE;
  if (r > b + 80 && g > b + 80 && std::abs(r - g) < 50) return YELLOW;
  if (r > g + 50 && g > b + 35) return ORANGE;
  if (r > g + 80 && r > b + 80 && g < 90) return RED;
  return -1;
}

// One bike of each class, each of another maker: drawn where it stands,
// in its maker's colour.
TEST_F(BikeFrame, EachStockClassIsDrawnInItsColours) {
  const struct {
    const char *model;
    int hue;
  } bikes[] = {{"kx450f(2013)", GREEN}, {"crf250(2013)", RED}, {"yz250(2012)", BLUE}, {"125sx", ORANGE},
               {"rs50rm", YELLOW}};
  for (const auto &c : bikes) {
    rider *r = rider_create(c.model, 0, "12", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->frame_model, nullptr) << c.model;
    camera_matrices m;
    view v = side_view();
    v.eye[0] = -16;  // the left side, without the exhaust in front
    const picture p = draw(r, v, 2, &m);
    save(p, std::string("class_") + c.model);
    const box drawn = covered(p);
    EXPECT_GT(drawn.count, W * H / 10) << c.model;
    const box envelope = projected(m, {{0, -0.1f, -0.7f}, {0, 6.6f, -0.7f}, {0, -0.1f, 8.6f}, {0, 6.6f, 8.6f}});
    EXPECT_GE(drawn.x0, envelope.x0 - 4) << c.model;
    EXPECT_LE(drawn.x1, envelope.x1 + 4) << c.model;
    int matching = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) matching += hue_of(p.at(x, y)) == c.hue;
    EXPECT_GT(matching, drawn.count / 30) << c.model;
    rider_destroy(r);
  }
}

}  // namespace
