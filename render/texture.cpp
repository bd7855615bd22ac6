// The texture manager's caches, loaders, fitting and upload.
#include "render/texture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/intern.h"
#include "core/message_log.h"
#include "world/world_services.h"
#include "core/shell_values.h"
#include "core/vfs.h"
#include "core/xmalloc.h"
#include "platform/velk_log.h"
#include "render/gl_caps.h"
#include "render/texture_internal.h"
#include "world/image.h"

#ifndef GL_CLAMP_TO_EDGE
// Turns virtual file names into GL textures or in-memory RGBA images, each kept in its own cache
// and stamped with the load generation. A texture request resolves link aliases, looks in the
// cache, then decodes the file by its leading tag or as a PNG, fits the picture to powers of two
// and the detail setting, and uploads it. Every upload is entered in a table of live textures with
// its byte count, which deletion uses to keep the global memory total in step. Purging removes
// cache entries whose generation is neither zero nor current, so a cache hit has to refresh the
// stamp.
#define GL_CLAMP_TO_EDGE 0x812F
#endif

// By default no levels are dropped and compression follows each PNG's info text.
texture_settings_record texture_settings = {0, 1};

namespace {

// Held by pointer, so an entry and its name stay put while the cache vector grows; the name text
// lasts until the entry is deleted.
struct texture_entry {
  uint32_t id;
  int32_t generation;  // 0: loaded before the first track, kept for good
  int64_t bytes;       // what its load added to texture_memory_bytes
  char *info;          // ".info" text of a PNG, or null
  std::string name;    // without a leading "!"
};

struct texture_image_entry {
  int32_t width, height;
  uint8_t *pixels;  // RGBA with its chain
  int32_t generation;
  std::string name;
};

struct texture_alias {
  const char *name;    // interned LINK file name
  const char *target;  // interned cache name, "@colors/white.png" until loaded
};

// The cache and images vectors own their entries. The live table is wider than the cache: it also
// has textures uploaded directly from a buffer, which have no name.
struct texture_manager_state {
  std::vector<texture_entry *> cache;
  std::vector<texture_image_entry *> images;
  std::vector<texture_alias> aliases;
  std::unordered_map<uint32_t, int64_t> live;  // every texture made here and its bytes
  std::unordered_set<std::string> warned;      // names whose decoding failed once
  int32_t link_depth;
};
texture_manager_state state;

const char *const white_name = "@colors/white.png";

// Subtracting one flips the lowest set bit and those below it, so 8 & 7 is 0 but 12 & 11 is 8.
// Zero and negatives are refused first.
int is_power_of_two(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

// Rounds up, 5 to 8 and 8 to 8. The cap at 1 << 30 keeps the shift from overflowing a signed
// 32-bit value.
int32_t power_of_two_at_least(int32_t v) {
  int32_t p = 1;
  while (p < v && p < (1 << 30)) p <<= 1;
  return p;
}

// The size of the next mip level: rounded down but held at 1, so 5 gives 2 and 1 stays 1. Every
// walk along a chain here must step this way, or its offsets miss the level starts.
int32_t half(int32_t v) { return v > 1 ? v / 2 : 1; }

size_t chain_bytes(int32_t w, int32_t h, int32_t c) {
  int64_t pixels = image_chain_pixels(w, h);
  return pixels > 0 ? static_cast<size_t>(pixels) * static_cast<size_t>(c) : 0;
}

// Levels a large texture loses: at most drop, while both sides exceed 128.
// A texture for GL (for_gl) the driver cannot hold loses levels until it fits.
int32_t levels_to_skip(int32_t w, int32_t h, int32_t drop, int for_gl) {
  int32_t skip = 0;
  // With drop 3, 1024x256 loses one level: at 512x128 the height no longer exceeds 128.
  while (skip < drop && w > 128 && h > 128) {
    w = half(w);
    h = half(h);
    ++skip;
  }
  GLint largest = 0;
  if (for_gl) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  // This limit overrides both drop and the 128 floor. A reported size of 0 or less counts as
  // unknown and skips nothing.
  while (largest > 0 && (w > largest || h > largest)) {
    w = half(w);
    h = half(h);
    ++skip;
  }
  return skip;
}

// A new chain of the next powers of two, level 0 by nearest sampling.
uint8_t *resample_to_powers(const uint8_t *pixels, int32_t w, int32_t h, int32_t c, int32_t *out_w, int32_t *out_h) {
  const int32_t W = power_of_two_at_least(w), H = power_of_two_at_least(h);
  uint8_t *chain = static_cast<uint8_t *>(xmalloc(chain_bytes(W, H, c)));
  for (int32_t y = 0; y < H; ++y) {
    // Scaling 3 rows to 4 takes source rows 0, 0, 1, 2. The product is formed in 64 bits because y
    // * h could overflow 32, and the quotient stays below h because y is below H.
    const int32_t sy = static_cast<int32_t>(static_cast<int64_t>(y) * h / H);
    for (int32_t x = 0; x < W; ++x) {
      const int32_t sx = static_cast<int32_t>(static_cast<int64_t>(x) * w / W);
      memcpy(chain + (static_cast<size_t>(y) * W + x) * c, pixels + (static_cast<size_t>(sy) * w + sx) * c,
             static_cast<size_t>(c));
    }
  }
  image_build_mips(chain, W, H, c, 0);
  *out_w = W;
  *out_h = H;
  return chain;
}

// An exact match anywhere in the cache wins over one that differs only in case, hence the two
// passes. A case-insensitive hit shares the existing entry instead of loading the picture again.
texture_entry *find_entry(const char *name, int warn) {
  for (texture_entry *e : state.cache)
    if (e->name == name) return e;
  for (texture_entry *e : state.cache)
    if (strcasecmp(e->name.c_str(), name) == 0) {
      if (warn) msg_printf("Warning: case mismatch on '%.900s'", name);
      return e;
    }
  return nullptr;
}

texture_image_entry *find_image(const char *name) {
  for (texture_image_entry *e : state.images)
    if (e->name == name) return e;
  for (texture_image_entry *e : state.images)
    if (strcasecmp(e->name.c_str(), name) == 0) {
      msg_printf("Warning: case mismatch on '%.900s'", name);
      return e;
    }
  return nullptr;
}

texture_entry *entry_by_id(uint32_t id) {
  if (!id) return nullptr;
  for (texture_entry *e : state.cache)
    if (e->id == id) return e;
  return nullptr;
}

// The marker must stand directly before a dot: "road-hrepeat.png" repeats along S only,
// "road-repeat.png" along both axes. Without a marker both axes clamp.
int32_t flags_from_name(const char *name) {
  int32_t flags = 0;
  if (strstr(name, "-hrepeat.")) flags |= TEXTURE_REPEAT_S;
  if (strstr(name, "-vrepeat.")) flags |= TEXTURE_REPEAT_T;
  if (strstr(name, "-repeat.")) flags |= TEXTURE_REPEAT_S | TEXTURE_REPEAT_T;
  return flags;
}

// A file that opened but would not decode: one warning per name.
void warn_undecodable(const char *name) {
  // insert reports true in second only when the name is new, which limits the message to the first
  // failure until texture_reset clears the set.
  if (state.warned.insert(name).second) msg_printf("Warning: Can't load %.900s", name);
}

// Trims in place: the end is cut by writing zeros, and start is set to a position inside text, so
// it is valid only as long as that buffer. All-blank text gives an empty string.
void cut_white_space(char *text, char **start) {
  size_t n = strlen(text);
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\r' || text[n - 1] == '\n'))
    text[--n] = 0;
  char *p = text;
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
  *start = p;
}

}  // namespace

// The "!" and "@" prefixes are markers of the manager's names, so they are stepped over, in that
// order, before the rest is checked. The caller's word in what only labels the warning.
int texture_name_safe(const char *name, const char *what) {
  const char *p = name;
  if (*p == '!') ++p;
  if (*p == '@') ++p;
  if (vfs_name_is_safe(p)) return 1;
  msg_printf("Warning: %s name '%.900s' refused (not a safe file name)", what, name);
  return 0;
}

namespace {

// Takes over the stream and closes it, which is why texture_load returns straight after calling
// this. The result is the target's own id; no cache entry is made under the link's name, only an
// alias that sends later requests to the target.
uint32_t load_link(vfs_stream *stream, const char *requested) {
  texture_alias alias = {intern_string(requested), intern_string(white_name)};
  // An index, not a reference: loading the target may meet another link and push to the vector,
  // which can move its elements.
  const size_t index = state.aliases.size();
  state.aliases.push_back(alias);
  char text[1024];
  const size_t got = vfs_read(stream, text, sizeof text - 1);
  text[got] = 0;
  vfs_close(stream);
  char *target = nullptr;
  cut_white_space(text, &target);
  // A chain of links is followed a few steps only; a loop ends at white,
  // since each link's alias exists before its target is asked for.
  if (state.link_depth >= 16 || !texture_name_safe(target, "texture link")) return 0;
  state.link_depth++;
  const uint32_t id = texture_load(target);
  state.link_depth--;
  // The alias takes the name of the entry actually found, so a chain of links collapses to one
  // step. If the target did not load, the alias stays at white.
  if (const texture_entry *e = entry_by_id(id)) state.aliases[index].target = intern_string(e->name.c_str());
  return id;
}

}  // namespace

// Asks about the texture currently bound to GL_TEXTURE_2D, so it must be called between binding
// and unbinding. When the driver stored the level uncompressed or reports no size, the plain
// product is used: 4x4 with 3 channels counts 48.
int64_t texture_level_bytes(int32_t level, int32_t width, int32_t height, int32_t channels) {
  GLint compressed = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_ARB, &compressed);
  if (compressed) {
    GLint size = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, &size);
    if (size > 0) return size;
  }
  return static_cast<int64_t>(width) * height * channels;
}

// Without TEXTURE_NO_MIPMAPS the buffer must hold all levels down to 1x1, packed one after
// another, because the loop reads on past level 0. The pixels stay the caller's. Leaves no texture
// bound.
uint32_t texture_upload(const uint8_t *pixels, int32_t width, int32_t height, int32_t channels, int32_t flags) {
  if (!pixels || width < 1 || height < 1 || (channels != 3 && channels != 4)) return 0;
  const int compressed = (flags & TEXTURE_COMPRESS) && gl_caps.version_major > 1;
  const GLenum format = channels == 4 ? GL_RGBA : GL_RGB;
  const GLenum internal =
      compressed ? (channels == 4 ? GL_COMPRESSED_RGBA_ARB : GL_COMPRESSED_RGB_ARB) : format;
  GLuint id = 0;
  glGenTextures(1, &id);
  if (!id) return 0;
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (flags & TEXTURE_REPEAT_S) ? GL_REPEAT : GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (flags & TEXTURE_REPEAT_T) ? GL_REPEAT : GL_CLAMP);
  // Drains errors left by earlier calls, so that the check below speaks only for the edge-clamp
  // attempt. The bound of 32 prevents an endless loop if the error never clears.
  for (int k = 0; k < 32 && glGetError() != GL_NO_ERROR; ++k) {
  }
  if (!(flags & TEXTURE_REPEAT_S)) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  if (!(flags & TEXTURE_REPEAT_T)) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  const int no_edge_clamp = glGetError() != GL_NO_ERROR;
  const int mipmaps = !(flags & TEXTURE_NO_MIPMAPS);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  GLint min_filter = mipmaps ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR;
  // Without edge clamping GL_CLAMP stays in force, and linear filtering there mixes in the border
  // colour; nearest sampling within a level avoids that when minifying.
  if (no_edge_clamp) min_filter = mipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);

  GLfloat border[4] = {0, 0, 0, 0};
  if (channels == 3) {
    // The commonest edge colour, in 8 levels a channel, so that GL_CLAMP's
    // border blends in as little as possible.
    static int32_t bins[512];
    // The array is static and keeps the previous texture's counts unless cleared.
    memset(bins, 0, sizeof bins);
    auto add = [&](int32_t x, int32_t y) {
      const uint8_t *p = pixels + (static_cast<size_t>(y) * width + x) * 3;
      // Each channel is scaled to 0..7 and packed as one base-8 number, red lowest: (255, 128, 0)
      // gives 7 + 8 * 3 = 31. The decoding below turns 31 back into 7/7, 3/7 and 0.
      bins[(p[0] * 7 / 255) + 8 * (p[1] * 7 / 255) + 64 * (p[2] * 7 / 255)]++;
    };
    for (int32_t x = 0; x < width; ++x) {
      add(x, 0);
      add(x, height - 1);
    }
    for (int32_t y = 0; y < height; ++y) {
      add(0, y);
      add(width - 1, y);
    }
    int32_t best = -1, best_count = 0;
    for (int32_t b = 0; b < 8; ++b)
      for (int32_t g = 0; g < 8; ++g)
        for (int32_t r = 0; r < 8; ++r) {
          const int32_t k = r + 8 * g + 64 * b;
          // The strict comparison lets the lowest bin index win a tie.
          if (bins[k] > best_count) {
            best_count = bins[k];
            best = k;
          }
        }
    if (best >= 0) {
      border[0] = static_cast<float>(best % 8) / 7.0f;
      border[1] = static_cast<float>(best / 8 % 8) / 7.0f;
      border[2] = static_cast<float>(best / 64) / 7.0f;
    }
  }
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);

  // Rows are packed without padding. A 2-pixel RGB row is 6 bytes, and GL's default alignment of 4
  // would step 8 and skew the picture.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  int64_t bytes = 0;
  const uint8_t *level_pixels = pixels;
  for (int32_t level = 0, w = width, h = height;; ++level) {
    glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(internal), w, h, 0, format, GL_UNSIGNED_BYTE, level_pixels);
    bytes += compressed ? texture_level_bytes(level, w, h, channels) : static_cast<int64_t>(w) * h * channels;
    // An 8x2 picture sends 8x2, 4x1, 2x1 and 1x1, the shorter side staying at 1 until the longer
    // one gets there.
    if (!mipmaps || (w == 1 && h == 1)) break;
    level_pixels += static_cast<size_t>(w) * h * channels;
    w = half(w);
    h = half(h);
  }
  // Tells GL that level 0 is the whole chain, as no others were supplied.
  if (!mipmaps) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  state.live[id] = bytes;
  texture_memory_bytes += bytes;
  return id;
}

uint32_t texture_create(const uint8_t *pixels, int32_t width, int32_t height, int32_t channels) {
  return texture_upload(pixels, width, height, channels, 0);
}

uint32_t texture_create_nomip(const uint8_t *pixels, int32_t width, int32_t height, int32_t channels) {
  return texture_upload(pixels, width, height, channels, TEXTURE_NO_MIPMAPS);
}

// Resampling comes before dropping, so the skipped levels are those of the enlarged chain: 300x300
// becomes 512x512, and a drop of 1 then uploads 256x256. A power-of-two picture is uploaded
// straight from the caller's own chain.
uint32_t texture_upload_fit(const uint8_t *pixels, int32_t width, int32_t height, int32_t channels, int32_t drop,
                            int32_t flags) {
  if (!pixels || !image_size_valid(width, height)) return 0;
  uint8_t *resampled = nullptr;
  const uint8_t *chain = pixels;
  int32_t w = width, h = height;
  if (!is_power_of_two(w) || !is_power_of_two(h)) chain = resampled = resample_to_powers(pixels, width, height, channels, &w, &h);
  for (int32_t skip = levels_to_skip(w, h, drop, 1); skip > 0; --skip) {
    chain += static_cast<size_t>(w) * h * channels;
    w = half(w);
    h = half(h);
  }
  const uint32_t id = texture_upload(chain, w, h, channels, flags);
  free(resampled);
  return id;
}

// Here levels are dropped before resampling, and the GL size limit is not applied. The old buffer
// is freed whenever a new one is returned, so the caller must carry on with the returned pointer
// only. An invalid size returns the buffer and size unchanged.
uint8_t *texture_image_fit(uint8_t *pixels, int32_t *width, int32_t *height, int32_t channels, int32_t drop) {
  if (!pixels || !image_size_valid(*width, *height)) return pixels;
  int32_t w = *width, h = *height;
  const int32_t skip = levels_to_skip(w, h, drop, 0);
  size_t offset = 0;
  for (int32_t k = 0; k < skip; ++k) {
    offset += static_cast<size_t>(w) * h * channels;
    w = half(w);
    h = half(h);
  }
  uint8_t *result = pixels;
  if (!is_power_of_two(w) || !is_power_of_two(h)) {
    result = resample_to_powers(pixels + offset, w, h, channels, &w, &h);
    free(pixels);
  } else if (skip > 0) {
    const size_t bytes = chain_bytes(w, h, channels);
    // The kept levels are copied out because a pointer into the middle of the old block could not
    // be passed to free later.
    result = static_cast<uint8_t *>(xmalloc(bytes));
    memcpy(result, pixels + offset, bytes);
    free(pixels);
  }
  *width = w;
  *height = h;
  return result;
}

namespace {

// Opens a texture file and reads its first word, the format tag. Warns
// and returns null when the file cannot be opened or has no tag.
vfs_stream *open_tagged(const char *name, char (&word)[16]) {
  vfs_stream *stream = vfs_open(name, "rb");
  if (!stream) {
    if (debug_level) msg_printf("Can't open texture \"%.900s\"", name);
    return nullptr;
  }
  memset(word, 0, sizeof word);
  // The width of 15 leaves room for the terminator in word. Reading the tag moves the stream on,
  // so the body readers are given the word as well.
  if (vfs_scanf(stream, "%15s", word) != 1) {
    vfs_close(stream);
    warn_undecodable(name);
    return nullptr;
  }
  return stream;
}

// Reads the pixel formats with a text tag ("J6", "J7", "P3", "P6");
// returns 0 (nothing read) for any other tag or a bad body.
int read_tagged_pixels(const char *word, vfs_stream *stream, uint8_t **pixels, int32_t *width, int32_t *height,
                       int32_t *channels) {
  *pixels = nullptr;
  if (strcmp(word, "J7") == 0 || strcmp(word, "J6") == 0) {
    *channels = word[1] == '7' ? 4 : 3;
    if (!image_read_j6j7(word, stream, pixels, width, height, *channels)) *pixels = nullptr;
  } else if (strcmp(word, "P3") == 0 || strcmp(word, "P6") == 0) {
    *channels = 3;
    if (!image_read_ppm(word, stream, pixels, width, height)) *pixels = nullptr;
  }
  return *pixels != nullptr;
}

}  // namespace

uint32_t texture_load(const char *requested) {
  if (!requested) return 0;
  // Taken before loading, so that the difference at the end is what this load added.
  const int64_t start_count = texture_memory_bytes;
  int32_t drop = texture_settings.detail_drop;
  const char *name = requested;
  // The "!" is not part of the cache key: a name asked for with and without it shares one entry,
  // and the first load decides its detail.
  if (*name == '!') {
    ++name;
    drop = 0;
  }
  // One step is enough, since load_link stores the final entry's name. It must come before the
  // cache lookup, which knows only targets.
  for (const texture_alias &a : state.aliases)
    if (strcmp(a.name, name) == 0) {
      name = a.target;
      break;
    }
  if (texture_entry *e = find_entry(name, 1)) {
    // Moves the entry into the current generation so the next purge spares it. Generation 0 must
    // not be overwritten, or a permanent texture would become purgeable.
    if (e->generation != 0 && e->generation != texture_generation) e->generation = texture_generation;
    return e->id;
  }

  char word[16];
  vfs_stream *stream = open_tagged(name, word);
  if (!stream) return 0;
  int32_t flags = flags_from_name(name);
  uint32_t id = 0;
  int32_t width = 0, height = 0;
  uint8_t *pixels = nullptr;
  int32_t channels = 0;
  read_tagged_pixels(word, stream, &pixels, &width, &height, &channels);
  if (strcmp(word, "ANIM1") == 0) {
    id = texture_anim_load(stream, flags);
  } else if (strcmp(word, "LINK") == 0) {
    return load_link(stream, name);
  }
  if (pixels) {
    id = texture_upload_fit(pixels, width, height, channels, drop, flags);
    free(pixels);
    pixels = nullptr;
  }
  vfs_close(stream);

  char *info = nullptr;
  // A known size means a tagged format was recognised, so PNG is tried only when there is neither
  // texture nor size. The PNG reader takes the name, not the stream, which is closed by now.
  if (!id && !(width > 0 && height > 0)) {
    if (!image_read_png(name, &pixels, &width, &height, &channels, &info)) {
      warn_undecodable(name);
      return 0;
    }
    if (info && strstr(info, "[compress]")) flags |= TEXTURE_COMPRESS;
    // Mode 0 clears the flag even if the info text asked for it, mode 2 sets it regardless, and
    // mode 1 leaves the text's choice.
    if (texture_settings.compress_mode == 0) flags &= ~TEXTURE_COMPRESS;
    if (texture_settings.compress_mode == 2) flags |= TEXTURE_COMPRESS;
    id = texture_upload_fit(pixels, width, height, channels, drop, flags);
    free(pixels);
  }
  if (!id) {
    free(info);
    warn_undecodable(name);
    return 0;
  }
  if (width > 0 && height > 0 && (!is_power_of_two(width) || !is_power_of_two(height)))
    msg_printf("Warning: Non power of 2 texture '%.950s'", name);
  // The entry takes over info, which free_entry releases.
  texture_entry *entry = new texture_entry{id, texture_generation, texture_memory_bytes - start_count, info, name};
  state.cache.push_back(entry);
  return id;
}

// Each output pointer may be null; a local then takes its place. Outputs are zeroed first, so a
// failure leaves null and 0. The returned pixels belong to the cache and must not be freed by the
// caller.
int texture_image_load(const char *requested, uint8_t **pixels_out, int32_t *width_out, int32_t *height_out) {
  uint8_t *none = nullptr;
  int32_t zero = 0;
  uint8_t *&pixels_ref = pixels_out ? *pixels_out : none;
  int32_t &width_ref = width_out ? *width_out : zero;
  int32_t &height_ref = height_out ? *height_out : zero;
  pixels_ref = nullptr;
  width_ref = height_ref = 0;
  if (!requested) return 0;
  int32_t drop = texture_settings.detail_drop;
  const char *name = requested;
  if (*name == '!') {
    ++name;
    drop = 0;
  }
  if (texture_image_entry *e = find_image(name)) {
    if (e->generation != 0 && e->generation != texture_generation) e->generation = texture_generation;
    pixels_ref = e->pixels;
    width_ref = e->width;
    height_ref = e->height;
    return 1;
  }
  char word[16];
  vfs_stream *stream = open_tagged(name, word);
  if (!stream) return 0;
  uint8_t *pixels = nullptr;
  int32_t w = 0, h = 0, channels = 0;
  read_tagged_pixels(word, stream, &pixels, &w, &h, &channels);
  vfs_close(stream);
  if (!pixels && !image_read_png(name, &pixels, &w, &h, &channels, nullptr)) {
    warn_undecodable(name);
    return 0;
  }
  pixels = texture_image_fit(pixels, &w, &h, channels, drop);
  if (channels == 3) {
    // With one channel chain_bytes is the pixel count of all levels, so the expansion to opaque
    // RGBA covers the whole chain and not just level 0.
    const size_t count = chain_bytes(w, h, 1);
    uint8_t *rgba = static_cast<uint8_t *>(xmalloc_array(count, 4));
    for (size_t k = 0; k < count; ++k) {
      memcpy(rgba + 4 * k, pixels + 3 * k, 3);
      rgba[4 * k + 3] = 255;
    }
    free(pixels);
    pixels = rgba;
  }
  state.images.push_back(new texture_image_entry{w, h, pixels, texture_generation, name});
  pixels_ref = pixels;
  width_ref = w;
  height_ref = h;
  return 1;
}

const char *texture_name(uint32_t id) {
  const texture_entry *e = entry_by_id(id);
  return e ? e->name.c_str() : nullptr;
}

const char *texture_info_text(uint32_t id) {
  const texture_entry *e = entry_by_id(id);
  return e ? e->info : nullptr;
}

const char *texture_image_name(const uint8_t *pixels) {
  if (!pixels) return nullptr;
  for (const texture_image_entry *e : state.images)
    if (e->pixels == pixels) return e->name.c_str();
  return nullptr;
}

int64_t texture_bytes_of(uint32_t id) {
  auto it = state.live.find(id);
  return it == state.live.end() ? 0 : it->second;
}

// Deletes the GL texture and takes its bytes off the count.
static void delete_gl(uint32_t id) {
  auto it = state.live.find(id);
  if (it == state.live.end()) return;
  texture_memory_bytes -= it->second;
  state.live.erase(it);
  GLuint name = id;
  glDeleteTextures(1, &name);
}

static void free_entry(texture_entry *e) {
  free(e->info);
  delete e;
}

// Drops the cache entry, if there is one, before the GL texture, so a later request for the name
// loads it again. Any pointer from texture_name or texture_info_text for this id is dead
// afterwards.
void texture_delete(uint32_t id) {
  if (!id) return;
  for (size_t k = 0; k < state.cache.size(); ++k)
    if (state.cache[k]->id == id) {
      free_entry(state.cache[k]);
      state.cache.erase(state.cache.begin() + static_cast<ptrdiff_t>(k));
      break;
    }
  delete_gl(id);
}

void texture_purge() {
  // Running from the end keeps the indexes still to be visited valid after each erase. Aliases
  // survive a purge, as they hold names and not ids: a link then reloads its target by name.
  for (size_t k = state.cache.size(); k-- > 0;) {
    texture_entry *e = state.cache[k];
    if (e->generation == 0 || e->generation == texture_generation) continue;
    if (debug_level) msg_printf("deleting tid %d (%.900s)", static_cast<int>(e->id), e->name.c_str());
    delete_gl(e->id);
    free_entry(e);
    state.cache.erase(state.cache.begin() + static_cast<ptrdiff_t>(k));
  }
  for (size_t k = state.images.size(); k-- > 0;) {
    texture_image_entry *e = state.images[k];
    if (e->generation == 0 || e->generation == texture_generation) continue;
    if (debug_level) msg_printf("deleting image %.900s", e->name.c_str());
    free(e->pixels);
    delete e;
    state.images.erase(state.images.begin() + static_cast<ptrdiff_t>(k));
  }
  texture_anim_purge();
}

void texture_reset() {
  for (texture_entry *e : state.cache) free_entry(e);
  for (texture_image_entry *e : state.images) {
    free(e->pixels);
    delete e;
  }
  // The live table covers cached and uncached textures alike, so the entries above are freed
  // without touching GL and each texture is deleted once here.
  for (const auto &live : state.live) {
    GLuint name = live.first;
    texture_memory_bytes -= live.second;
    glDeleteTextures(1, &name);
  }
  state.cache.clear();
  state.images.clear();
  state.aliases.clear();
  state.live.clear();
  state.warned.clear();
  state.link_depth = 0;
  texture_anim_reset();
}
