// A small generated track in the test's home folder, loaded for a race with
// the editor open, as with "--editor": a flat 320 ft field (S = 129, 2.5 ft
// cells) with a start and two gates a lap, and the installers a race of the
// default data needs.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "editor_fixture.h"
#include "race/rabbithill_fixture.h"
#include "world/terrain_fixtures.h"
#include "world/track_load.h"

namespace editor_session_fixture {

inline std::string user_path(const char *track_name, const std::string &name) {
  return kv_test_home() + "/Kestrova/" + track_name + "/" + name;
}

// The flat field of the track, heights 0 in a 0..10 ft range; the caller
// may add to it before writing it.
inline terrain_folder flat_field(const char *track_name) {
  terrain_folder t;
  t.path = kv_test_home() + "/Kestrova/" + track_name;
  t.exponent = 6;
  t.spacing = 2.5f;
  t.min_height = 0;
  t.max_height = 10;
  t.samples.assign((size_t)t.grid() * t.grid(), 0);
  return t;
}

// The start at x = 60, gates at x = 140 and 240 across z = 163, and the sun.
inline void write_gates_and_lighting(const char *track_name) {
  kv_test_write_file(user_path(track_name, "timing_gates"),
                     "startinggate:\n[ 60 0 160 ] 1.5707963\n[ 60 0 166 ] 1.5707963\n"
                     "checkpoints:\n20 [ 140 0 163 ] [ 1 0 0 ]\n20 [ 240 0 163 ] [ 1 0 0 ]\n"
                     "firstlap:\n0 1\nnormallap:\n0 1\n");
  kv_test_write_file(user_path(track_name, "lighting"), "sun_vector [ 1 2 0 ]\nambient [ 0.25 0.25 0.25 ]\n");
}

// The services of a race with the editor on `track_name`, over a 640 x 480
// window; the end shuts the race down and unloads the track. With
// `expect_closed` the end also checks that the unload closed the editor.
struct edit_scope {
  const bool expect_closed;
  explicit edit_scope(const char *track_name, bool check_closed = false) : expect_closed(check_closed) {
    rabbithill_fixture::controller_reset();
    setenv("KV_HOME", kv_test_data_dir().c_str(), 1);
    race_install_headless();
    editor_install();
    race_settings.chosen_track = track_name;
    track_load_settings.editor_enabled = 1;
    main_loop.drawable_width = 640;
    main_loop.drawable_height = 480;
    physics_world_open();
  }
  ~edit_scope() {
    race_shutdown();
    if (track_is_loaded()) track_unload();
    if (expect_closed) {
      EXPECT_EQ(editor_state.open, 0);  // the unload closed the editor
    }
    lines_tables_free();
    dJointGroupEmpty(physics_contact_group);
    physics_world_close();
  }
};

}  // namespace editor_session_fixture
