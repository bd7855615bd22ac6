// The default models and their textures: bikes by class (frame, fork,
// swing arm, plates; the wheels shared), the skinned rider (nine bones, in
// the rest pose of the bike table's skin points), its first-person body, its
// back plate and head, and the default track's statues with coarser
// variants. Everything is built in memory (the tests look at it there) and
// written by modelgen_write_* into a data folder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "jm_write.h"
#include "track_art.h"

struct bike_info;

struct modelgen_model {
  std::string file;  // path inside the data folder
  std::vector<jm_mesh> meshes;
  int32_t bone_count = 0;
};

struct modelgen_image {
  std::string file;
  art_canvas canvas;
  std::string info;  // text of the ".info" companion, empty for none
};

// Bones of the rider model, in the order the pose hands them over.
enum {
  RIDER_BONE_FOREARM_L,
  RIDER_BONE_FOREARM_R,
  RIDER_BONE_UPPER_ARM_L,
  RIDER_BONE_UPPER_ARM_R,
  RIDER_BONE_SHIN_L,
  RIDER_BONE_SHIN_R,
  RIDER_BONE_THIGH_L,
  RIDER_BONE_THIGH_R,
  RIDER_BONE_TORSO,
  RIDER_BONES,
};

// Whether a model stem has a four-stroke engine, from the classes of the
// table's models that use it.
int modelgen_four_stroke(const char *stem);
// Every distinct stem of the bike table, in table order.
std::vector<std::string> modelgen_stems();

std::vector<modelgen_model> modelgen_bike_models(const bike_info &b, const std::string &stem);
std::vector<modelgen_model> modelgen_wheel_models(const bike_info &b);
std::vector<modelgen_model> modelgen_rider_models(const bike_info &b);
// The default track's statues ("rabbithill/hay.jm" and its variants, ...).
std::vector<modelgen_model> modelgen_statue_models(const std::string &folder);

// Bike textures by stem (with the plate colours in ".info"), wheels, rider.
std::vector<modelgen_image> modelgen_stock_images();
std::vector<modelgen_image> modelgen_statue_images(const std::string &folder);

// Every stock model (bikes of every stem, wheels, rider).
std::vector<modelgen_model> modelgen_stock_models();

// Write into the data folder; 1 on success.
int modelgen_write_models(const std::string &data_folder, const std::vector<modelgen_model> &models);
int modelgen_write_images(const std::string &data_folder, const std::vector<modelgen_image> &images);
