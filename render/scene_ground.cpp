// The ground as the scene draws it until the terrain renderer fills the
// scene's ground hooks: a coarse lit mesh of the height field (at most 128
// cells a side), its colour the terrain's shading, so the world has a floor
// under the sky.
#include <cmath>

#include "render/gl_caps.h"
#include "render/scene.h"
#include "world/terrain.h"

void scene_ground_draw_coarse() {
  const terrain_state &t = world_terrain;
  const int32_t S = t.grid_size;
  if (!t.heights || S < 2 || !(t.cell_spacing > 0.0f)) return;
  int32_t stride = 1;
  while ((S - 1) / stride > 128) stride *= 2;
  const float g = t.cell_spacing;
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glDisable(GL_LIGHTING);
  for (int32_t j = 0; j + stride < S; j += stride) {
    glBegin(GL_TRIANGLE_STRIP);
    for (int32_t i = 0; i < S; i += stride) {
      for (int32_t row = 0; row < 2; ++row) {
        const int32_t jj = j + row * stride;
        const size_t k = (size_t)jj * (size_t)S + (size_t)i;
        float shade = 1.0f;
        if (t.shading) shade = (t.shading[k * 3] + t.shading[k * 3 + 1] + t.shading[k * 3 + 2]) / (3.0f * 128.0f);
        glColor4f(0.42f * shade, 0.40f * shade, 0.26f * shade, 1.0f);
        glVertex3f((float)i * g, t.heights[k], (float)jj * g);
      }
    }
    glEnd();
  }
}
