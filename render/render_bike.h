// Drawing one bike with its rider: the rigid parts at their bodies, the
// skinned rider bent by the pose, the head and the number plates, then an
// additive reflection pass for the shiny parts.
#pragma once
#include <cstdint>

struct rider;

enum render_bike_mode {
  RENDER_BIKE_NORMAL = 0,
  RENDER_BIKE_WATCHED_HIDDEN = 1,  // the watched rider with hide_rider Yes
  RENDER_BIKE_WATCHED_SHOWN = 2,   // the watched rider with hide_rider No
};

// Parts as the trace names them.
enum render_bike_part {
  RENDER_PART_FRAME,
  RENDER_PART_FORK_UPPER,
  RENDER_PART_FORK_LOWER,
  RENDER_PART_SWINGARM,
  RENDER_PART_FRONT_WHEEL,
  RENDER_PART_REAR_WHEEL,
  RENDER_PART_RIDER,
  RENDER_PART_RIDER_FP,
  RENDER_PART_HEAD,
  RENDER_PART_FRONT_PLATE,
  RENDER_PART_SIDE_PLATES,
  RENDER_PART_RIDER_PLATE,
  RENDER_PARTS,
};

// What the bike drawing reads besides the rider: the fade of a rider leaving
// the race, --super-debug, and the sky's environment texture.
struct render_bike_settings_record {
  float fade_alpha = 1.0f;
  int32_t super_debug = 0;
};
extern render_bike_settings_record render_bike_settings;

// While enabled, every part drawn is recorded (pass 0 lit, 1 reflection);
// render_bike clears it at the start of each call.
struct render_bike_trace_record {
  int32_t enabled;
  int32_t count;
  int32_t parts[64];
  int32_t passes[64];
};
extern render_bike_trace_record render_bike_trace;

void render_bike(rider *r, int32_t mode, const float camera[3]);
// A sphere holding everything render_bike would draw for this rider in this
// mode (every part's every vertex, skinned or not); infinite while the
// robots' path markers are drawn.
void render_bike_bound(rider *r, int32_t mode, float centre[3], float *radius);
// render_bike unless in_view says the rider's bound is wholly out of view;
// the pose is worked out once for both. 1 when the rider was drawn.
int render_bike_in_view(rider *r, int32_t mode, const float camera[3],
                        int (*in_view)(const float centre[3], float radius));
void render_bind_material(uint32_t colour, uint32_t normal_map, uint32_t specular_map);
void render_bind_reflection(uint32_t normal_map);
// Adds the quads of a path marker to an open GL_QUADS batch.
void render_path_marker(const float point[3], const float colour[3], float h);
