// Ground types: what each tile of the terrain is made of. A type carries its
// texture, friction and rolling-resistance curves for the wheel contacts, up
// to four roost sets for the dirt the wheels throw, erosion parameters for
// ruts, and a transition code for the editor's tile brush.
#pragma once
#include <cstdint>

struct terrain_state;
struct vfs_stream;

enum {
  GROUND_TYPE_MAX = 256,
  GROUND_CURVE_POINTS = 8,
  GROUND_ROOST_SETS = 4,
  GROUND_ERODE_PARAMS = 8,
};

// Smallest speed a curve point may have; a speed of 0 ends a curve.
#define GROUND_CURVE_MIN_SPEED 9.5367431640625e-07f

// Indexes into a type's erosion parameters.
enum ground_erode_index {
  ERODE_DEPTH = 0,
  ERODE_LOWER,
  ERODE_UPPER,
  ERODE_DISPLACEMENT,
  ERODE_RADIUS,
  ERODE_MAX_SLOPE,
  ERODE_OFF_SPEED,
  ERODE_ON_SPEED,
};

// Roost set modes.
enum { ROOST_MODE_UNUSED = 0, ROOST_MODE_ROOST = 1, ROOST_MODE_SPLASH = 2 };

// One roost parameter set (the emitter reads the numbers; the ground types
// only store them).
struct tileinfo_roost {
  int32_t mode;
  int32_t texture;  // GL id of the particle texture
  float count;
  float dig;
  float slip_threshold;
  float slow_angle;
  float fast_angle;
  float slow_speed;
  float fast_speed;
  float size;
  float grow;
  float drag;
  float vscale;
  float randomize;
  uint8_t r, g, b, a;
  int8_t fade_r, fade_g, fade_b, fade_a;  // colour change per simulation step
};

// Friction against speed: points sorted by ascending speed; the entry after
// the last given point has speed 0.
struct friction_curve {
  float values[GROUND_CURVE_POINTS];
  float speeds[GROUND_CURVE_POINTS];
};

// Rolling resistance (two values per point) against speed, as above.
struct roll_resist_curve {
  float values[GROUND_CURVE_POINTS][2];
  float speeds[GROUND_CURVE_POINTS];
};

// The roost set every type starts with (mode unused, texture "@roost.png").
void ground_roost_defaults(tileinfo_roost *roost);
// Reads a "tileinfo" stream into the terrain's ground-type tables, then
// computes the transition codes. Problems are warnings; always 1.
int tileinfo_parse(terrain_state *terrain, vfs_stream *stream);
// Reads a legacy "texturelist" stream the same way. Always 1.
int texturelist_parse(terrain_state *terrain, vfs_stream *stream);
// Transition code of a type from its base name and the base names of all
// types; -1 when the name is not a transition name.
int32_t tileinfo_transition_code(const char *name, const char *const *names, int32_t count);
// Parses one "roost" argument (tokens edited in place) into the set.
void tileinfo_parse_roost(tileinfo_roost *roost, char *text);
// Reads "tilemap" from the stream into the terrain's tile map, bounding
// every byte by the type count; 1, or 0 (with a warning) when it is short.
int tilemap_read(terrain_state *terrain, vfs_stream *stream);
// Writes the tile map as "tilemap" into the folder (under a temporary name,
// then renamed); 1 when all of it was written.
int tilemap_write(const terrain_state *terrain, const char *folder);
// Makes sure a terrain has at least one ground type (a default one, with a
// warning, when the track defined none).
void ground_types_ensure_one(terrain_state *terrain);
