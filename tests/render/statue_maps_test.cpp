// Statues' normal and specular maps: under the shader programs each statue's
// maps go to units 1 and 2 and pick the program; the passes leave the units
// empty; a specular map shows in the picture; without programs the maps are
// ignored and the picture is the fixed-function one; the scene leaves out
// only statues wholly out of view.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <vector>

#include "render/gl_caps.h"
#include "render/model.h"
#include "render/scene.h"
#include "render/shader.h"
#include "render/track_objects.h"
#include "render/view.h"
#include "offscreen_target.h"
#include "render_fixture.h"
#include "world/track.h"

namespace {

// A 64 x 64 framebuffer object of its own, so that other windows on the
// shared display cannot touch the pixels read back.
class StatueMaps : public RenderGl {
 protected:
  offscreen_target target;
  void SetUp() override {
    RenderGl::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(shader_available());
    ASSERT_NO_FATAL_FAILURE(target.open());
    track_objects_free();
    track_objects_create();
  }
  void TearDown() override {
    track_objects_free();
    shader_use(0);
    scene_settings.shaders_in_use = 0;
    world_settings.shader_programs = 0;
    target.close();
    RenderGl::TearDown();
  }
  // Programs built and in use, as start-up leaves them with the setting on.
  void programs(int on) {
    if (on) {
      ASSERT_EQ(shader_build_all(), 1);
    }
    scene_settings.shaders_in_use = on;
    world_settings.shader_programs = on;
  }
};

// A w x 1 RGBA texture, nearest filtering, no mipmaps.
GLuint texture(const std::vector<uint8_t> &texels) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(texels.size() / 4), 1, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               texels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  return id;
}

struct unit_state {
  GLint binding;
  GLboolean enabled;
};

unit_state unit(int k) {
  gl_caps.active_texture(GL_TEXTURE0 + k);
  unit_state u{0, glIsEnabled(GL_TEXTURE_2D)};
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &u.binding);
  gl_caps.active_texture(GL_TEXTURE0);
  return u;
}

GLint active_unit() {
  GLint a = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &a);
  return a;
}

GLint current_program() {
  GLint p = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &p);
  return p;
}

GLint program_of(int slot) { return static_cast<GLint>(shader_state.slots[slot].program); }

// One square 2 x 2 ft statue facing +z at (0, 0, -5), specular colour
// white with shininess 2, and white colour texture.
track_statue statue(model_mesh *model, GLuint colour, GLuint normal, GLuint specular) {
  track_statue s{};
  s.model = model;
  s.texture = colour;
  s.normal_texture = normal;
  s.specular_texture = specular;
  s.z = -5;
  for (int k = 0; k < 3; ++k) s.orientation[k][k] = 1;
  return s;
}

// The statues drawn by the scene's statue passes, seen head on with one
// directional light behind the eye; the pixels of the middle row.
std::vector<uint8_t> draw(const std::vector<track_statue> &statues) {
  track_objects_free();
  track_objects_create();
  for (const track_statue &s : statues) growable_array_append(&track.statues, &s);
  glViewport(0, 0, 64, 64);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1, 1, -1, 1, -10, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const float light[4] = {0, 0, 1, 0}, none[4] = {0, 0, 0, 1}, diffuse[4] = {0.3f, 0.3f, 0.3f, 1},
              specular[4] = {0.6f, 0.6f, 0.6f, 1};
  glLightfv(GL_LIGHT0, GL_POSITION, light);
  glLightfv(GL_LIGHT0, GL_AMBIENT, none);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
  glFogf(GL_FOG_DENSITY, 0);
  const float camera[3] = {0, 0, 0};
  render_track_objects(camera);
  glDisable(GL_LIGHTING);
  std::vector<uint8_t> row(64 * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 32, 64, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
  return row;
}

const char *square_file =
    "JM1\n2 1 1 1 1 4 2\n"
    "-1 -1 0 0 0 1 0 0\n1 -1 0 0 0 1 1 0\n1 1 0 0 0 1 1 1\n-1 1 0 0 0 1 0 1\n0 1 2 0 2 3\n";

const std::vector<uint8_t> white = {255, 255, 255, 255};
const std::vector<uint8_t> flat = {128, 128, 255, 255};

}  // namespace

TEST_F(StatueMaps, EachStatuesMapsPickTheProgramAndTheirUnits) {
  programs(1);
  const GLuint n1 = texture(flat), n2 = texture(flat), s1 = texture(white);
  struct Case {
    GLuint normal, specular;
    int slot;
    GLuint unit1, unit2;
    int changes;  // texture changes counted for the maps
  } cases[] = {
      {n1, s1, SHADER_NORM_SPEC_LIT, n1, s1, 2},
      {n1, s1, SHADER_NORM_SPEC_LIT, n1, s1, 0},  // the same maps: nothing rebound
      {n1, 0, SHADER_NORM_LIT, n1, 0, 1},
      {n2, s1, SHADER_NORM_SPEC_LIT, n2, s1, 2},
      {0, s1, SHADER_LIT, 0, 0, 2},  // a specular map alone is not used
      {0, 0, SHADER_LIT, 0, 0, 0},
      {n2, 0, SHADER_NORM_LIT, n2, 0, 1},
  };
  shader_use(SHADER_LIT);
  track_object_maps maps;
  for (const Case &c : cases) {
    const track_statue s = statue(nullptr, 1, c.normal, c.specular);
    const int32_t before = render_stats.texture_changes;
    track_objects_bind_lit_maps(&maps, s);
    SCOPED_TRACE(testing::Message() << "normal " << c.normal << " specular " << c.specular);
    EXPECT_EQ(current_program(), program_of(c.slot));
    const unit_state u1 = unit(1), u2 = unit(2);
    EXPECT_EQ(u1.binding, static_cast<GLint>(c.unit1));
    EXPECT_EQ(u1.enabled, c.unit1 ? GL_TRUE : GL_FALSE);
    EXPECT_EQ(u2.binding, static_cast<GLint>(c.unit2));
    EXPECT_EQ(u2.enabled, c.unit2 ? GL_TRUE : GL_FALSE);
    EXPECT_EQ(active_unit(), GL_TEXTURE0);
    EXPECT_EQ(render_stats.texture_changes - before, c.changes);
  }
  // The reflection pass uses the normal map only.
  track_objects_bind_reflection_map(&maps, statue(nullptr, 1, n1, s1));
  EXPECT_EQ(current_program(), program_of(SHADER_NORM_ENV));
  EXPECT_EQ(unit(1).binding, static_cast<GLint>(n1));
  track_objects_bind_reflection_map(&maps, statue(nullptr, 1, 0, s1));
  EXPECT_EQ(current_program(), program_of(SHADER_ENV));
  EXPECT_EQ(unit(1).enabled, GL_FALSE);
  track_objects_bind_lit_maps(&maps, statue(nullptr, 1, n2, s1));
  track_objects_unbind_maps(&maps);
  for (int k = 1; k <= 2; ++k) {
    EXPECT_EQ(unit(k).binding, 0) << k;
    EXPECT_EQ(unit(k).enabled, GL_FALSE) << k;
  }
  EXPECT_EQ(active_unit(), GL_TEXTURE0);
  const GLuint ids[3] = {n1, n2, s1};
  glDeleteTextures(3, ids);
}

// A specular map black on its right half takes the highlight away there
// and only there; the passes then leave fixed function and empty map units.
TEST_F(StatueMaps, SpecularMapShowsWhereItIsLit) {
  programs(1);
  render_fixture::write("square.jm", square_file);
  model_mesh *m = model_get("@square.jm");
  ASSERT_NE(m, nullptr);
  const GLuint colour = texture(white), normal = texture(flat);
  const GLuint half = texture({255, 255, 255, 255, 0, 0, 0, 255});
  const std::vector<uint8_t> plain = draw({statue(m, colour, normal, 0)});
  EXPECT_EQ(current_program(), 0);
  const std::vector<uint8_t> mapped = draw({statue(m, colour, normal, half)});
  EXPECT_EQ(current_program(), 0);
  for (int k = 1; k <= 2; ++k) {
    EXPECT_EQ(unit(k).binding, 0) << k;
    EXPECT_EQ(unit(k).enabled, GL_FALSE) << k;
  }
  EXPECT_EQ(active_unit(), GL_TEXTURE0);
  // Diffuse 0.3 x 255 everywhere; the highlight (0.6 x 255 x r.l^2) where
  // the map is white.
  const int left = 16 * 4, right = 48 * 4;
  EXPECT_NEAR(plain[left], 76.5 + 150, 6);
  EXPECT_NEAR(plain[right], 76.5 + 150, 6);
  EXPECT_NEAR(mapped[left], plain[left], 2);
  EXPECT_NEAR(mapped[right], 76.5, 3);
  glDeleteTextures(1, &colour);
  glDeleteTextures(1, &normal);
  glDeleteTextures(1, &half);
}

// Without programs the statue pass binds no map and draws the picture it
// draws for a statue without maps.
TEST_F(StatueMaps, WithoutProgramsMapsAreIgnored) {
  programs(0);
  render_fixture::write("square.jm", square_file);
  model_mesh *m = model_get("@square.jm");
  ASSERT_NE(m, nullptr);
  const GLuint colour = texture(white), normal = texture({255, 128, 128, 255}), spec = texture({0, 0, 0, 255});
  const std::vector<uint8_t> without = draw({statue(m, colour, 0, 0)});
  const std::vector<uint8_t> with = draw({statue(m, colour, normal, spec)});
  EXPECT_EQ(with, without);
  // Fixed-function lighting: diffuse plus the full highlight (non-local
  // viewer, the half vector on the normal).
  EXPECT_NEAR(without[32 * 4], 76.5 + 153, 3);
  for (int k = 1; k <= 2; ++k) {
    EXPECT_EQ(unit(k).binding, 0) << k;
    EXPECT_EQ(unit(k).enabled, GL_FALSE) << k;
  }
  EXPECT_EQ(current_program(), 0);
  glDeleteTextures(1, &colour);
  glDeleteTextures(1, &normal);
  glDeleteTextures(1, &spec);
}

// The scene's statue passes leave out only statues wholly out of view: with
// a camera turning all round two statues (one stretched to three times its
// width by its orientation, whose bound must stretch with it), every frame
// is the one the passes draw for every statue, byte for byte, and the sweep
// both shows statues and leaves some out.
TEST_F(StatueMaps, StatuesOutOfViewAreLeftOutOfTheScenesPassesAlone) {
  programs(0);
  render_fixture::write("square.jm", square_file);
  model_mesh *m = model_get("@square.jm");
  ASSERT_NE(m, nullptr);
  const GLuint colour = texture(white);
  track_statue wide = statue(m, colour, 0, 0), plain = statue(m, colour, 0, 0);
  wide.orientation[0][0] = 3.0f;
  plain.x = 6;
  plain.z = 2;
  track_objects_free();
  track_objects_create();
  growable_array_append(&track.statues, &wide);
  growable_array_append(&track.statues, &plain);
  const float camera[3] = {2, 1, 3};
  std::vector<uint8_t> all(64 * 64 * 4), scene(64 * 64 * 4);
  int shown = 0, left_out = 0;
  for (float pitch : {-0.6f, 0.0f, 0.5f}) {
    for (int step = 0; step < 120; ++step) {
      const float yaw = step * 6.2831853f / 120;
      float R[9];
      render_fixture::aim_camera(yaw, pitch, camera, R);
      for (int pass = 0; pass < 2; ++pass) {
        render_set_projection(64, 64, 90.0f);
        const float mv[16] = {R[0], R[1], R[2], 0, R[3], R[4], R[5], 0, R[6], R[7], R[8], 0, 0, 0, 0, 1};
        glLoadMatrixf(mv);
        glTranslatef(-camera[0], -camera[1], -camera[2]);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (pass == 0) render_track_objects(camera);
        else render_track_objects_in_view(camera);
        glDisable(GL_LIGHTING);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, (pass == 0 ? all : scene).data());
      }
      ASSERT_EQ(scene, all) << "pitch " << pitch << " yaw step " << step;
      const track_statue *s = growable_array_items<track_statue>(&track.statues);
      if (!track_objects_in_view(s[0]) || !track_objects_in_view(s[1])) ++left_out;
      for (size_t k = 0; k < scene.size(); k += 4)
        if (scene[k] | scene[k + 1] | scene[k + 2]) {
          ++shown;
          break;
        }
    }
  }
  EXPECT_GT(shown, 20);
  EXPECT_GT(left_out, 20);
  track_objects_free();
  view_reset();
  glDeleteTextures(1, &colour);
}
