// The "edinfo" file: read and written round trip, malformed lines ignored as
// before, values that would drive endless loops or lie outside the field
// refused with a warning, and a failed write reported without losing the
// file that was there.
#include <gtest/gtest.h>

#include "editor_fixture.h"

using namespace editor_fixture;

namespace {

std::string user_file(const std::string &name) { return kv_test_home() + "/Kestrova/edtest/" + name; }
void write_edinfo(const std::string &text) { kv_test_write_file(user_file("edinfo"), text); }

// The gradients as text: ends, then each point's kind, distance and height.
std::string describe() {
  std::string out;
  const editor_gradient *g = growable_array_items<editor_gradient>(&editor_state.gradients);
  for (int32_t i = 0; i < editor_state.gradients.count; ++i) {
    char line[200];
    snprintf(line, sizeof line, "G %g %g %g %g\n", g[i].x0, g[i].z0, g[i].x1, g[i].z1);
    out += line;
    const editor_profile_point *p = growable_array_items<editor_profile_point>(&g[i].points);
    const uint8_t *k = growable_array_items<uint8_t>(&g[i].kinds);
    for (int32_t j = 0; j < g[i].points.count; ++j) {
      snprintf(line, sizeof line, " P %d %g %g\n", k[j], p[j].distance, p[j].height);
      out += line;
    }
  }
  return out;
}

void reopen() {
  editor_close();
  editor_open(nullptr, &world_terrain);
}

}  // namespace

TEST(EditorEdinfo, WritesTheGradientListAsSpecifiedAndReadsItBack) {
  session s;
  editor_new_gradient();
  editor_gradient *g = editor_gradient_selected();
  g->x0 = 100, g->z0 = 20, g->x1 = 120, g->z1 = 20;
  editor_gradient_clear(g);
  editor_gradient_append(g, 0, 0, EDITOR_SEGMENT_LINE);
  editor_gradient_append(g, 20, 5, EDITOR_SEGMENT_LINE);
  editor_new_gradient();
  g = editor_gradient_selected();
  g->x0 = 10.5f, g->z0 = 11.25f, g->x1 = 30, g->z1 = 40;
  editor_gradient_clear(g);
  editor_gradient_append(g, 0, 1.5f, EDITOR_SEGMENT_CURVE);
  editor_gradient_append(g, 7.125f, -2, EDITOR_SEGMENT_CURVE);
  editor_gradient_append(g, 20, 3, EDITOR_SEGMENT_LINE);
  ASSERT_EQ(editor_save_edinfo(), 1);
  EXPECT_EQ(kv_test_read_file(user_file("edinfo")),
            "add_gradient 100.000000 20.000000 120.000000 20.000000\n"
            "add_point 0 0.000000 0.000000\n"
            "add_point 0 20.000000 5.000000\n"
            "add_gradient 10.500000 11.250000 30.000000 40.000000\n"
            "add_point 1 0.000000 1.500000\n"
            "add_point 1 7.125000 -2.000000\n"
            "add_point 0 20.000000 3.000000\n");
  EXPECT_FALSE(kv_test_file_exists(user_file("edinfo.new")));
  const std::string before = describe();
  reopen();
  EXPECT_EQ(describe(), before);
  // The last one read is the selected one.
  EXPECT_EQ(editor_state.selected_gradient, 1);
}

TEST(EditorEdinfo, MalformedLinesAreIgnoredAsTheFileFormatSays) {
  session s;
  write_edinfo(
      "add_gradient 10 10 50 10\n"
      "add_point 0 0 0\n"
      "add_gradient 1 2 3\n"        // three numbers: no gradient
      "add_point 2 10 4\n"          // kind 2 is a Line; joins the first gradient
      "  add_point 1 20 6\n"        // leading blanks are fine
      "add_pointy 0 30 1\n"         // another keyword
      "something else\n"
      "add_point 0 40\n");          // too few numbers
  reopen();
  EXPECT_EQ(describe(), "G 10 10 50 10\n P 0 0 0\n P 0 10 4\n P 1 20 6\n");
}

TEST(EditorEdinfo, PointsBeforeAnyGradientAndAGradientWithoutPoints) {
  session s;
  write_edinfo("add_point 0 0 1\nadd_gradient 5 5 6 6\n");
  reopen();
  EXPECT_EQ(describe(), "G 5 5 6 6\n");
}

TEST(EditorEdinfo, ValuesOutOfRangeAreRefusedWithAWarning) {
  struct bad_case {
    const char *name;
    const char *text;
    const char *kept;
  };
  const bad_case cases[] = {
      {"endless distance", "add_gradient 10 10 50 10\nadd_point 0 0 0\nadd_point 0 1e9 0\n", "G 10 10 50 10\n P 0 0 0\n"},
      {"not a number", "add_gradient 10 10 50 10\nadd_point 0 nan 0\nadd_point 0 5 inf\n", "G 10 10 50 10\n"},
      {"distance going back", "add_gradient 10 10 50 10\nadd_point 0 0 0\nadd_point 0 20 1\nadd_point 0 20 2\n"
                              "add_point 0 10 3\n",
       "G 10 10 50 10\n P 0 0 0\n P 0 20 1\n"},
      {"negative distance", "add_gradient 10 10 50 10\nadd_point 0 -1 0\n", "G 10 10 50 10\n"},
      // An end outside the 128 ft field: the gradient and its points go.
      {"end outside the field", "add_gradient 10 10 50 10\nadd_point 0 0 0\nadd_gradient 10 10 500 10\n"
                                "add_point 0 0 0\nadd_point 0 5 1\n",
       "G 10 10 50 10\n P 0 0 0\n"},
      {"end not finite", "add_gradient nan 10 50 10\nadd_point 0 0 0\n", ""},
  };
  session s;
  for (const bad_case &c : cases) {
    SCOPED_TRACE(c.name);
    write_edinfo(c.text);
    messages m;
    reopen();
    EXPECT_EQ(describe(), c.kept);
    EXPECT_NE(m.all().find("Warning: edinfo:"), std::string::npos) << m.all();
  }
}

TEST(EditorEdinfo, AMissingFileGivesNoGradientsSilently) {
  session s;
  messages m;
  reopen();
  EXPECT_EQ(editor_state.gradients.count, 0);
  EXPECT_EQ(m.all(), "");
  // Saving with no gradients writes an empty file.
  ASSERT_EQ(editor_save_edinfo(), 1);
  bool ok = false;
  EXPECT_EQ(kv_test_read_file(user_file("edinfo"), &ok), "");
  EXPECT_TRUE(ok);
}

TEST(EditorEdinfo, AFailedWriteIsReportedAndKeepsTheOldFile) {
  session s;
  write_edinfo("add_gradient 5 5 6 6\n");
  // A folder where the temporary file would go: it cannot be opened.
  kv_test_write_file(user_file("edinfo.new/x"), "");
  messages m;
  EXPECT_EQ(editor_save_edinfo(), 0);
  EXPECT_NE(m.all().find("Can't open 'edinfo'"), std::string::npos);
  EXPECT_EQ(kv_test_read_file(user_file("edinfo")), "add_gradient 5 5 6 6\n");
}
