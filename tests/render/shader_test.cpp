// The seven programs on Mesa: they build, a broken one takes all with it,
// selection is counted, the uniforms land where they should, and `lit`
// lights and fogs like fixed-function drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "render/gl_caps.h"
#include "render/shader.h"
#include "render_fixture.h"

namespace {

class Shaders : public RenderGl {
 protected:
  void SetUp() override {
    RenderGl::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(shader_available());
  }
  void TearDown() override {
    shader_use(0);
    RenderGl::TearDown();
  }
};

GLint current_program() {
  GLint program = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  return program;
}

// A white 1x1 texture on unit 0.
GLuint white_texture() {
  GLuint id = 0;
  const uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_TEXTURE_2D);
  return id;
}

void set_light_and_material() {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const GLfloat position[4] = {0.3f, 0.5f, 0.8f, 0};
  const GLfloat light_ambient[4] = {0.5f, 0.4f, 0.5f, 1}, light_diffuse[4] = {1, 0.9f, 0.8f, 1};
  const GLfloat none[4] = {0, 0, 0, 1}, model_ambient[4] = {0.2f, 0.2f, 0.1f, 1};
  const GLfloat material_ambient[4] = {0.2f, 0.3f, 0.1f, 1}, material_diffuse[4] = {0.6f, 0.5f, 0.7f, 1};
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glLightfv(GL_LIGHT0, GL_AMBIENT, light_ambient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, light_diffuse);
  glLightfv(GL_LIGHT0, GL_SPECULAR, none);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, model_ambient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, material_ambient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, material_diffuse);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 10);
  glEnable(GL_LIGHT0);
}

// A quad over x0..x1 of the 64 x 64 window (orthographic, z = 0), one normal.
void quad(float x0, float x1, const float normal[3], float z = 0) {
  glBegin(GL_QUADS);
  glNormal3fv(normal);
  glTexCoord2f(0, 0);
  glVertex3f(x0, -1, z);
  glTexCoord2f(1, 0);
  glVertex3f(x1, -1, z);
  glTexCoord2f(1, 1);
  glVertex3f(x1, 1, z);
  glTexCoord2f(0, 1);
  glVertex3f(x0, 1, z);
  glEnd();
}

void pixel(int x, int y, uint8_t out[4]) {
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
}

}  // namespace

TEST_F(Shaders, AllSevenBuildAndSetTheirSamplers) {
  ASSERT_EQ(shader_build_all(), 1);
  for (int slot = 1; slot < SHADER_SLOTS; ++slot) {
    EXPECT_NE(shader_state.slots[slot].program, 0u) << slot;
    EXPECT_NE(shader_state.slots[slot].vertex, 0u) << slot;
    EXPECT_NE(shader_state.slots[slot].fragment, 0u) << slot;
  }
  EXPECT_EQ(shader_state.current_slot, 0);
  EXPECT_EQ(current_program(), 0);
  struct Sampler {
    int slot;
    const char *name;
    int unit;
  } samplers[] = {{3, "nmap", 1}, {4, "nmap", 1}, {5, "nmap", 1}, {5, "smap", 2}, {6, "base", 1},
                  {7, "nmap", 1}, {7, "smap", 2}, {1, "tex", 0}, {7, "tex", 0}};
  auto get_uniform = reinterpret_cast<PFNGLGETUNIFORMIVARBPROC>(velk_gl_proc_address("glGetUniformivARB"));
  ASSERT_NE(get_uniform, nullptr);
  for (const Sampler &s : samplers) {
    const GLhandleARB program = shader_state.slots[s.slot].program;
    const GLint location = render_caps.get_uniform_location(program, s.name);
    ASSERT_NE(location, -1) << s.slot << " " << s.name;
    GLint unit = -1;
    get_uniform(program, location, &unit);
    EXPECT_EQ(unit, s.unit) << s.slot << " " << s.name;
  }
}

TEST_F(Shaders, ABrokenFragmentShaderDeletesEveryProgram) {
  shader_source sources[7];
  for (int k = 0; k < 7; ++k) sources[k] = shader_sources[k];
  sources[4].fragment = "#define MAX_BONE 10\nvoid main() { gl_FragColor = not_a_thing; }\n";
  EXPECT_EQ(shader_build_all_from(sources), 0);
  for (const shader_slot_record &slot : shader_state.slots) {
    EXPECT_EQ(slot.program, 0u);
    EXPECT_EQ(slot.vertex, 0u);
    EXPECT_EQ(slot.fragment, 0u);
  }
  // Nothing of the first four programs is left in the driver.
  auto is_program = reinterpret_cast<PFNGLISPROGRAMPROC>(velk_gl_proc_address("glIsProgram"));
  auto is_shader = reinterpret_cast<PFNGLISSHADERPROC>(velk_gl_proc_address("glIsShader"));
  ASSERT_TRUE(is_program && is_shader);
  for (GLuint name = 1; name < 64; ++name) {
    EXPECT_FALSE(is_program(name)) << name;
    EXPECT_FALSE(is_shader(name)) << name;
  }
  // Selecting a program afterwards stays on fixed function.
  shader_use(SHADER_LIT);
  EXPECT_EQ(current_program(), 0);
  const std::string text = log_text();
  EXPECT_NE(text.find("fragment shader status for norm_spec_lit:\n"), std::string::npos) << text;
  EXPECT_NE(text.find("not_a_thing"), std::string::npos) << text;
}

TEST_F(Shaders, MissingShaderExtensionBuildsNothing) {
  render_caps.has_vertex_shader = 0;
  EXPECT_EQ(shader_build_all(), 0);
  for (const shader_slot_record &slot : shader_state.slots) EXPECT_EQ(slot.program, 0u);
}

TEST_F(Shaders, SelectionCountsEachRealChange) {
  ASSERT_EQ(shader_build_all(), 1);
  shader_changes_take();
  shader_use(3);
  shader_use(3);
  EXPECT_EQ(shader_changes_take(), 1);
  EXPECT_EQ(current_program(), static_cast<GLint>(shader_state.slots[3].program));
  shader_use(8);
  shader_use(-1);
  EXPECT_EQ(shader_changes_take(), 0);
  EXPECT_EQ(shader_state.current_slot, 3);
  shader_use(0);
  EXPECT_EQ(current_program(), 0);
  EXPECT_EQ(shader_changes_take(), 1);
}

TEST_F(Shaders, BonesGoToTheCurrentProgramOnly) {
  ASSERT_EQ(shader_build_all(), 1);
  auto get_int = reinterpret_cast<PFNGLGETUNIFORMIVARBPROC>(velk_gl_proc_address("glGetUniformivARB"));
  auto get_float = reinterpret_cast<PFNGLGETUNIFORMFVARBPROC>(velk_gl_proc_address("glGetUniformfvARB"));
  const float centres[6] = {1, 2, 3, 4, 5, 6}, translations[6] = {7, 8, 9, 10, 11, 12};
  const float rotations[18] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, -1, 0, 0, 0, 0, 1};
  // Slot 0 current: nothing is looked up or set.
  shader_set_bones(2, centres, translations, rotations);
  EXPECT_EQ(shader_state.slots[1].nbones, -1);
  shader_use(SHADER_LIT);
  shader_set_bones(2, centres, translations, rotations);
  const GLhandleARB program = shader_state.slots[1].program;
  GLint n = -1;
  get_int(program, shader_state.slots[1].nbones, &n);
  EXPECT_EQ(n, 2);
  float c1[3];
  get_float(program, render_caps.get_uniform_location(program, "bone_c[1]"), c1);
  EXPECT_EQ(c1[0], 4);
  EXPECT_EQ(c1[2], 6);
  float r1[9];
  get_float(program, render_caps.get_uniform_location(program, "bone_r[1]"), r1);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(r1[k], rotations[9 + k]) << k;
  // n = 0 writes only the count.
  const float other[6] = {-1, -1, -1, -1, -1, -1};
  shader_set_bones(0, other, other, rotations);
  get_int(program, shader_state.slots[1].nbones, &n);
  EXPECT_EQ(n, 0);
  get_float(program, render_caps.get_uniform_location(program, "bone_c[1]"), c1);
  EXPECT_EQ(c1[0], 4);
}

TEST_F(Shaders, EnvironmentMatrixKeepsItsRows) {
  ASSERT_EQ(shader_build_all(), 1);
  const float matrix[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  shader_set_envmat(matrix);
  EXPECT_EQ(shader_state.current_slot, 0);
  auto get_float = reinterpret_cast<PFNGLGETUNIFORMFVARBPROC>(velk_gl_proc_address("glGetUniformfvARB"));
  for (int slot : {SHADER_ENV, SHADER_NORM_ENV}) {
    const GLhandleARB program = shader_state.slots[slot].program;
    float columns[9];
    get_float(program, render_caps.get_uniform_location(program, "envmat"), columns);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(columns[3 * c + r], matrix[3 * r + c]) << slot << " " << r << c;
  }
}

// Left half fixed-function lighting, right half `lit`: the same colours for
// normals facing the light, at a slant and away from it.
TEST_F(Shaders, LitMatchesFixedFunctionLighting) {
  ASSERT_EQ(shader_build_all(), 1);
  GLuint texture = white_texture();
  glViewport(0, 0, 64, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1, 1, -1, 1, -1, 1);
  glFogf(GL_FOG_DENSITY, 0);
  glDisable(GL_FOG);
  set_light_and_material();
  const float s = 1 / sqrtf(2.0f);
  const float normals[][3] = {{0, 0, 1}, {s, 0, s}, {0, s, s}, {-s, -s, 0}, {0, 0, -1}};
  for (const auto &normal : normals) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_LIGHTING);
    quad(-1, 0, normal);
    glDisable(GL_LIGHTING);
    shader_use(SHADER_LIT);
    quad(0, 1, normal);
    shader_use(0);
    uint8_t fixed[4], shaded[4];
    pixel(16, 32, fixed);
    pixel(48, 32, shaded);
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR(shaded[k], fixed[k], 2) << "normal " << normal[0] << "," << normal[1] << "," << normal[2] << " c" << k;
  }
  glDeleteTextures(1, &texture);
  glDisable(GL_TEXTURE_2D);
}

// Fog per pixel is e^(-density z) with z the window depth over the
// fragment's w, mixed towards the fog colour.
TEST_F(Shaders, LitFogsByDepthOverW) {
  ASSERT_EQ(shader_build_all(), 1);
  GLuint texture = white_texture();
  glViewport(0, 0, 64, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-1, 1, -1, 1, 1, 100);
  set_light_and_material();
  glEnable(GL_DEPTH_TEST);
  const float facing[3] = {0, 0, 1};
  const float fog_colour[4] = {0, 0, 1, 1};
  glFogfv(GL_FOG_COLOR, fog_colour);
  glFogi(GL_FOG_MODE, GL_EXP);
  struct Case {
    float density, distance;
  } cases[] = {{0.05f, 10}, {0.02f, 40}, {0.2f, 3}};
  for (const Case &c : cases) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFogf(GL_FOG_DENSITY, 0);
    shader_use(SHADER_LIT);
    quad(-100, 100, facing, -c.distance);
    uint8_t clear_colour[4];
    pixel(32, 32, clear_colour);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFogf(GL_FOG_DENSITY, c.density);
    quad(-100, 100, facing, -c.distance);
    shader_use(0);
    uint8_t fogged[4];
    pixel(32, 32, fogged);
    float depth = 0;
    glReadPixels(32, 32, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    const float z = depth * c.distance;  // clip w is the eye distance
    const float f = expf(-c.density * z);
    for (int k = 0; k < 3; ++k) {
      const float expected = fog_colour[k] * 255 * (1 - f) + clear_colour[k] * f;
      EXPECT_NEAR(fogged[k], expected, 2.5) << "density " << c.density << " channel " << k;
    }
  }
  glDisable(GL_DEPTH_TEST);
  glDeleteTextures(1, &texture);
  glDisable(GL_TEXTURE_2D);
}
