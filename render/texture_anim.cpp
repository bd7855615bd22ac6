// The ANIM1 loader and the per-frame update.
#include "render/texture_anim.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/message_log.h"
#include "core/shell_values.h"
#include "core/vfs.h"
#include "render/gl_caps.h"
#include "render/texture.h"
#include "render/texture_internal.h"
#include "world/image.h"

namespace {

// Limits on the header numbers, so that a corrupt file cannot ask for a huge
// allocation.
enum { ANIM_MAX_LENGTH = 65536, ANIM_MAX_IMAGES = 1024 };

// Copies of this struct share one pixels pointer. The frames list of the animation owns it, and
// free_anim releases it.
struct texture_anim_frame {
  int32_t width, height, channels;
  uint8_t *pixels;  // level 0 and its chain
};

// length equals sequence.size(), and each sequence entry is an index into frames that the loader
// has checked, so the update indexes without further tests. shown is the index of the image last
// sent to GL, not the step.
struct texture_anim {
  uint32_t id;
  int32_t length;
  int32_t shown;
  int32_t step_ticks;
  int32_t loop;
  int32_t start_tick;
  int32_t paused;
  std::vector<texture_anim_frame> frames;
  std::vector<int32_t> sequence;
};

struct anim_state_record {
  std::vector<texture_anim *> list;
};
anim_state_record anim_state;

// Also serves a load that stopped half way, since frames then holds just the images read so far.
void free_anim(texture_anim *a) {
  for (texture_anim_frame &f : a->frames) free(f.pixels);
  delete a;
}

texture_anim *find(uint32_t id) {
  for (texture_anim *a : anim_state.list)
    if (a->id == id) return a;
  return nullptr;
}

// Reads one image of the list; 0 with its message shown when it fails.
int read_frame(vfs_stream *stream, int32_t index, texture_anim_frame *frame) {
  char word[16] = {0};
  if (vfs_scanf(stream, "%15s", word) != 1) {
    msg_print("EOF while reading .seq");
    return 0;
  }
  if (strcmp(word, "J7") == 0) {
    uint8_t *pixels = nullptr;
    int32_t w = 0, h = 0;
    if (image_read_j6j7(word, stream, &pixels, &w, &h, 4)) {
      *frame = texture_anim_frame{w, h, 4, pixels};
      return 1;
    }
  } else if (strcmp(word, "PNG") == 0) {
    char line[1024];
    if (!vfs_gets(stream, line, sizeof line)) {
      msg_print("EOF while reading .seq");
      return 0;
    }
    // The rest of the line still has the blank after the word and its line ending. Both ends are
    // trimmed so that the name check and the file open see the bare path.
    size_t n = strlen(line);
    while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\t' || line[n - 1] == '\r' || line[n - 1] == '\n'))
      line[--n] = 0;
    const char *path = line;
    while (*path == ' ' || *path == '\t') ++path;
    uint8_t *pixels = nullptr;
    int32_t w = 0, h = 0, c = 0;
    if (!texture_name_safe(path, "animation frame")) return 0;
    if (!image_read_png(path, &pixels, &w, &h, &c, nullptr)) {
      msg_printf("Can't read %.900s", path);
      return 0;
    }
    *frame = texture_anim_frame{w, h, c, pixels};
    return 1;
  }
  msg_printf("Error reading .seq frame %d", index);
  return 0;
}

}  // namespace

// Reads the header, then length image indices, then the images, and uploads the image of step 0.
// On failure it returns 0, and nothing is added to the list.
uint32_t texture_anim_load(vfs_stream *stream, int32_t flags) {
  int32_t length = 0, images = 0, step_ticks = 0, loop = 0;
  if (vfs_scanf(stream, "%d %d %d %d", &length, &images, &step_ticks, &loop) != 4 || length <= 0 || images <= 0)
    return 0;
  if (length > ANIM_MAX_LENGTH || images > ANIM_MAX_IMAGES) {
    msg_print("Too many steps or images reading .seq");
    return 0;
  }
  // A step of no ticks would divide by zero at every update.
  if (step_ticks < 1) {
    msg_printf("Bad step ticks %d reading .seq", step_ticks);
    return 0;
  }
  // The braces zero start_tick and paused, so a new animation runs from tick 0 without a call to
  // texture_anim_start.
  texture_anim *a = new texture_anim{};
  a->length = length;
  a->step_ticks = step_ticks;
  a->loop = loop;
  a->sequence.resize(static_cast<size_t>(length));
  for (int32_t k = 0; k < length; ++k) {
    if (vfs_scanf(stream, "%d ", &a->sequence[static_cast<size_t>(k)]) != 1) {
      free_anim(a);
      return 0;
    }
    // Every step must name one of the images that follow.
    const int32_t index = a->sequence[static_cast<size_t>(k)];
    if (index < 0 || index >= images) {
      msg_printf("Bad image index %d reading .seq", index);
      free_anim(a);
      return 0;
    }
  }
  for (int32_t k = 0; k < images; ++k) {
    texture_anim_frame frame{};
    if (!read_frame(stream, k, &frame)) break;
    a->frames.push_back(frame);
  }
  // A failed read ended the loop early. Dropping the whole animation keeps every sequence index
  // inside frames.
  if (static_cast<int32_t>(a->frames.size()) < images) {
    free_anim(a);
    return 0;
  }
  // The update overwrites the texture with glTexSubImage2D, which cannot resize a level, so all
  // images must agree in size and channels.
  const texture_anim_frame &first = a->frames[0];
  for (const texture_anim_frame &f : a->frames) {
    if (f.width != first.width || f.height != first.height) {
      msg_print("Width/height mismatch reading .seq");
      free_anim(a);
      return 0;
    }
    if (f.channels != first.channels) {
      msg_print("Depth mismatch reading .seq");
      free_anim(a);
      return 0;
    }
  }
  a->shown = a->sequence[0];
  const texture_anim_frame &f = a->frames[static_cast<size_t>(a->shown)];
  a->id = texture_upload(f.pixels, f.width, f.height, f.channels, flags & (TEXTURE_REPEAT_S | TEXTURE_REPEAT_T));
  if (!a->id) {
    free_anim(a);
    return 0;
  }
  anim_state.list.push_back(a);
  return a->id;
}

// The step follows from the tick alone, not from the previous call, so skipped frames or a tick
// that jumps back still give the image for that tick.
void texture_anim_update(int32_t tick) {
  if (tick < 0) return;
  for (texture_anim *a : anim_state.list) {
    if (a->paused) continue;
    int32_t elapsed = tick - a->start_tick;
    if (elapsed < 0) elapsed = 0;
    int32_t step = elapsed / a->step_ticks;
    // With length 4 and step_ticks 10, 57 elapsed ticks make step 5. A looping animation then
    // shows step 5 % 4 = 1, any other stays on the last step, 3.
    step = a->loop ? step % a->length : (step < a->length - 1 ? step : a->length - 1);
    const int32_t image = a->sequence[static_cast<size_t>(step)];
    if (image == a->shown) continue;
    const texture_anim_frame &f = a->frames[static_cast<size_t>(image)];
    const GLenum format = f.channels == 4 ? GL_RGBA : GL_RGB;
    glBindTexture(GL_TEXTURE_2D, a->id);
    // Rows are packed. With GL's default alignment of 4, an RGB row 5 pixels wide (15 bytes) would
    // be read as 16.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const uint8_t *level = f.pixels;
    // The mip levels lie one after another: a 4x2 RGBA image has 4x2, 2x1 and 1x1 at byte offsets
    // 0, 32 and 40.
    for (int32_t k = 0, w = f.width, h = f.height;; ++k) {
      glTexSubImage2D(GL_TEXTURE_2D, k, 0, 0, w, h, format, GL_UNSIGNED_BYTE, level);
      if (w == 1 && h == 1) break;
      level += static_cast<size_t>(w) * h * f.channels;
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
    }
    a->shown = image;
  }
}

void texture_anim_start(uint32_t id, int32_t tick) {
  if (texture_anim *a = find(id)) {
    a->start_tick = tick;
    a->paused = 0;
  }
}

void texture_anim_pause(uint32_t id) {
  if (texture_anim *a = find(id)) a->paused = 1;
}

int32_t texture_anim_shown(uint32_t id) {
  const texture_anim *a = find(id);
  return a ? a->shown : -1;
}

int32_t texture_anim_count() { return static_cast<int32_t>(anim_state.list.size()); }

void texture_anim_purge() {
  // Going backward, an erase shifts just the entries already visited, so none is skipped.
  for (size_t k = anim_state.list.size(); k-- > 0;) {
    texture_anim *a = anim_state.list[k];
    if (texture_name(a->id)) continue;
    if (debug_level) msg_printf("deleting anim %d for tid %d", static_cast<int>(k), static_cast<int>(a->id));
    free_anim(a);
    anim_state.list.erase(anim_state.list.begin() + static_cast<ptrdiff_t>(k));
  }
}

void texture_anim_reset() {
  for (texture_anim *a : anim_state.list) free_anim(a);
  anim_state.list.clear();
}
