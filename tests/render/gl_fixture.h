// The renderer started on the GL window a test has open (under the virtual
// display): its service entries installed, its GL state set up, and the
// placeholder textures made with the leak check paused.
#pragma once
#include <cstdint>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "render/render_install.h"
#include "render/world_gl.h"
#include "world/world_services.h"

namespace gl_fixture {

// Mesa keeps an allocation from its first mipmap generation for good (the
// driver's, not ours).
inline void placeholder_filter(uint32_t id, int32_t mode) {
#if defined(__SANITIZE_ADDRESS__)
  __lsan::ScopedDisabler driver_allocations;
#endif
  world_gl_placeholder_filter(id, mode);
}

inline void renderer_start() {
  render_install();
  render_gl_start(0);
  world_services.placeholder_filter = placeholder_filter;
}

}  // namespace gl_fixture
