// The scene renderer: one camera's 3D world once a frame (animated signs,
// sky box, fog, sun, terrain (the sky box after the terrain where it can
// wait, drawn only on the pixels left uncovered), riders opaque then fading, statues,
// billboards back to front, debug racing lines, lens flares), the per-frame
// drawing counters, and the pure parts it is built from: billboard keys,
// sorting and texture grouping, rider opacity, and the start and lap boards.
#pragma once
#include <cstdint>

struct track_billboard;

// Six per-frame counters for the statistics overlay. The ground-polygon
// and decal counts are the terrain renderer's.
struct render_stats_record {
  int64_t ground_polygons;
  int64_t model_polygons;
  int32_t billboards;
  int32_t decals;
  int32_t texture_changes;
  int32_t shader_changes;
};
extern render_stats_record render_stats;

// The settings the scene reads, filled by the shell (render cannot read the
// settings records themselves).
struct scene_settings_record {
  int32_t hide_rider = 1;          // the watched rider's own model hidden in the rider view
  float ghost_fade_distance = 10;  // feet
  int32_t lens_flare = 1;
  int32_t billboard_optimize_lookahead = 8;
  int32_t model_detail = 50;
  int32_t fugly = 0;        // --fugly: no sky, colour cleared
  int32_t super_debug = 0;  // --super-debug: racing lines drawn
  int32_t shaders_in_use = 0;
  int32_t view_slot = -1;   // the viewed rider slot (spectators see it)
  int32_t time_passes = 0;  // benchmarks: each pass finished and timed
  int32_t sky_first = 0;    // the sky always before the terrain (tests compare the two orders)
};
extern scene_settings_record scene_settings;

// Seconds spent in each pass while scene_settings.time_passes is set
// (glFinish after each, so the driver's work counts where it was asked for).
enum scene_pass {
  SCENE_PASS_SETUP,   // boards, animations, terrain textures, projection, the sky drawn first
  SCENE_PASS_GROUND,  // the terrain, and the sky when it waits for the terrain
  SCENE_PASS_RIDERS,
  SCENE_PASS_STATUES,
  SCENE_PASS_BILLBOARDS,
  SCENE_PASS_FADING,
  SCENE_PASS_FLARES,
  SCENE_PASSES,
};
extern double scene_pass_seconds[SCENE_PASSES];

// Where the terrain is drawn from (the terrain renderer fills these; until
// it does, a coarse mesh of the heights is drawn for the ground).
struct scene_ground_hooks_record {
  void (*update_textures)();  // before the projection
  void (*draw)();             // inside the scene, depth comparison GL_ALWAYS
};
extern scene_ground_hooks_record scene_ground_hooks;

// Draws the scene from position with rotation (row by row; columns right,
// up, back) and fov (degrees) into the current frame; watched_slot is the
// rider whose first-person view this is (-1: none). Returns with the
// model-view at identity and the depth comparison GL_ALWAYS.
void render_scene(const float position[3], const float rotation[9], float fov, int32_t watched_slot);

// Takes the current window's depth buffer size, which the sky's late
// drawing checks every frame (render_gl_start calls it for each window the
// renderer starts on).
void scene_gl_start();
// The depth buffer size the scene draws with (asked of GL if not yet taken).
int32_t scene_depth_bits();
// 1 when no point of the box from lo to hi can reach the cleared depth (1)
// in a buffer of depth_bits, seen from camera under a perspective
// projection with those near and far planes; 0 otherwise (also without a
// near plane or depth buffer, with the planes out of order, a NaN camera).
int scene_depth_below_clear(const float camera[3], const float lo[3], const float hi[3], double near_plane,
                            double far_plane, int32_t depth_bits);

// 0 when the sphere lies wholly outside the view render_scene is drawing
// (the viewer's position and rotation, the projection's extents and
// planes); 1 otherwise, also for a NaN centre or radius.
int scene_sphere_in_view(const float centre[3], float radius);

// ---- debug racing lines (--super-debug)

// A line point's alpha: 1 - 0.001 x its squared distance from the camera,
// held to 0.0625..1 (NaN gives 0.0625).
float scene_lines_alpha(const float point[3], const float camera[3]);
// One white line strip through the samples of every recorded line of the
// first lap's gate sections; texturing off, blended, no depth writes (depth
// writes on and blending off afterwards).
void scene_lines_draw(const float camera[3]);

// ---- billboards (pure)

// floor((z . p + lift) x 1024 + 2^24): the billboard's sort key, and the
// camera's with lift 0 at the camera position.
int32_t scene_billboards_key(const float back[3], const float p[3], float lift);
// Keys every drawable billboard (texture and alpha; the first particles
// lifted by their width), lists those in front of the camera, sorts them
// farthest first (stable radix sort over the key bytes) and ends the list
// with -1. sort holds 2 x count ints. Returns the number listed.
int32_t scene_billboards_sort(track_billboard *billboards, int32_t count, int32_t particles, const float back[3],
                              const float camera[3], int32_t *sort);
// Moves billboards of the same texture together within the lookahead,
// where no billboard in between overlaps the candidate as seen from eye.
void scene_billboards_group(int32_t *list, const track_billboard *billboards, const float right[3],
                            const float eye[3], int32_t lookahead);
// The horizontal right axis from the camera's back axis; 0 when looking
// straight up or down (no billboards then).
int32_t scene_billboards_right(const float back[3], float right[3]);
// 1 when the billboard's quad, its corners as the pass draws them (r the
// right axis), lies wholly outside one plane of the current view.
int32_t scene_billboards_out_of_view(const track_billboard &billboard, const float right[3]);
// The billboard pass (GL): keys, sorts and groups the track's billboards for
// the camera (rotation as render_scene takes it) and draws those in view.
void scene_billboards_draw(const float rotation[9], const float camera[3]);
// Texture binds a walk of the list costs (a bind whenever the texture changes).
int32_t scene_billboards_binds(const int32_t *list, const track_billboard *billboards);

// ---- riders and boards (pure)

// The ghost's opacity at distance d from the player with fade distance G:
// invisible within G/2, opaque from G (and always opaque for G <= 0).
float scene_opacity_ghost(float d, float fade_distance);
// Whether a remote rider is hidden by the online rules given what is known
// of it and of the own rider.
struct scene_remote_situation {
  int32_t own_slot_has_rider;
  int32_t is_own_slot;
  float seconds_since_state;
  int32_t order_count;
  float seconds_since_drop;
  float off_course_bias;
  int32_t own_racing;     // own rider not finished, past a gate, on course at its last four passes
  int32_t remote_out;     // remote finished, past no gate, or off course at one of its last four
};
int32_t scene_opacity_remote_hidden(const scene_remote_situation *s);
// Fills the 160 opacities of this frame from the race.
void scene_opacity_fill(float opacity[160]);

// The start board at race time T (seconds) with start sequence S: which of
// its five textures shows and how far (0..1) it has moved from A to B.
int32_t scene_boards_start_texture(float T, float S, float duration, float *moved);
// The leader's lap from its gates passed (F first-lap, N normal-lap gates).
int32_t scene_boards_leader_lap(int32_t gates, int32_t F, int32_t N);
// The lap board's texture (0..3) for the leader's lap.
int32_t scene_boards_lap_texture(int32_t lap, int32_t final_lap, int32_t halfway_lap);
// Moves the start board, changes both boards' textures (with their
// animations) as the race goes on.
void scene_boards_update();

void scene_reset();
