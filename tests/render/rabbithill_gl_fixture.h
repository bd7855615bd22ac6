// The default track's race set up for drawing with the real renderer (under
// the virtual display, a GL window already open): the renderer installed and
// started, and the placeholder textures made with the leak check paused.
#pragma once
#include "race/rabbithill_fixture.h"
#include "render/gl_fixture.h"
#include "world/track_load.h"

namespace rabbithill_gl_fixture {

// The race fixture's services, then the renderer's over them.
struct rabbithill_on_gl : rabbithill_fixture::race_on_rabbithill {
  rabbithill_on_gl() { gl_fixture::renderer_start(); }
};

// Loads the default track with software compositing: the ground images stay
// in memory and the pixels are the same on every driver.
inline bool rabbithill_load_composited() {
  track_load_settings.render_method = 0;
  return track_load("rabbithill") != 0;
}

}  // namespace rabbithill_gl_fixture
