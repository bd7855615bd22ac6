// Race starts on the default track with the real renderer: the track's,
// the terrain's and the riders' textures all load, and the texture count
// stays what GL holds across a reload, its purge and the riders' changes.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "core/message_log.h"
#include "platform/velk_window.h"
#include "render/rabbithill_gl_fixture.h"
#include "render/render_install.h"
#include "render/texture.h"
#include "world/terrain.h"

using namespace rabbithill_fixture;
using namespace rabbithill_gl_fixture;

namespace {

GLint level_parameter(GLuint id, int32_t level, GLenum which) {
  GLint value = 0;
  glBindTexture(GL_TEXTURE_2D, id);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, which, &value);
  glBindTexture(GL_TEXTURE_2D, 0);
  return value;
}

// Every texture of the context, level by level (none is compressed here).
int64_t bytes_gl_holds() {
  int64_t bytes = 0;
  for (GLuint id = 1; id < 20000; ++id) {
    if (!glIsTexture(id)) continue;
    const GLint internal = level_parameter(id, 0, GL_TEXTURE_INTERNAL_FORMAT);
    const int64_t channels = internal == GL_RGBA || internal == GL_RGBA8 ? 4 : 3;
    for (int32_t level = 0; level < 16; ++level) {
      const GLint w = level_parameter(id, level, GL_TEXTURE_WIDTH), h = level_parameter(id, level, GL_TEXTURE_HEIGHT);
      if (w <= 0 || h <= 0) break;
      bytes += w * h * channels;
    }
  }
  return bytes;
}

// Warnings about textures (the models are not part of the data yet).
int texture_warnings_since(int32_t mark) {
  int n = 0;
  for (int32_t k = mark; k != message_log.next; k = (k + 1) % MESSAGE_LOG_LINES) {
    const char *line = message_log.lines[k];
    const size_t length = strlen(line);
    if (strncmp(line, "Warning", 7) == 0 && !(length > 3 && strcmp(line + length - 3, ".jm") == 0)) {
      ADD_FAILURE() << line;
      n++;
    }
  }
  return n;
}

}  // namespace

TEST(RabbithillTextures, CountIsWhatGlHoldsAcrossRaceStarts) {
  velk_window *window = velk_gl_window_open("Kestrova test", 64, 64, 24, 0, 16, 0, 0);
  ASSERT_NE(window, nullptr);
  {
    rabbithill_on_gl scope;
    const int32_t mark = message_log.next;
    race_lineup three = lineup_of({1, 2, 2});
    race_reset(&three, 0, 0, 0, 1, 0);
    ASSERT_TRUE(race_slots[0] && race_slots[1] && race_slots[2]);
    EXPECT_EQ(texture_warnings_since(mark), 0);
    for (int32_t s = 0; s < 3; ++s) EXPECT_NE(race_slots[s]->number_plate_texture, 0u) << s;
    EXPECT_NE(track.sky_textures[0], 0u);
    EXPECT_NE(world_terrain.window_textures[0][0][0], 0);
    EXPECT_NE(world_terrain.tile_textures[0], 0);
    EXPECT_GT(texture_memory_bytes, 0);
    EXPECT_EQ(texture_memory_bytes, bytes_gl_holds());
    const uint32_t old_plate = race_slots[2]->number_plate_texture;

    // A forced reload with fewer riders: the old plates go with their
    // riders, the purge takes what the new load did not ask for.
    race_state.force_reload = 1;
    race_lineup one = lineup_of({1});
    race_reset(&one, 0, 0, 0, 1, 0);
    ASSERT_NE(race_slots[0], nullptr);
    EXPECT_EQ(race_slots[2], nullptr);
    EXPECT_EQ(texture_bytes_of(old_plate) == 0 || race_slots[0]->number_plate_texture == old_plate, true);
    EXPECT_EQ(texture_memory_bytes, bytes_gl_holds());
  }
  // The track and the riders are gone; what is left is the cache's.
  EXPECT_EQ(texture_memory_bytes, bytes_gl_holds());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  render_reset();
  EXPECT_EQ(texture_memory_bytes, 0);
  velk_gl_window_close(window);
}
