/*
 * Builds the default track in memory and writes its data folder one kind of file at a time. The
 * prepare call must come first: it derives the layout and then the ground, and the write steps
 * take that build as const. The height, shading and tile map steps share the global terrain
 * record, filled by whichever of them runs first. The full write runs the steps from a table and
 * stops at the first that returns 0.
 */
#include "rabbithill.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/intern.h"
#include "core/xmalloc.h"
#include "ground_textures.h"
#include "track_art.h"
#include "track_furniture.h"
#include "world/ground_types.h"
#include "world/image.h"
#include "world/terrain.h"
#include "world/terrain_surface.h"

namespace {

// The exponent gives 2 << 9 = 1024 cells a side, hence 1025 points.
const int kExponent = 9;      // 1025 x 1025 points
const float kSpacing = 2.0f;  // feet: a 2048 ft field
const int kTextureSize = 256;

// Indexed by ground type number, so the names must stay in the order of the ground types; the
// texture lines in the tileinfo text must use the same names.
const char *const kTextureNames[GROUND_COUNT] = {"grass.png", "dirt.png", "sand.png", "hardpack.png"};

// The game's terrain record filled from the build, so that its own writers
// write the files. The record is the program's one terrain.
terrain_state *fill_terrain(const rabbithill_build &build) {
  terrain_state *t = &world_terrain;
  // Heights already present mean the record is filled, and it is returned unchanged even if
  // another build is passed, so one run of the program can serve only one build.
  if (!t->heights) {
    int32_t grid = build.ground.grid;
    size_t points = (size_t)grid * grid;
    t->grid_exponent = build.exponent;
    t->grid_size = grid;
    t->cell_spacing = build.spacing;
    // A tile covers two cells a side, 4 feet at the spacing used here.
    t->tile_size = 2 * build.spacing;
    // There is one gap fewer than points: 1024 gaps of 2 feet make 2048 feet.
    t->field_size = (float)(grid - 1) * build.spacing;
    t->heights = (float *)xmalloc_array(points, sizeof(float));
    memcpy(t->heights, build.ground.heights.data(), points * sizeof(float));
    // Shading takes three bytes per point, so the build's shading must hold at least points * 3
    // bytes for the copy below.
    t->shading = (uint8_t *)xmalloc_array(points, 3);
    memcpy(t->shading, build.ground.shading.data(), points * 3);
    t->tile_map = (uint8_t *)xmalloc(build.ground.tile_map.size());
    memcpy(t->tile_map, build.ground.tile_map.data(), build.ground.tile_map.size());
    t->folder = intern_string(build.folder.c_str());
  }
  return t;
}

}  // namespace

void rabbithill_prepare(rabbithill_build *build, const std::string &folder) {
  build->folder = folder;
  build->exponent = kExponent;
  build->spacing = kSpacing;
  // 2 << 9 is 1024 cells, times 2 feet gives 2048, the same width fill_terrain later derives from
  // the grid; change the exponent or spacing through the constants so both stay equal.
  float field = (float)(2 << kExponent) * kSpacing;
  build->layout = track_layout_rabbithill(field);
  // The ground is shaped from the layout, so the layout has to be complete before this call.
  build->ground = track_ground_build(build->layout, kExponent, kSpacing);
}

int rabbithill_write_heights(const rabbithill_build &build) { return terrain_save_heights(fill_terrain(build)); }

int rabbithill_write_shading(const rabbithill_build &build) {
  terrain_state *t = fill_terrain(build);
  return terrain_surface_save_shading(t, t->folder);
}

int rabbithill_write_tilemap(const rabbithill_build &build) {
  terrain_state *t = fill_terrain(build);
  return tilemap_write(t, t->folder);
}

int rabbithill_write_tileinfo(const rabbithill_build &build) {
  // Friction falls off a little with speed; rolling resistance rises with
  // it. Loose ground (sand) drags most and throws the most roost; grass is
  // slippery; the start's hardpack grips best and barely ruts.
  std::string text;
  // Each ground type is one block of lines closed by addtile, and the blocks follow the order of
  // kTextureNames. The last number of a friction or roll_resist line is the speed it applies to,
  // so lines of one kind are listed with rising speed.
  text +=
      "texture @rabbithill/grass.png\n"
      "friction 0.85 1\n"
      "friction 0.72 60\n"
      "roll_resist 7 18 1\n"
      "roll_resist 9 24 80\n"
      "roost count=4 dig=0.4 size=0.2 grow=3 drag=0.6 r=88 g=124 b=58 a=230 fade_a=-300\n"
      "erode_depth 0.3\n"
      "erode_lower 60\n"
      "erode_upper 170\n"
      "erode_radius 3\n"
      "addtile\n";
  // Dirt has three friction points, falling from 1.1 to 0.95, and two roost lines, the second with
  // fewer, larger and fainter particles.
  text +=
      "texture @rabbithill/dirt.png\n"
      "friction 1.1 1\n"
      "friction 1.02 40\n"
      "friction 0.95 90\n"
      "roll_resist 6 16 1\n"
      "roll_resist 8 20 80\n"
      "roost count=12 dig=1.2 size=0.25 grow=4 drag=0.5 r=122 g=90 b=62 a=255 fade_a=-256\n"
      "roost count=3 dig=0.5 size=0.6 grow=6 drag=0.8 vscale=0.5 r=150 g=128 b=100 a=120 fade_a=-128\n"
      "erode_depth 1\n"
      "erode_lower 50\n"
      "erode_upper 150\n"
      "erode_displacement 2\n"
      "erode_radius 4\n"
      "addtile\n";
  // Sand has the highest roll_resist values and the largest erode_depth of the four, and is the
  // only block that sets slip_threshold and erode_max_slope.
  text +=
      "texture @rabbithill/sand.png\n"
      "friction 0.78 1\n"
      "friction 0.7 50\n"
      "roll_resist 18 38 1\n"
      "roll_resist 22 46 80\n"
      "roost count=20 dig=2 slip_threshold=3 size=0.2 grow=5 drag=0.4 r=204 g=182 b=132 a=255 fade_a=-200\n"
      "erode_depth 2\n"
      "erode_lower 30\n"
      "erode_upper 120\n"
      "erode_displacement 3\n"
      "erode_radius 5\n"
      "erode_max_slope 0.4\n"
      "addtile\n";
  text +=
      "texture @rabbithill/hardpack.png\n"
      "friction 1.2 1\n"
      "friction 1.12 60\n"
      "roll_resist 4 12 1\n"
      "roll_resist 5 14 80\n"
      "roost count=3 dig=0.3 size=0.15 r=140 g=120 b=98 a=200 fade_a=-400\n"
      "erode_depth 0.2\n"
      "erode_lower 80\n"
      "erode_upper 200\n"
      "addtile\n";
  return art_write_text(build.folder + "/tileinfo", text);
}

int rabbithill_write_ground_textures(const rabbithill_build &build) {
  for (int type = 0; type < GROUND_COUNT; ++type) {
    std::vector<uint8_t> rgb = ground_texture_make(type, kTextureSize);
    // The PNG writer takes rows bottom to top.
    std::vector<uint8_t> flipped(rgb.size());
    // Row y of the flipped copy comes from row 255 - y, so its row 0 is the bottom of the picture.
    size_t stride = (size_t)kTextureSize * 3;
    for (int y = 0; y < kTextureSize; ++y)
      memcpy(&flipped[(size_t)y * stride], &rgb[(size_t)(kTextureSize - 1 - y) * stride], stride);
    std::string path = build.folder + "/" + kTextureNames[type];
    // The first failed image ends the step; textures written before it stay in the folder.
    if (!image_write_png_rgb(path.c_str(), flipped.data(), kTextureSize, kTextureSize)) return 0;
  }
  return 1;
}

int rabbithill_write_all(const rabbithill_build &build) {
  // Each entry pairs a writer, which returns 0 on failure, with the words that name it in the
  // error message.
  struct step {
    const char *what;
    int (*write)(const rabbithill_build &);
  };
  const step steps[] = {
      {"heights", rabbithill_write_heights},   {"shading", rabbithill_write_shading},
      {"tilemap", rabbithill_write_tilemap},   {"tileinfo", rabbithill_write_tileinfo},
      {"ground textures", rabbithill_write_ground_textures},
      {"object art", rabbithill_write_object_art},
      {"timing gates, statues and billboards", rabbithill_write_objects},
      {"flaggers", rabbithill_write_flaggers},
      {"shadows", rabbithill_write_shadows},
      {"decals", rabbithill_write_decals},
      {"lighting", rabbithill_write_lighting},
      {"cameras", rabbithill_write_cameras},
      {"map", rabbithill_write_map},
      {"description", rabbithill_write_desc},
  };
  // A failure skips the remaining steps but removes nothing, so the folder may then hold only part
  // of the track.
  for (const step &s : steps)
    if (!s.write(build)) {
      fprintf(stderr, "trackgen: writing the %s of %s failed\n", s.what, build.folder.c_str());
      return 0;
    }
  return 1;
}
