/*
 * Reads sphere lists from text files, keeps each loaded shape in one table for the process and
 * hands out copies of them. A load looks in the table first, then reads the file, and stores the
 * result only if there is room. An instance is a byte copy of the cached block whose inner
 * pointers are then set to its own memory. Nothing here removes a stored shape, so the prototype
 * pointer of an instance stays valid.
 */
#include "sim/shape.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/growable_array.h"
#include "core/message_log.h"
#include "core/vfs.h"
#include "core/xmalloc.h"

namespace {

struct shape_cache_state {
  growable_array entries;  // const shape *
  int32_t limit;
};
shape_cache_state shape_cache = {{nullptr, 0, 0, (int32_t)sizeof(const shape *)}, 1 << 16};

// Names are compared byte for byte, so two spellings of one path are loaded and kept as two
// shapes.
const shape *cache_find(const char *name) {
  const shape *const *items = growable_array_items<const shape *>(&shape_cache.entries);
  for (int32_t i = 0; i < shape_cache.entries.count; i++)
    if (std::strcmp(items[i]->name, name) == 0) return items[i];
  return nullptr;
}

// Allocation and copying both rely on this size, and link_block on the same layout. Two spheres
// and a five-letter name need the record, two spheres and 6 bytes, the last for the closing zero.
size_t block_size(int32_t count, size_t name_length) {
  return sizeof(shape) + (size_t)count * sizeof(shape_sphere) + name_length + 1;
}

// Points the record's spheres and name into its own block.
void link_block(shape *s, int32_t count) {
  // The block must already have room for count spheres and the name. With no spheres the name
  // follows the record directly.
  s->spheres = reinterpret_cast<shape_sphere *>(reinterpret_cast<char *>(s) + sizeof(shape));
  s->name = reinterpret_cast<char *>(s->spheres + count);
}

bool finite_all(const float *v, int n) {
  for (int i = 0; i < n; i++)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// Returns a complete shape or null: each failure closes the stream, and a failure after the
// allocation also frees the block. The caller owns the result until it is cached.
shape *read_shape(const char *name) {
  vfs_stream *stream = vfs_open(name, "rb");
  if (!stream) return nullptr;
  int32_t count = 0;
  // A count below 0 or above the limit has no meaning: refuse it.
  if (vfs_scanf(stream, "%d", &count) != 1 || count < 0 || count > SHAPE_MAX_SPHERES) {
    vfs_close(stream);
    return nullptr;
  }
  // It loads, but whatever carries it collides with nothing: say so.
  if (count == 0) msg_printf("Warning: shape file %.900s has no spheres, so it collides with nothing", name);
  const size_t name_length = std::strlen(name);
  shape *s = static_cast<shape *>(xmalloc(block_size(count, name_length)));
  s->count = count;
  s->prototype = nullptr;
  link_block(s, count);
  std::memcpy(const_cast<char *>(s->name), name, name_length + 1);
  float bound = 0.0f;
  for (int32_t i = 0; i < count; i++) {
    shape_sphere &sp = s->spheres[i];
    float v[7];
    if (vfs_scanf(stream, "%f", &v[0]) != 1 || vfs_scanf(stream, "%f", &v[1]) != 1 ||
        vfs_scanf(stream, "%f", &v[2]) != 1 || vfs_scanf(stream, "%f %f %f %f", &v[3], &v[4], &v[5], &v[6]) != 4 ||
        !finite_all(v, 7)) {
      std::free(s);
      vfs_close(stream);
      return nullptr;
    }
    sp.centre[0] = v[0];
    sp.centre[1] = v[1];
    sp.centre[2] = v[2];
    sp.radius = v[3];
    sp.friction = v[4];
    sp.spring = v[5];
    sp.damper = v[6];
    // The farthest point of a sphere from the body's origin. Centre (3, 0, 4) with radius 2
    // reaches 5 + 2 = 7.
    const float reach = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) + sp.radius;
    if (reach > bound) bound = reach;
  }
  s->bound_radius = bound;
  vfs_close(stream);
  return s;
}

}  // namespace

const shape *shape_load(const char *name) {
  if (!name) return nullptr;
  // Looked up before the limit is tested, so a shape already kept is still returned when the cache
  // is full.
  if (const shape *cached = cache_find(name)) return cached;
  shape *s = read_shape(name);
  if (!s) return nullptr;
  // A shape the cache cannot keep would belong to no one.
  if (shape_cache.entries.count >= shape_cache.limit) {
    std::free(s);
    return nullptr;
  }
  if (!shape_cache.entries.data) growable_array_create(&shape_cache.entries, (int32_t)sizeof(const shape *), 16);
  const shape *entry = s;
  growable_array_append(&shape_cache.entries, &entry);
  return s;
}

shape_instance *shape_instance_create(const char *name) {
  const shape *proto = shape_load(name);
  if (!proto) return nullptr;
  const size_t size = block_size(proto->count, std::strlen(proto->name));
  shape_instance *copy = static_cast<shape_instance *>(xmalloc(size));
  // This also copies the prototype's pointers, which still lead into the cached block. Without
  // link_block, changes to the instance's spheres would reach the cached shape and so later
  // instances.
  std::memcpy(copy, proto, size);
  link_block(copy, proto->count);
  // Set after the copy, which brings the cached shape's null with it.
  copy->prototype = proto;
  return copy;
}

const char *shape_name(const shape *s) { return s->name; }
float shape_bound_radius(const shape *s) { return s->bound_radius; }

// Lowering the limit below the present count removes nothing; it only stops new shapes from being
// added. A negative limit counts as 0.
void shape_cache_set_limit(int32_t limit) { shape_cache.limit = limit < 0 ? 0 : limit; }
int32_t shape_cache_count() { return shape_cache.entries.count; }
