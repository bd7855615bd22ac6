// The built-in table of 45 bike models: geometry of the rest pose, masses,
// suspension ranges, gearing, torque curves, pose points and file names.
// Feet, slugs, seconds, radians; the bike faces -z with y up.
#pragma once
#include <cstdint>

enum {
  BIKE_INFO_COUNT = 45,
  BIKE_GEARS = 6,
  BIKE_TORQUE_POINTS = 50,  // 0, 500, ..., 24500 rpm
  BIKE_FILE_NAME_CHARS = 40,
  BIKE_SKIN_POINTS = 9,
};

struct bike_info {
  char name[24];
  char bike_class[8];  // "450f", "250f", "250", "125" or "50"
  float front_axle[3];
  float front_rim_radius, front_tube_radius, front_tyre_mass, front_hub_radius, front_hub_mass;
  float rear_axle[3];
  float rear_rim_radius, rear_tube_radius, rear_tyre_mass, rear_hub_radius, rear_hub_mass;
  float frame_pos[3];
  float frame_mass;
  float frame_box[3];
  float steering_head[3];
  float swingarm_pos[3];
  float swingarm_pivot[3];
  float fork_lower_pos[3];
  float fork_width, fork_length, fork_mass;
  float fork_spring_min, fork_spring_max;
  float fork_preload_min, fork_preload_max;
  float fork_oil_level_min, fork_oil_level_max;
  float fork_compression, fork_rebound, fork_travel;
  float swingarm_mass;
  float shock_spring_min, shock_spring_max;
  float shock_preload_min, shock_preload_max;
  float shock_compression, shock_rebound;
  float swingarm_travel;
  float shock_ratio_top, shock_ratio_bottom;
  float primary_ratio;
  float front_sprocket, rear_sprocket;
  float gear_ratios[BIKE_GEARS];  // <= 0: no such gear
  float engine_inertia;
  float drive_spring, drive_damping;
  float closed_torque[BIKE_TORQUE_POINTS];
  float open_torque[BIKE_TORQUE_POINTS];
  float shift_down_rpm, shift_up_rpm, max_rpm;
  float rider_slide_dir[3];
  float rider_pos[3];
  float rider_slide_min, rider_slide_max;
  float rider_mass;
  char frame_model_file[BIKE_FILE_NAME_CHARS];
  char frame_shape_file[BIKE_FILE_NAME_CHARS];
  char bike_texture_file[BIKE_FILE_NAME_CHARS];
  char fork_upper_model_file[BIKE_FILE_NAME_CHARS];
  char fork_upper_shape_file[BIKE_FILE_NAME_CHARS];
  char fork_lower_model_file[BIKE_FILE_NAME_CHARS];
  char fork_lower_shape_file[BIKE_FILE_NAME_CHARS];
  char swingarm_model_file[BIKE_FILE_NAME_CHARS];
  char swingarm_shape_file[BIKE_FILE_NAME_CHARS];
  char front_wheel_model_file[BIKE_FILE_NAME_CHARS];
  char front_wheel_shape_file[BIKE_FILE_NAME_CHARS];
  char rear_wheel_model_file[BIKE_FILE_NAME_CHARS];
  char rear_wheel_shape_file[BIKE_FILE_NAME_CHARS];
  char wheels_texture_file[BIKE_FILE_NAME_CHARS];
  char head_model_file[BIKE_FILE_NAME_CHARS];
  char head_texture_file[BIKE_FILE_NAME_CHARS];
  char rider_model_file[BIKE_FILE_NAME_CHARS];
  char rider_fp_model_file[BIKE_FILE_NAME_CHARS];
  char rider_shape_file[BIKE_FILE_NAME_CHARS];
  char rider_texture_file[BIKE_FILE_NAME_CHARS];
  char side_plates_model_file[BIKE_FILE_NAME_CHARS];
  char front_plate_model_file[BIKE_FILE_NAME_CHARS];
  char rider_plate_model_file[BIKE_FILE_NAME_CHARS];
  float shoulders[2][3];  // left, right; rider body
  float hips[2][3];       // rider body
  float grips[2][3];      // steering body
  float pegs[2][3];       // frame
  float upper_arm, forearm, thigh, shin;
  const float (*skin_points)[3];  // BIKE_SKIN_POINTS points shared by every model
};

// The 45 models in table order, then an entry whose name is empty (the end).
// Built once on first use; never modified.
const bike_info *bike_info_table();

// The model named exactly so, or null. Old names are not resolved here.
const bike_info *bike_info_find(const char *name);

// Old model names and their current ones ("crf250" -> "crf250(2008)", ...).
struct bike_name_alias {
  const char *old_name;
  const char *current_name;
};
enum { BIKE_NAME_ALIAS_COUNT = 4 };
extern const bike_name_alias bike_name_aliases[BIKE_NAME_ALIAS_COUNT];
// The current name for an old one (exact match), else the name itself.
const char *bike_name_resolve_alias(const char *name);

// Setup values in menu units for adjustment t (clamped to 0..1).
float bike_info_fork_spring_kg_mm(const bike_info *info, float t);  // one fork leg
float bike_info_fork_preload_mm(const bike_info *info, float t);
float bike_info_fork_oil_level_mm(const bike_info *info, float t);
float bike_info_shock_spring_kg_mm(const bike_info *info, float t);
float bike_info_shock_preload_mm(const bike_info *info, float t);
float bike_info_front_sprocket(const bike_info *info);
float bike_info_rear_sprocket(const bike_info *info);
