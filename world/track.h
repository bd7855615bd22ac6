// The loaded track's own records: billboards, statues, the starting gate and
// timing gates, flaggers, lighting and cameras, with the readers and writers
// of their files in the track folder. One track is loaded at a time; its
// record is the program-wide `track`.
#pragma once
#include <cstdint>

#include "core/growable_array.h"

enum {
  TRACK_MAX_START_SLOTS = 160,
  TRACK_MAX_CHECKPOINTS = 256,
  TRACK_MAX_SEQUENCE = 256,
  TRACK_UNTIMED_GATE = 100000,  // sequence entries at or above this are passed, not timed
  TRACK_FLARE_ELEMENTS = 8,
  TRACK_GATE_CAMERAS = 256,
  TRACK_NAME_CHARS = 1023,      // longest name a track file may give
};

// Camera-facing textured quad standing on the terrain.
struct track_billboard {
  float x, y, z;          // base centre; y = terrain height + height offset
  float height;           // the quad spans y .. y + height
  float height_offset;    // as given
  float aspect;           // width / height
  int32_t depth_key;      // the renderer's sort key
  uint32_t texture;       // GL id, 0 when none
  uint8_t r, g, b, a;     // colour, white unless the name carried a colour prefix
  const char *texture_name;  // interned name as given (without colour prefix), null for none
};

// A 3D object with an optional collision shape.
struct track_statue {
  void *model;            // cached model, null when none
  void *shape;            // shape instance owned by the statue, null when none
  uint32_t texture, normal_texture, specular_texture;
  float x, y, z;
  float height_offset;
  float angle;            // heading in radians
  float orientation[3][3];
  float face_distance;    // 2^angle for angle >= 3.25: turned to face the viewer beyond it
  int32_t last_contact_tick;
  // Interned names as given (null for none); the writers use these so that
  // nothing is lost when a texture, model or shape is missing.
  const char *model_name, *texture_name, *shape_name;
};

// One timing gate.
struct track_checkpoint {
  float centre[3];
  float direction[3];     // the direction in which the gate is passed
  float radius;           // feet
  int32_t fallen_rider;   // set every frame by the flagger update
};

struct track_start_slots {
  int32_t count;
  float position[TRACK_MAX_START_SLOTS][3];  // y is the height above ground as given
  float angle[TRACK_MAX_START_SLOTS];        // radians, -pi..pi
  float gate_drop[TRACK_MAX_START_SLOTS];    // owned by the race
  int32_t gate_statue[TRACK_MAX_START_SLOTS];
};

struct track_flagger {
  int32_t billboard;
  uint32_t normal_texture, alternate_texture;
  int32_t checkpoints[4];  // -1 or a checkpoint index
};

struct track_start_flagger {
  int32_t billboard;
  uint32_t textures[5];
  float start[3], end[3];
  float duration;          // seconds from start to end
};

struct track_lap_flagger {
  int32_t billboard;
  uint32_t textures[4];
};

struct track_lighting {
  float sun_vector[3];
  float sun_colour[3];
  float ambient[3];
  float global_ambient[3];
  float near_plane, far_plane;
  int32_t dynamic_lighting;
};

enum { TRACK_FLARE_POINT = 0, TRACK_FLARE_VECTOR = 1 };

struct track_flare {
  float vector[3];          // world point (point flare) or direction (vector flare)
  float screen[2];          // renderer's work values
  float element_values[TRACK_FLARE_ELEMENTS][2];
  float element_colours[TRACK_FLARE_ELEMENTS][3];
  float element_sizes[TRACK_FLARE_ELEMENTS];
  uint32_t element_textures[TRACK_FLARE_ELEMENTS];
  int32_t element_count;
  int32_t kind;
  int32_t visibility;       // renderer's work value
};

struct track_camera {
  float position[3];
  // The aim, kept by the camera code: radians, looking along
  // (sin yaw cos pitch, sin pitch, cos yaw cos pitch); rates in rad/s.
  float yaw, pitch, yaw_rate, pitch_rate;
  float fov;                // degrees
  float auto_fov_size;
};

enum { TRACK_SKY_N, TRACK_SKY_E, TRACK_SKY_S, TRACK_SKY_W, TRACK_SKY_U, TRACK_SKY_FACES };

struct track_state {
  char folder_name[256];
  char display_name[256];

  growable_array billboards;       // track_billboard
  int32_t first_file_billboard;    // first billboard read from "billboards"
  growable_array billboard_sort;   // int32_t, two per billboard
  growable_array statues;          // track_statue
  int32_t first_file_statue;       // first statue read from "statues"
  growable_array statue_grid[64];  // int32_t statue indices per cell
  growable_array flaggers;         // track_flagger
  track_start_flagger start_flagger;
  track_lap_flagger lap_flagger;

  // Timing gates.
  track_start_slots slots;
  track_checkpoint *checkpoints;
  int32_t checkpoint_count;
  int32_t *gate_sequence;          // first-lap entries, then normal-lap entries
  int32_t first_lap_count, normal_lap_count;   // F, N
  int32_t first_lap_timed, normal_lap_timed;   // Ft, Nt

  // Lighting.
  track_lighting lighting;
  uint32_t sky_textures[TRACK_SKY_FACES];
  uint32_t sky_environment;
  float fog_colour[4];
  float fog_density;
  growable_array flares;           // track_flare

  // Cameras.
  growable_array cameras;          // track_camera
  int32_t gate_camera[TRACK_GATE_CAMERAS];  // -1: no camera

  uint32_t map_texture;
  uint8_t digest[20];
};

extern track_state track;


// Empty object lists with room for 16 each (billboards, sort buffer, statues,
// statue grid, flaggers, flares, cameras); start and lap flaggers reset.
void track_objects_create();
// Frees the lists, the statues' shapes and the timing gates.
void track_objects_free();
// Where the track writers save: "@" + folder + "/" + name, which lands in
// the user folder (xmalloc storage the caller frees). With
// track_files_folder set (data tools), that folder + "/" + name instead.
char *track_file_path(const char *name);
extern const char *track_files_folder;
// 1 when a name from a track file or the editor can be stored and written
// back: 1..1023 printable characters, no white space.
int track_name_ok(const char *name);

// Billboards ("billboards").
int32_t track_billboard_add(float x, float height_offset, float z, float height, float aspect, const char *texture_name);
void track_billboards_read(const char *path);
int track_billboards_write();

// Statues ("statues"). A name that is not one word or not a safe file name
// (after a leading "@") is refused with a warning: no statue, result -1.
int32_t track_statue_add(float x, float height_offset, float z, float angle, const char *model_name,
                         const char *texture_name, const char *shape_name);
void track_statue_reseat(track_statue *statue);
void track_statues_read(const char *path);
int track_statues_write();
// texture_load of the name cut at the position with the suffix appended.
uint32_t track_texture_by_suffix(const char *name, int32_t position, const char *suffix);

// Starting gate, timing gates and lap sequences ("timing_gates").
void track_timing_gates_read(const char *path);
int track_timing_gates_write();
void track_timing_gates_free();
// Wraps an angle into -pi..pi.
float track_wrap_angle(float angle);

// Flaggers ("flaggers"; read only).
void track_flaggers_reset();
void track_flaggers_read(const char *path);

// Lighting ("lighting") and cameras ("cameras"); read only.
void track_lighting_read(const char *path);
void track_cameras_read(const char *path);
