// What the world's code asks of the layers above it, as one table of
// functions: the renderer's textures, models and loading screen, the
// simulation's collision shapes and object placement, the race's line
// tables, the shell's track list and the editor's start and end, the GL
// entry points of the terrain's set-up. Each upper folder fills its entries
// from its `<folder>_install()`, which start-up calls in layer order; nothing
// else writes the table. The headless default (in force until then, and in
// tests and tools) has no null entry, so callers never test for one: nothing
// loads, shapes are absent, objects stand upright, the loading screen only
// logs its text.
#pragma once
#include <cstdint>

struct terrain_state;
struct velk_window;

struct world_services_table {
  // --- The renderer: textures and models -----------------------------------
  // GL texture id of an image by virtual path, cached by name; 0 when absent.
  // A leading "!" exempts it from texture-detail reduction.
  uint32_t (*texture_load)(const char *name);
  // RGBA pixels with the mip chain behind level 0, owned by the texture
  // manager; 0 (pixels null, size 0) on failure.
  int (*texture_image_load)(const char *name, uint8_t **pixels, int32_t *width, int32_t *height);
  // The ".info" text kept with a texture, or null.
  const char *(*texture_info_text)(uint32_t id);
  // Name a texture was loaded under; null for an unknown id (0 included).
  const char *(*texture_name)(uint32_t id);
  // Name an in-memory image was loaded under.
  const char *(*texture_image_name)(const uint8_t *pixels);
  // Mipmapped, edge-clamped texture from an image with its whole mip chain.
  uint32_t (*texture_create)(const uint8_t *pixels, int32_t width, int32_t height, int32_t channels);
  uint32_t (*texture_create_nomip)(const uint8_t *pixels, int32_t width, int32_t height, int32_t channels);
  uint32_t (*texture_create_number_plate)(const char *text, int32_t width, int32_t height, const uint8_t background[3],
                                          const uint8_t foreground[3]);
  void (*texture_delete)(uint32_t id);
  // Frees the textures and models of older generations.
  void (*texture_purge)();
  // Cached ".jm" model by virtual path, or null when it cannot be loaded.
  void *(*model_get)(const char *name);
  const char *(*model_name)(const void *model);
  void (*model_purge)();
  // Viewport and perspective for the loading screen.
  void (*render_set_projection)(int32_t width, int32_t height, float fov_degrees);
  // Draws the loading screen with the text as its message line (inside a frame).
  void (*hud_draw_loading_screen)(const char *text);
  // The GL fog state: exponential fog of that density and colour.
  // Headless: nothing.
  void (*fog_apply)(const float colour[4], float density);
  // The renderer's incremental level-of-detail error pass over the terrain;
  // returns 1 when complete. Headless it does nothing and returns 1.
  int (*terrain_lod_errors_step)(terrain_state *terrain, int32_t budget);
  // GL entry points of the terrain's set-up (GLsizei, GLuint, GLenum).
  // Headless: no framebuffer is made (ids come back 0), nothing else happens.
  void (*gen_framebuffers)(int32_t count, uint32_t *ids);
  void (*delete_framebuffers)(int32_t count, const uint32_t *ids);
  // Minification of a terrain placeholder texture (mode below). Headless: nothing.
  void (*placeholder_filter)(uint32_t id, int32_t mode);

  // --- The simulation: statues' shapes and placement -----------------------
  void *(*shape_instance_create)(const char *name);
  void (*shape_instance_free)(void *shape);
  // Orientation of an object standing on the ground at (x, z) turned by
  // angle; headless upright with the yaw only (3.25 or more: no turn).
  void (*orient_on_terrain)(float out[3][3], float x, float z, float angle);
  // Empties the statue grid and adds every statue to it (headless: emptied).
  void (*statue_grid_rebuild)();
  // File name of a statue's shape instance (headless: null).
  const char *(*shape_file_name)(const void *shape);
  // Hands particle pool node `node` its billboard.
  void (*particle_billboard_set)(int32_t node, int32_t billboard);

  // --- The race: racing-line tables ----------------------------------------
  // Called when a track with timing gates is read (Ft and Nt timed sections).
  void (*line_tables_make)(int32_t first_lap_timed, int32_t normal_lap_timed);
  // Called when the timing gates are freed (track unload, the next read).
  void (*line_tables_free)();

  // --- The shell and the editor --------------------------------------------
  // The track list's display name of a folder, or null when it is not listed.
  const char *(*display_name)(const char *folder);
  // The editor's start and end; called only while
  // track_load_settings.editor_enabled is set.
  void (*editor_open)(velk_window *window, terrain_state *terrain);
  void (*editor_close)();
  // Called after each numbered step of a track load (1..22) that ran; for profiling.
  void (*step_done)(int32_t step);
};
extern world_services_table world_services;
// Restores the headless table.
void world_services_reset();

// GL capabilities as the renderer's probe found them; until then (and in
// tests) none.
// Placeholder filter modes: nearest; linear-mipmap-nearest over the uploaded
// chain; the same with the levels generated now by the framebuffer-object
// extension; the same with the driver's automatic generation (SGIS).
enum {
  WORLD_FILTER_NEAREST = 0,
  WORLD_FILTER_MIPMAPS = 1,
  WORLD_FILTER_MIPMAPS_GENERATED = 2,
  WORLD_FILTER_MIPMAPS_AUTOMATIC = 3,
};

struct world_settings_record {
  int32_t framebuffer_objects;  // "GL_EXT_framebuffer_object"
  int32_t generate_mipmap;      // "GL_SGIS_generate_mipmap"
  int32_t shader_programs;      // shader programs were built and are in use
};
extern world_settings_record world_settings;

// Texture manager counters that racing and the track code read and adjust.
extern int64_t texture_memory_bytes;
extern int32_t texture_generation;
extern int32_t model_generation;
