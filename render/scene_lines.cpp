// The robots' racing lines of the first lap drawn over the scene with
// --super-debug: one white strip per recorded line, fading with distance so
// the lines near the camera stand out.
#include <GL/gl.h>

#include "race/line_store.h"
#include "render/scene.h"

float scene_lines_alpha(const float point[3], const float camera[3]) {
  const float dx = point[0] - camera[0], dy = point[1] - camera[1], dz = point[2] - camera[2];
  const float a = 1.0f - 0.001f * (dx * dx + dy * dy + dz * dz);
  // Also catches NaN: a broken sample draws at the faintest.
  if (!(a > 0.0625f)) return 0.0625f;
  return a < 1.0f ? a : 1.0f;
}

void scene_lines_draw(const float camera[3]) {
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  for (int32_t p = 0; p < line_database.first_sections; ++p) {
    const lines_slot *slots = lines_section(p);
    if (!slots) continue;
    for (int32_t k = 0; k < LINES_SLOTS; ++k) {
      const lines_slot &slot = slots[k];
      if (!slot.samples || slot.count <= 0) continue;
      glBegin(GL_LINE_STRIP);
      for (int32_t i = 0; i < slot.count; ++i) {
        const float v[3] = {slot.samples[i].x, slot.samples[i].y, slot.samples[i].z};
        glColor4f(1, 1, 1, scene_lines_alpha(v, camera));
        glVertex3fv(v);
      }
      glEnd();
    }
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}
