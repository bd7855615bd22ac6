// The GL capability probe: the whole-word extension matcher, the flags and
// version from the driver's strings, and the probe on the test display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "render/gl_caps.h"
#include "render/shader.h"
#include "render_fixture.h"

// Checks the capability code first on made-up strings, which need no GL context, and then against
// a real driver. gl_caps_from_strings and render_init_gl leave their results in the shared
// gl_caps, so each group of expectations belongs to the latest call before it. shader_available
// takes no arguments and is asked right after such a call, as its answer changes with the strings
// and unit count given. The last test needs an open window before it probes, and it reads the log
// file back only after the window is closed.
TEST(GlCaps, ExtensionMatchesWholeWordsOnly) {
  struct Case {
    const char *list;
    const char *name;
    int listed;
  } cases[] = {
      {"GL_ARB_multitexture", "GL_ARB_multitexture", 1},
      {"GL_A GL_ARB_multitexture GL_B", "GL_ARB_multitexture", 1},
      {"GL_A GL_ARB_multitexture", "GL_ARB_multitexture", 1},
      {"GL_ARB_multitexture_extra", "GL_ARB_multitexture", 0},
      {"GL_ARB_multitexture_extra GL_B", "GL_ARB_multitexture", 0},
      {"XGL_ARB_multitexture", "GL_ARB_multitexture", 0},
      // The search goes on after an occurrence inside a longer name.
      {"GL_ARB_multitexture_extra GL_ARB_multitexture", "GL_ARB_multitexture", 1},
      {"", "GL_ARB_multitexture", 0},
      {nullptr, "GL_ARB_multitexture", 0},
  };
  // Each row searches for the same name, so the list alone is enough to identify a failing row.
  for (const Case &c : cases)
    EXPECT_EQ(gl_extension_listed(c.list, c.name), c.listed) << (c.list ? c.list : "(null)");
}

TEST(GlCaps, FlagsAndVersionFromTheDriverStrings) {
  // The literals join into one list, so the space after GL_SGIS_generate_mipmap is needed: without
  // it that name and GL_ARB_fragment_shader would fuse into one word and neither would match. In
  // "2.1 Mesa" the text after the number must not disturb the version.
  gl_caps_from_strings("V", "R", "2.1 Mesa", "GL_ARB_multitexture GL_EXT_framebuffer_object GL_SGIS_generate_mipmap "
                       "GL_ARB_fragment_shader GL_ARB_vertex_shader", 8);
  EXPECT_EQ(gl_caps.version_major, 2);
  EXPECT_EQ(gl_caps.version_minor, 1);
  EXPECT_EQ(gl_caps.has_multitexture, 1);
  EXPECT_EQ(gl_caps.has_framebuffer_object, 1);
  EXPECT_EQ(gl_caps.has_generate_mipmap, 1);
  EXPECT_EQ(gl_caps.has_fragment_shader, 1);
  EXPECT_EQ(gl_caps.has_vertex_shader, 1);
  EXPECT_EQ(gl_caps.texture_units, 8);
  EXPECT_EQ(shader_available(), 1);

  // Only a longer name: no multitexture, one unit whatever the driver says.
  gl_caps_from_strings("V", "R", "1.5", "GL_ARB_multitexture_plus", 8);
  EXPECT_EQ(gl_caps.has_multitexture, 0);
  EXPECT_EQ(gl_caps.texture_units, 1);
  EXPECT_EQ(gl_caps.version_major, 1);
  EXPECT_EQ(gl_caps.version_minor, 5);

  // Three units with both shader extensions: shaders are not available.
  gl_caps_from_strings("V", "R", "2.0", "GL_ARB_multitexture GL_ARB_fragment_shader GL_ARB_vertex_shader", 3);
  EXPECT_EQ(shader_available(), 0);

  // Missing strings read "NULL"; an absent list matches nothing.
  gl_caps_from_strings(nullptr, nullptr, nullptr, nullptr, 4);
  EXPECT_STREQ(gl_caps.gl_vendor, "NULL");
  EXPECT_STREQ(gl_caps.gl_version, "NULL");
  EXPECT_STREQ(gl_caps.gl_extensions, "NULL");
  // "NULL" stands in for the version text but holds no number, so the major version is 0.
  EXPECT_EQ(gl_caps.version_major, 0);
  EXPECT_EQ(gl_caps.has_multitexture, 0);
  EXPECT_EQ(gl_caps.texture_units, 1);

  // A version that is present but has no digits must also read as 0.0.
  gl_caps_from_strings("V", "R", "unknown", "", 4);
  EXPECT_EQ(gl_caps.version_major, 0);
  EXPECT_EQ(gl_caps.version_minor, 0);
}

TEST(GlCaps, ProbeLogsTheDriverAndFetchesEntryPoints) {
  const std::string log = kv_test_home() + "/probe.log";
  // Set before the window opens and the probe runs, so that their lines can go to the file
  // searched at the end.
  setenv("VELK_LOGFILE", log.c_str(), 1);
  velk_window *window = velk_gl_window_open("Kestrova test", 64, 64, 24, 0, 16, 0, 0);
  ASSERT_NE(window, nullptr);
  render_init_gl();
  // Copied into a string because the driver owns the returned text, and the value is needed again
  // after the window is closed.
  const std::string vendor = reinterpret_cast<const char *>(glGetString(GL_VENDOR));
  EXPECT_EQ(vendor, gl_caps.gl_vendor);
  EXPECT_GE(gl_caps.version_major, 2);
  // Mesa's compatibility context offers all of these.
  EXPECT_TRUE(gl_caps.has_multitexture);
  EXPECT_TRUE(gl_caps.has_framebuffer_object);
  EXPECT_TRUE(gl_caps.has_fragment_shader && gl_caps.has_vertex_shader);
  EXPECT_GE(gl_caps.texture_units, 4);
  EXPECT_NE(gl_caps.active_texture, nullptr);
  EXPECT_NE(gl_caps.gen_framebuffers, nullptr);
  EXPECT_NE(gl_caps.create_shader_object, nullptr);
  EXPECT_NE(gl_caps.uniform_matrix3fv, nullptr);
  velk_gl_window_close(window);
  velk_log(nullptr);
  const std::string text = kv_test_read_file(log);
  // The closing newline makes the vendor match up to the end of its line; for the three strings
  // below, the label alone is checked.
  EXPECT_NE(text.find("GL_VENDOR: " + vendor + "\n"), std::string::npos);
  EXPECT_NE(text.find("GL_RENDERER: "), std::string::npos);
  EXPECT_NE(text.find("GL_VERSION: "), std::string::npos);
  EXPECT_NE(text.find("GL_EXTENSIONS: "), std::string::npos);
  EXPECT_NE(text.find(std::to_string(gl_caps.texture_units) + " texture units\n"), std::string::npos);
}
