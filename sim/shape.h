// Collision shapes: a named list of spheres read from a ".shp" text file,
// loaded once per exact name into a cache kept for the whole run. Each body
// or track object collides through its own copy (an instance) whose
// prototype is the cached shape.
//
// ".shp": the sphere count, then per sphere the centre x, y, z (feet, in the
// owning body's frame), radius, friction, spring and damper, separated by
// any whitespace.
#pragma once
#include <cstdint>

enum {
  // Counts above this are refused (no part or object needs more spheres).
  SHAPE_MAX_SPHERES = 4096,
};

struct shape_sphere {
  float centre[3];
  float radius, friction, spring, damper;
};

// One block of memory: this record, then the spheres, then the name.
struct shape {
  const char *name;
  int32_t count;
  shape_sphere *spheres;
  const shape *prototype;  // null for a cached shape; the cached shape for an instance
  float bound_radius;      // largest |centre| + radius, 0 for no spheres
};
// A copy for one body or object; its owner frees it with one free().
typedef shape shape_instance;

// The cached shape of that exact name, loading the file on first use; null
// when the file is missing or bad (nothing is cached then, so a later call
// tries again) or when the cache is full (the shape is not kept).
const shape *shape_load(const char *name);
// A new instance of the named shape, or null when it cannot be loaded.
shape_instance *shape_instance_create(const char *name);
const char *shape_name(const shape *s);
float shape_bound_radius(const shape *s);

// Most distinct shapes the cache keeps (the default is far above any
// track's needs); lowering it lets a test fill the cache.
void shape_cache_set_limit(int32_t limit);
// Number of cached shapes.
int32_t shape_cache_count();
