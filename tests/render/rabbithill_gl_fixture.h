// The default track's race set up for drawing with the real renderer (under
// the virtual display, a GL window already open): the renderer installed and
// started, and the placeholder textures made with the leak check paused.
#pragma once
#include <cstdint>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "race/rabbithill_fixture.h"
#include "render/render_install.h"
#include "render/world_gl.h"
#include "world/track_load.h"
#include "world/world_services.h"

namespace rabbithill_gl_fixture {

// Mesa keeps an allocation from its first mipmap generation for good (the
// driver's, not ours).
inline void placeholder_filter(uint32_t id, int32_t mode) {
#if defined(__SANITIZE_ADDRESS__)
  __lsan::ScopedDisabler driver_allocations;
#endif
  world_gl_placeholder_filter(id, mode);
}

// The race fixture's services, then the renderer's over them.
struct rabbithill_on_gl : rabbithill_fixture::race_on_rabbithill {
  rabbithill_on_gl() {
    render_install();
    render_gl_start(0);
    world_services.placeholder_filter = placeholder_filter;
  }
};

// Loads the default track with software compositing: the ground images stay
// in memory and the pixels are the same on every driver.
inline bool rabbithill_load_composited() {
  track_load_settings.render_method = 0;
  return track_load("rabbithill") != 0;
}

}  // namespace rabbithill_gl_fixture
