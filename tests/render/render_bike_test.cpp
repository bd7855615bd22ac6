// Drawing one bike and rider with the default models: which parts each
// draw mode draws in the lit and reflection passes (through the draw
// trace), missing parts skipped, the skinned rider's hands and feet landing
// on the grips and pegs, and drawing leaving the simulation alone, to the
// bit, even while the reach tilt bends the drawn body; and the bike's
// bounding sphere, out of view only where drawing the bike shows nothing.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "render/model.h"
#include "render/model_draw.h"
#include "render/pose.h"
#include "render/render_bike.h"
#include "render/scene.h"
#include "render/view.h"
#include "render_fixture.h"
#include "sim/ride_fixture.h"
#include "sim/terrain_fixture.h"

namespace {

class RenderBike : public RenderGl {
 protected:
  void SetUp() override {
    ASSERT_FALSE(kv_test_data_dir().empty());
    setenv("KV_HOME", kv_test_data_dir().c_str(), 1);
    RenderGl::SetUp();
  }
};

struct drawn {
  std::set<int32_t> lit, reflected;
};

drawn trace_of(rider *r, int32_t mode) {
  const float camera[3] = {260, 14, 262};
  render_bike_trace.enabled = 1;
  render_bike(r, mode, camera);
  render_bike_trace.enabled = 0;
  drawn d;
  for (int32_t k = 0; k < render_bike_trace.count; ++k)
    (render_bike_trace.passes[k] ? d.reflected : d.lit).insert(render_bike_trace.parts[k]);
  return d;
}

TEST_F(RenderBike, EachDrawModeDrawsItsParts) {
  terrain_fixture ground(2.0f, [](float, float) { return 10.0f; });
  ride_scene scene;
  rider *r = scene.add(256, 256, 0);
  ASSERT_NE(r->rider_fp_model, nullptr);
  const std::set<int32_t> everything = {RENDER_PART_FRAME,       RENDER_PART_FORK_UPPER, RENDER_PART_FORK_LOWER,
                                        RENDER_PART_SWINGARM,    RENDER_PART_FRONT_WHEEL, RENDER_PART_REAR_WHEEL,
                                        RENDER_PART_RIDER,       RENDER_PART_HEAD,       RENDER_PART_FRONT_PLATE,
                                        RENDER_PART_SIDE_PLATES, RENDER_PART_RIDER_PLATE};
  const std::set<int32_t> front_only = {RENDER_PART_FRAME,       RENDER_PART_FORK_UPPER, RENDER_PART_FORK_LOWER,
                                        RENDER_PART_FRONT_WHEEL, RENDER_PART_FRONT_PLATE, RENDER_PART_SIDE_PLATES};
  // Normal: every part; of the stock models only the fork lower reflects.
  drawn d = trace_of(r, RENDER_BIKE_NORMAL);
  EXPECT_EQ(d.lit, everything);
  EXPECT_EQ(d.reflected, std::set<int32_t>{RENDER_PART_FORK_LOWER});
  // First person, rider hidden: the front of the bike only, and the fork
  // lower's reflection goes with the swing arm's.
  d = trace_of(r, RENDER_BIKE_WATCHED_HIDDEN);
  EXPECT_EQ(d.lit, front_only);
  EXPECT_TRUE(d.reflected.empty());
  // First person, rider shown: the first-person body, no head, no rider plate.
  d = trace_of(r, RENDER_BIKE_WATCHED_SHOWN);
  std::set<int32_t> shown = front_only;
  shown.insert(RENDER_PART_RIDER_FP);
  EXPECT_EQ(d.lit, shown);
  // Without a first-person body the normal one stands in.
  void *fp = r->rider_fp_model;
  r->rider_fp_model = nullptr;
  d = trace_of(r, RENDER_BIKE_WATCHED_SHOWN);
  shown.erase(RENDER_PART_RIDER_FP);
  shown.insert(RENDER_PART_RIDER);
  EXPECT_EQ(d.lit, shown);
  r->rider_fp_model = fp;
  // Crashed, the watched view shows the whole bike again, still no rider.
  r->crash_timer = 40;
  d = trace_of(r, RENDER_BIKE_WATCHED_HIDDEN);
  std::set<int32_t> crashed = front_only;
  crashed.insert(RENDER_PART_SWINGARM);
  crashed.insert(RENDER_PART_REAR_WHEEL);
  EXPECT_EQ(d.lit, crashed);
  EXPECT_EQ(d.reflected, std::set<int32_t>{RENDER_PART_FORK_LOWER});
  r->crash_timer = 0;
  // A part without a model is skipped in both passes.
  void *fork_lower = r->fork_lower_model, *head = r->head_model;
  r->fork_lower_model = r->head_model = nullptr;
  d = trace_of(r, RENDER_BIKE_NORMAL);
  EXPECT_EQ(d.lit.count(RENDER_PART_FORK_LOWER) + d.lit.count(RENDER_PART_HEAD), 0u);
  EXPECT_TRUE(d.reflected.empty());
  EXPECT_EQ(d.lit.size(), everything.size() - 2);
  r->fork_lower_model = fork_lower;
  r->head_model = head;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The stock rider skinned on the CPU by the pose of a seated rider: the
// gloves close round the grips and the boots stand on the pegs.
TEST_F(RenderBike, SkinnedRiderHoldsTheGripsAndStandsOnThePegs) {
  terrain_fixture ground(2.0f, [](float, float) { return 10.0f; });
  ride_scene scene;
  rider *r = scene.add(256, 256, 0);
  model_mesh *body = static_cast<model_mesh *>(r->rider_model);
  ASSERT_NE(body, nullptr);
  const bike_info &b = r->bike;
  pose_view view;
  pose_view_read(r, &view);
  float points[POSE_BONES][3], frames[POSE_BONES][9];
  pose_skeleton(&view, points, frames);
  for (model_mesh *m = body; m; m = m->next)
    model_skin_cpu(m, &b.skin_points[0][0], &points[0][0], &frames[0][0], POSE_BONES);
  for (int side = 0; side < 2; ++side) {
    float grip[3], peg[3];
    pose_body_point(&view.bodies[body_steering], b.grips[side], grip);
    pose_body_point(&view.bodies[body_frame], b.pegs[side], peg);
    // Nearest drawn vertex to each: within the glove's and the sole's size.
    float near_grip = 1e9f, near_peg = 1e9f;
    for (const model_mesh *m = body; m; m = m->next)
      for (int32_t v = 0; v < m->vertex_count; ++v) {
        const float *p = m->positions + 3 * v;
        float dg = 0, dp = 0;
        for (int k = 0; k < 3; ++k) {
          dg += (p[k] - grip[k]) * (p[k] - grip[k]);
          dp += (p[k] - peg[k]) * (p[k] - peg[k]);
        }
        near_grip = std::fmin(near_grip, std::sqrt(dg));
        near_peg = std::fmin(near_peg, std::sqrt(dp));
      }
    EXPECT_LT(near_grip, 0.2f) << side;
    EXPECT_LT(near_peg, 0.25f) << side;
  }
}

std::vector<double> state_of(rider *r) {
  std::vector<double> s;
  for (dBodyID body : r->bodies) {
    const dReal *p = dBodyGetPosition(body), *q = dBodyGetQuaternion(body), *v = dBodyGetLinearVel(body),
                *w = dBodyGetAngularVel(body);
    s.insert(s.end(), p, p + 3);
    s.insert(s.end(), q, q + 4);
    s.insert(s.end(), v, v + 3);
    s.insert(s.end(), w, w + 3);
  }
  return s;
}

// The same ride with and without drawing every step, the rider near
// enough the bar that the drawing tilts its body back: the same bodies to
// the bit after every step.
TEST_F(RenderBike, DrawingLeavesTheSimulationAlone) {
  std::vector<std::vector<double>> runs[2];
  int tilted = 0;
  for (int draw = 0; draw < 2; ++draw) {
    terrain_fixture ground(2.0f, [](float x, float z) { return 10.0f + 0.05f * x + 0.3f * std::sin(z * 0.1f); });
    ride_scene scene;
    rider *r = scene.add(256, 300, 20);
    rider_set_throttle(r, 0.6f);
    rider_set_lean(r, -1);  // forward, toward the bar
    for (int t = 0; t < 128; ++t) {
      scene.tick();
      if (draw) {
        const float camera[3] = {270, 20, 300};
        pose_view view;
        pose_view_read(r, &view);
        tilted += pose_view_tilt(&view) > 0.2f;
        render_bike(r, RENDER_BIKE_NORMAL, camera);
      }
      runs[draw].push_back(state_of(r));
    }
  }
  EXPECT_GT(tilted, 0);  // the tilt was in play
  ASSERT_EQ(runs[0].size(), runs[1].size());
  for (size_t t = 0; t < runs[0].size(); ++t)
    ASSERT_EQ(std::memcmp(runs[0][t].data(), runs[1][t].data(), runs[0][t].size() * sizeof(double)), 0) << t;
}

// A camera 9 ft from the bike turns all the way round it, looking level,
// down and up: wherever the bike's bounding sphere is out of view, drawing
// the bike leaves every pixel of the frame as cleared; and the sweep does
// see the bike, and does leave it out, both.
TEST_F(RenderBike, ABikeOutOfViewOfItsBoundDrawsNoPixel) {
  terrain_fixture ground(2.0f, [](float, float) { return 10.0f; });
  ride_scene scene;
  rider *r = scene.add(256, 256, 0, 0.6f);
  const float camera[3] = {256 + 5, 14, 256 + 7.5f};
  const int32_t W = 64, H = 64;
  view_window_width = W;
  view_window_height = H;
  int shown = 0, left_out = 0;
  for (int32_t mode : {RENDER_BIKE_NORMAL, RENDER_BIKE_WATCHED_SHOWN}) {
    for (float pitch : {-0.9f, 0.0f, 0.7f}) {
      for (int step = 0; step < 120; ++step) {
        const float yaw = step * 6.2831853f / 120;
        float R[9];
        render_fixture::aim_camera(yaw, pitch, camera, R);
        render_set_projection((float)W, (float)H, 90.0f);
        const float m[16] = {R[0], R[1], R[2], 0, R[3], R[4], R[5], 0, R[6], R[7], R[8], 0, 0, 0, 0, 1};
        glLoadMatrixf(m);
        glTranslatef(-camera[0], -camera[1], -camera[2]);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        render_bike(r, mode, camera);
        std::vector<uint8_t> pixels(static_cast<size_t>(W) * H * 4);
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        int drawn = 0;
        for (size_t k = 0; k < pixels.size(); k += 4) drawn |= pixels[k] | pixels[k + 1] | pixels[k + 2];
        float centre[3], radius;
        render_bike_bound(r, mode, centre, &radius);
        EXPECT_LT(radius, 6.0f);  // the stock bike and rider: about 4.6 ft
        if (!scene_sphere_in_view(centre, radius)) {
          ++left_out;
          EXPECT_EQ(drawn, 0) << "mode " << mode << " pitch " << pitch << " yaw step " << step;
        } else if (drawn) {
          ++shown;
        }
      }
    }
  }
  glDisable(GL_DEPTH_TEST);
  EXPECT_GT(shown, 20);
  EXPECT_GT(left_out, 20);
}

}  // namespace
