// The seven programs on Mesa: they build, a broken one takes all with it,
// selection is counted, the uniforms land where they should, and `lit`
// lights and fogs like fixed-function drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <string>

#include "render/gl_caps.h"
#include "render/shader.h"
#include "offscreen_target.h"
#include "render_fixture.h"

namespace {

// Drawing goes to a 64 x 64 framebuffer object of its own, so that other
// windows on the shared display cannot touch the pixels read back.
class Shaders : public RenderGl {
 protected:
  offscreen_target target;
  void SetUp() override {
    RenderGl::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(shader_available());
    ASSERT_NO_FATAL_FAILURE(target.open());
  }
  void TearDown() override {
    shader_use(0);
    target.close();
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
    const GLint location = gl_caps.get_uniform_location(program, s.name);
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
  gl_caps.has_vertex_shader = 0;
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
  get_float(program, gl_caps.get_uniform_location(program, "bone_c[1]"), c1);
  EXPECT_EQ(c1[0], 4);
  EXPECT_EQ(c1[2], 6);
  float r1[9];
  get_float(program, gl_caps.get_uniform_location(program, "bone_r[1]"), r1);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(r1[k], rotations[9 + k]) << k;
  // n = 0 writes only the count.
  const float other[6] = {-1, -1, -1, -1, -1, -1};
  shader_set_bones(0, other, other, rotations);
  get_int(program, shader_state.slots[1].nbones, &n);
  EXPECT_EQ(n, 0);
  get_float(program, gl_caps.get_uniform_location(program, "bone_c[1]"), c1);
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
    get_float(program, gl_caps.get_uniform_location(program, "envmat"), columns);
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

// Skinned drawing: four weighted bone influences move the vertices and turn
// the normals; the pixels show where the quad went and how it is lit.
TEST_F(Shaders, SkinnedVerticesFollowTheirBones) {
  ASSERT_EQ(shader_build_all(), 1);
  GLuint texture = white_texture();
  glViewport(0, 0, 64, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1, 1, -1, 1, -1, 1);
  glFogf(GL_FOG_DENSITY, 0);
  set_light_and_material();
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float half_turn[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};  // about y: the normal faces away
  // Bone 0 shifts right, bone 1 left, bone 2 right (half of 1 and 2
  // cancel), bone 3 turns half about y in place.
  float centres[12] = {}, rotations[36];
  const float translations[12] = {0.5f, 0, 0, -0.5f, 0, 0, 0.5f, 0, 0, 0, 0, 0};
  for (int b = 0; b < 3; ++b) memcpy(rotations + 9 * b, identity, sizeof identity);
  memcpy(rotations + 27, half_turn, sizeof half_turn);
  struct Case {
    const char *what;
    float weights[4];
    int bones[4];
    int lit_at, empty_at;  // pixel columns
    bool facing;           // lit by the light, or ambient only
  } cases[] = {
      {"moved right", {1, 0, 0, 0}, {0, 0, 0, 0}, 48, 16, true},
      {"second influence moves left", {0, 1, 0, 0}, {0, 1, 0, 0}, 16, 48, true},
      {"half and half stays", {0.5f, 0.5f, 0, 0}, {1, 2, 0, 0}, 32, 4, true},
      {"turned away", {0, 0, 0, 1}, {0, 0, 0, 3}, 32, 4, false},
  };
  for (const Case &c : cases) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    shader_use(SHADER_LIT);
    shader_set_bones(4, centres, translations, rotations);
    gl_caps.multi_tex_coord4fv(GL_TEXTURE2_ARB, c.weights);
    gl_caps.multi_tex_coord4iv(GL_TEXTURE3_ARB, c.bones);
    const float normal[3] = {0, 0, 1};
    quad(-0.25f, 0.25f, normal);
    shader_set_bones(0, centres, translations, rotations);
    shader_use(0);
    uint8_t on[4], off[4];
    pixel(c.lit_at, 32, on);
    pixel(c.empty_at, 32, off);
    EXPECT_EQ(off[3], 0) << c.what;
    EXPECT_GT(on[3], 0) << c.what;
    // Green: ambient 0.3 x 0.4 + 0.2 x 0.3, plus diffuse 0.5 x 0.9 x (n . l)
    // when the turned normal still faces the light.
    const float ambient = 0.3f * 0.4f + 0.2f * 0.3f;
    const float green = c.facing ? ambient + 0.45f * 0.8f / sqrtf(0.98f) : ambient;
    EXPECT_NEAR(on[1], green * 255, 3) << c.what;
  }
  glDeleteTextures(1, &texture);
  glDisable(GL_TEXTURE_2D);
}

namespace {

// A size x size RGBA texture on a texture unit (one texel unless told).
GLuint unit_texture(int unit, const uint8_t *texels, int size = 1, GLint filter = GL_NEAREST) {
  gl_caps.active_texture(GL_TEXTURE0_ARB + unit);
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  gl_caps.active_texture(GL_TEXTURE0_ARB);
  return id;
}

}  // namespace

// The specular map's alpha is the exponent (x 128 + 0.125); full alpha
// takes the material's shininess instead.
TEST_F(Shaders, SpecularMapAlphaSetsTheExponent) {
  ASSERT_EQ(shader_build_all(), 1);
  glViewport(0, 0, 64, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1, 1, -1, 1, -1, 1);
  glFogf(GL_FOG_DENSITY, 0);
  set_light_and_material();
  const GLfloat black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, black);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 2);
  glLightfv(GL_LIGHT0, GL_SPECULAR, white);
  const uint8_t white_texel[4] = {255, 255, 255, 255}, flat_normal[4] = {128, 128, 255, 255};
  GLuint colour = unit_texture(0, white_texel), normals = unit_texture(1, flat_normal);
  // r . l at the pixel read: the view to the pixel's centre reflected
  // about the map's normal (128 decodes to 1/255, not quite 0).
  const double v0[3] = {0.015625, 0.015625, -0.9}, m = 128 / 255.0 * 2 - 1;
  const double vl = sqrt(v0[0] * v0[0] + v0[1] * v0[1] + v0[2] * v0[2]), nl = sqrt(2 * m * m + 1);
  const double v[3] = {v0[0] / vl, v0[1] / vl, v0[2] / vl}, n[3] = {m / nl, m / nl, 1 / nl};
  const double vn = v[0] * n[0] + v[1] * n[1] + v[2] * n[2];
  const double r[3] = {v[0] - 2 * vn * n[0], v[1] - 2 * vn * n[1], v[2] - 2 * vn * n[2]};
  const double rdl = (r[0] * 0.3 + r[1] * 0.5 + r[2] * 0.8) / sqrt(0.98);
  struct Case {
    uint8_t alpha;
    double exponent;
  } cases[] = {{255, 2}, {254, 254 / 255.0 * 128 + 0.125}, {0, 0.125}, {128, 128 / 255.0 * 128 + 0.125}};
  for (const Case &c : cases) {
    const uint8_t spec_texel[4] = {255, 255, 255, c.alpha};
    GLuint spec = unit_texture(2, spec_texel);
    glClear(GL_COLOR_BUFFER_BIT);
    shader_use(SHADER_NORM_SPEC_LIT);
    const float tangent[3] = {1, 0, 0};
    gl_caps.multi_tex_coord3fv(GL_TEXTURE1_ARB, tangent);
    const float normal[3] = {0, 0, 1};
    quad(-1, 1, normal, -0.9f);
    shader_use(0);
    uint8_t out[4];
    pixel(32, 32, out);
    EXPECT_NEAR(out[0], 255 * pow(rdl, c.exponent), 4) << "alpha " << int(c.alpha);
    glDeleteTextures(1, &spec);
  }
  glDeleteTextures(1, &colour);
  glDeleteTextures(1, &normals);
}

// The terrain program: light scaled by the normal texture's green, no
// light-model ambient, specular strength and exponent from the red and
// green of the specular texture.
TEST_F(Shaders, TerrainLightsFromItsNormalAndSpecularTextures) {
  ASSERT_EQ(shader_build_all(), 1);
  glViewport(0, 0, 64, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1, 1, -1, 1, -1, 1);
  glFogf(GL_FOG_DENSITY, 0);
  set_light_and_material();
  const GLfloat up[4] = {0, 1, 0, 0};
  glLightfv(GL_LIGHT0, GL_POSITION, up);
  const uint8_t white_texel[4] = {255, 255, 255, 255};
  GLuint colour = unit_texture(0, white_texel);
  struct Case {
    uint8_t light;  // green of the normal texture
    uint8_t strength, exponent;
  } cases[] = {{255, 0, 0}, {128, 0, 0}, {0, 0, 0}};
  for (const Case &c : cases) {
    // Straight up (x = z = 0 encode as 128).
    const uint8_t normal_texel[4] = {128, c.light, 128, 255}, spec_texel[4] = {c.strength, c.exponent, 0, 255};
    GLuint normals = unit_texture(1, normal_texel), spec = unit_texture(2, spec_texel);
    glClear(GL_COLOR_BUFFER_BIT);
    shader_use(SHADER_TERRAIN);
    const float normal[3] = {0, 0, 1};
    quad(-1, 1, normal, -0.5f);
    shader_use(0);
    uint8_t out[4];
    pixel(32, 32, out);
    const double L = c.light / 255.0;
    // Green: ambient 0.3 x 0.4 (no 0.2 x 0.3 of the light model) + 0.5 x 0.9 x L.
    EXPECT_NEAR(out[1], 255 * (0.3 * 0.4 + 0.45 * L), 3) << int(c.light);
    glDeleteTextures(1, &normals);
    glDeleteTextures(1, &spec);
  }
  glDeleteTextures(1, &colour);
}

// Start-up's sequence: the probe, the capabilities the world reads, and the
// programs only when the setting asks for them.
TEST_F(Shaders, StartUpBuildsProgramsOnlyWhenAskedFor) {
  EXPECT_EQ(render_gl_start(0), 0);
  EXPECT_EQ(world_settings.shader_programs, 0);
  EXPECT_EQ(world_settings.framebuffer_objects, 1);
  EXPECT_EQ(shader_state.slots[SHADER_LIT].program, 0u);
  EXPECT_EQ(render_gl_start(1), 1);
  EXPECT_EQ(world_settings.shader_programs, 1);
  EXPECT_NE(shader_state.slots[SHADER_TERRAIN].program, 0u);
}

// The reflection programs look up an angular map: a view reflected back
// towards the viewer is the horizon (radius 0.25), turned by `envmat` into
// world directions; the vertex colour multiplies the result.
TEST_F(Shaders, EnvironmentLooksUpTheAngularMap) {
  ASSERT_EQ(shader_build_all(), 1);
  glViewport(0, 0, 64, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1, 1, -1, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // 5 x 5 texels: (40 x, 40 y, 100), so that both lookups fall inside a texel.
  uint8_t texels[5 * 5 * 4];
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      uint8_t *t = texels + (y * 5 + x) * 4;
      t[0] = static_cast<uint8_t>(40 * x);
      t[1] = static_cast<uint8_t>(40 * y);
      t[2] = 100;
      t[3] = 255;
    }
  GLuint map = 0;
  glGenTextures(1, &map);
  glBindTexture(GL_TEXTURE_2D, map);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 5, 5, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  struct Case {
    const char *what;
    float envmat[9];
    int texel_x, texel_y;
  } cases[] = {
      // The reflection (0, 0, 1) as it is: (0.5, 0.75).
      {"identity", {1, 0, 0, 0, 1, 0, 0, 0, 1}, 2, 3},
      // Eye z is world -x: (0.25, 0.5).
      {"turned", {0, 0, -1, 0, 1, 0, 1, 0, 0}, 1, 2},
  };
  for (const Case &c : cases) {
    shader_set_envmat(c.envmat);
    glClear(GL_COLOR_BUFFER_BIT);
    shader_use(SHADER_ENV);
    glColor4f(1, 0.5f, 1, 1);
    const float normal[3] = {0, 0, 1};
    quad(-1, 1, normal, -0.9f);
    shader_use(0);
    glColor4f(1, 1, 1, 1);
    uint8_t out[4];
    pixel(32, 32, out);
    EXPECT_NEAR(out[0], 40 * c.texel_x, 1) << c.what;
    EXPECT_NEAR(out[1], 40 * c.texel_y * 0.5, 1) << c.what;
    EXPECT_NEAR(out[2], 100, 1) << c.what;
  }
  glDeleteTextures(1, &map);
}

// A model program's rigid twin failing to build takes every program with it,
// as any program does, and says which one failed.
TEST_F(Shaders, ABrokenRigidTwinDeletesEveryProgram) {
  struct Case {
    const char *what;
    int slot_index;
    const char *vertex;
    const char *log_line;
  } cases[] = {
      {"does not compile", 2, "#define MAX_BONE 10\nvoid main() { gl_Position = nowhere; }\n",
       "rigid vertex shader status for norm_lit:\n"},
      // A varying of another type than the fragment stage's does not link.
      {"does not link", 0, "varying vec2 normal;\nvoid main() { gl_Position = ftransform(); normal = vec2(0.0); }\n",
       "rigid link status for lit:\n"},
  };
  auto is_program = reinterpret_cast<PFNGLISPROGRAMPROC>(velk_gl_proc_address("glIsProgram"));
  ASSERT_NE(is_program, nullptr);
  for (const Case &c : cases) {
    shader_source sources[7];
    for (int k = 0; k < 7; ++k) sources[k] = shader_sources[k];
    sources[c.slot_index].rigid_vertex = c.vertex;
    EXPECT_EQ(shader_build_all_from(sources), 0) << c.what;
    for (const shader_slot_record &slot : shader_state.slots) {
      EXPECT_EQ(slot.program, 0u) << c.what;
      EXPECT_EQ(slot.rigid_program, 0u) << c.what;
      EXPECT_EQ(slot.rigid_vertex, 0u) << c.what;
      EXPECT_EQ(slot.fragment, 0u) << c.what;
    }
    for (GLuint name = 1; name < 64; ++name) EXPECT_FALSE(is_program(name)) << c.what << " " << name;
    shader_use(SHADER_LIT);
    shader_set_bones(0, nullptr, nullptr, nullptr);
    EXPECT_EQ(current_program(), 0) << c.what;
    shader_use(0);
  }
  const std::string text = log_text();  // closes the log: read once, at the end
  for (const Case &c : cases) EXPECT_NE(text.find(c.log_line), std::string::npos) << c.what << "\n" << text;
}

// Without bones a model slot draws its twin, with bones its skinning
// program; the terrain programs have none. The twin follows the last bones
// call across slots, and every change of program is counted.
TEST_F(Shaders, TheRigidTwinDrawsWhileNoBonesAreSet) {
  ASSERT_EQ(shader_build_all(), 1);
  for (int slot = 1; slot <= 5; ++slot) {
    EXPECT_NE(shader_state.slots[slot].rigid_program, 0u) << slot;
    EXPECT_NE(shader_state.slots[slot].rigid_program, shader_state.slots[slot].program) << slot;
  }
  for (int slot = 6; slot <= 7; ++slot) EXPECT_EQ(shader_state.slots[slot].rigid_program, 0u) << slot;
  const float centres[3] = {}, translations[3] = {}, rotations[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const auto program = [](int slot, bool rigid) {
    const shader_slot_record &s = shader_state.slots[slot];
    return static_cast<GLint>(rigid ? s.rigid_program : s.program);
  };
  shader_changes_take();
  struct Step {
    const char *what;
    int use;    // a slot to select first, or -1
    int bones;  // a bones call after it, or -1
    int slot;
    bool rigid;
    int changes;
  } steps[] = {
      {"selected: the skinning program", SHADER_LIT, -1, SHADER_LIT, false, 1},
      {"no bones: the twin", -1, 0, SHADER_LIT, true, 1},
      {"no bones again: no change", -1, 0, SHADER_LIT, true, 0},
      {"another slot keeps to the twin", SHADER_NORM_LIT, -1, SHADER_NORM_LIT, true, 1},
      {"bones: the skinning program", -1, 1, SHADER_NORM_LIT, false, 1},
      {"bones again: no change", -1, 1, SHADER_NORM_LIT, false, 0},
      {"another slot keeps to skinning", SHADER_ENV, -1, SHADER_ENV, false, 1},
      {"its twin", -1, 0, SHADER_ENV, true, 1},
      {"the terrain has no twin", SHADER_TERRAIN, 0, SHADER_TERRAIN, false, 1},
  };
  for (const Step &s : steps) {
    if (s.use >= 0) shader_use(s.use);
    if (s.bones >= 0) shader_set_bones(s.bones, centres, translations, rotations);
    EXPECT_EQ(current_program(), program(s.slot, s.rigid)) << s.what;
    EXPECT_EQ(shader_state.current_slot, s.slot) << s.what;
    EXPECT_EQ(shader_changes_take(), s.changes) << s.what;
  }
  shader_use(0);
  EXPECT_EQ(current_program(), 0);
  EXPECT_EQ(shader_changes_take(), 1);
}

// Each model slot's twin draws what its skinning program draws with no
// bones, pixel for pixel: a lit, textured, fogged quad in perspective with
// its normals and tangents varying across it.
TEST_F(Shaders, EachTwinDrawsWhatItsSkinningProgramDrawsWithoutBones) {
  ASSERT_EQ(shader_build_all(), 1);
  glViewport(0, 0, 64, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-0.5, 0.5, -0.5, 0.5, 1, 20);
  set_light_and_material();
  const GLfloat white[4] = {1, 1, 1, 1};
  glLightfv(GL_LIGHT0, GL_SPECULAR, white);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, white);
  glFogi(GL_FOG_MODE, GL_EXP);
  glFogf(GL_FOG_DENSITY, 0.05f);
  const float envmat[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
  shader_set_envmat(envmat);
  // 2 x 2 texels on units 0..2, so that the coordinates show.
  const uint8_t colours[16] = {255, 200, 100, 255, 50, 220, 180, 255, 120, 60, 240, 255, 230, 230, 30, 255};
  const uint8_t normals[16] = {128, 128, 255, 255, 180, 100, 230, 255, 90, 160, 220, 255, 140, 140, 250, 255};
  const uint8_t specular[16] = {255, 255, 255, 40, 128, 200, 90, 255, 30, 30, 30, 128, 255, 0, 0, 200};
  GLuint ids[3] = {unit_texture(0, colours, 2, GL_LINEAR), unit_texture(1, normals, 2, GL_LINEAR),
                   unit_texture(2, specular, 2, GL_LINEAR)};
  const float corners[4][3] = {{-1.5f, -1.2f, -3}, {1.5f, -1.0f, -5}, {1.2f, 1.4f, -6}, {-1.4f, 1.1f, -2.5f}};
  const float corner_normals[4][3] = {{0.2f, 0.1f, 1}, {-0.4f, 0.3f, 0.9f}, {0.1f, -0.5f, 0.8f}, {0.5f, 0.4f, 0.7f}};
  const float corner_uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  auto draw = [&] {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(0.9f, 0.6f, 0.3f, 1);
    glBegin(GL_QUADS);
    for (int k = 0; k < 4; ++k) {
      glNormal3fv(corner_normals[k]);
      gl_caps.multi_tex_coord3fv(GL_TEXTURE1_ARB, corner_normals[(k + 1) % 4]);
      glTexCoord2fv(corner_uv[k]);
      glVertex3fv(corners[k]);
    }
    glEnd();
    std::string out(64 * 64 * 4, '\0');
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, &out[0]);
    return out;
  };
  for (int slot = 1; slot <= 5; ++slot) {
    shader_use(slot);
    shader_set_bones(1, nullptr, nullptr, nullptr);  // the skinning program; its count set to 1
    shader_set_bones(0, nullptr, nullptr, nullptr);  // its count back to 0, then the twin
    ASSERT_EQ(current_program(), static_cast<GLint>(shader_state.slots[slot].rigid_program)) << slot;
    const std::string rigid = draw();
    gl_caps.use_program_object(shader_state.slots[slot].program);
    const std::string skinning = draw();
    shader_state.bound = shader_state.slots[slot].program;
    shader_use(0);
    size_t lit = 0;
    for (size_t k = 3; k < rigid.size(); k += 4) lit += rigid[k] != 0;
    EXPECT_GT(lit, 500u) << slot;
    EXPECT_TRUE(rigid == skinning) << "slot " << slot;
  }
  glDeleteTextures(3, ids);
  glDisable(GL_FOG);
}
