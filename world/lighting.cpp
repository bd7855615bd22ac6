// The "lighting" file: sun, ambient light, sky box, lens flares, fog, clip
// planes and whether the terrain is lit dynamically. One keyword per line.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/vfs.h"
#include "world/track.h"
#include "world/track_internal.h"
#include "world/world_services.h"

// Reads the lighting settings of a track into the shared track record, one keyword line at a time.
// track_lighting_read first puts defaults in place, then passes each line to lighting_line, which
// overwrites only the values that parse. Flare elements gather in a pending flare until a
// flare_point or flare_vector line completes it and appends it to the list. Once the lines are
// read, the clip planes are bounded, the sun is scaled to unit length, empty sky slots get default
// textures and the fog is applied.
static const track_lighting default_lighting = {
    {1, 1, 1}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}, {0.2f, 0.2f, 0.2f}, 0.25f, 5000, 0};

// Elements that no line fills stay white with size 1, while everything else is zero.
static void pending_flare_clear(track_flare *flare) {
  memset(flare, 0, sizeof *flare);
  for (int i = 0; i < TRACK_FLARE_ELEMENTS; ++i) {
    flare->element_colours[i][0] = flare->element_colours[i][1] = flare->element_colours[i][2] = 1;
    flare->element_sizes[i] = 1;
  }
}

// Needed because sscanf accepts "nan" and "inf" as numbers.
static int all_finite(const float *values, int count) {
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return 0;
  return 1;
}

// " [ %f %f %f ] " into out when all three read (and are finite).
static int read_vector(const char *argument, float out[3]) {
  float v[3];
  // Reading into a temporary leaves out untouched unless all three numbers are good, so a bad line
  // keeps the earlier value. The closing bracket does not affect the count and may be absent.
  if (sscanf(argument, " [ %f %f %f ]", &v[0], &v[1], &v[2]) != 3 || !all_finite(v, 3)) return 0;
  memcpy(out, v, sizeof v);
  return 1;
}

static void read_number(const char *argument, float *out) {
  float v;
  if (sscanf(argument, "%f", &v) == 1 && std::isfinite(v)) *out = v;
}

// A texture named by the file; a name that is not a safe file name loads nothing.
static uint32_t lighting_texture(const char *name, const char *what) {
  // The 0 for a refused name also marks an empty slot, which track_lighting_read later fills for
  // the sky textures.
  return track_file_name_safe(name, what) ? world_services.texture_load(name) : 0;
}

static void unknown_identifier(const char *keyword) {
  char text[1100];
  // The precision keeps a long keyword from crowding out the closing quote and line feed.
  snprintf(text, sizeof text, "Error reading lighting: Unknown identifier '%.950s'\n", keyword);
  msg_print(text);
}

// One line: the keyword up to the first space or tab, the argument after the
// spaces and tabs that follow, up to the line feed. 0 when the line ends the
// reading (an unknown keyword).
static int lighting_line(char *line, track_flare *pending) {
  char *p = line;
  while (*p == ' ' || *p == '\t') ++p;
  // Blank lines are skipped and reading goes on.
  if (*p == '\n' || *p == 0) return 1;
  char *keyword = p;
  while (*p && *p != ' ' && *p != '\t') ++p;
  char *argument = p;
  if (*p) {
    *p++ = 0;
    while (*p == ' ' || *p == '\t') ++p;
    argument = p;
    char *end = strchr(argument, '\n');
    if (end) *end = 0;
  }
  track_lighting &l = track.lighting;
  static const char *const sky_keywords[TRACK_SKY_FACES] = {"sky_n", "sky_e", "sky_s", "sky_w", "sky_u"};
  for (int face = 0; face < TRACK_SKY_FACES; ++face)
    if (strcmp(keyword, sky_keywords[face]) == 0) {
      track.sky_textures[face] = lighting_texture(argument, "lighting sky");
      return 1;
    }
  if (strcmp(keyword, "sun_vector") == 0) {
    read_vector(argument, l.sun_vector);
  } else if (strcmp(keyword, "sun_color") == 0) {
    read_vector(argument, l.sun_colour);
  } else if (strcmp(keyword, "ambient") == 0) {
    read_vector(argument, l.ambient);
  } else if (strcmp(keyword, "global_ambient") == 0) {
    read_vector(argument, l.global_ambient);
  } else if (strcmp(keyword, "sky_env") == 0) {
    track.sky_environment = lighting_texture(argument, "lighting sky");
  } else if (strcmp(keyword, "flare_element") == 0) {
    float v[6];
    static char name[TRACK_NAME_CHARS + 1];
    // Elements beyond the limit are ignored without ending the reading.
    if (pending->element_count >= TRACK_FLARE_ELEMENTS) return 1;
    // Seven conversions must succeed: six numbers and a name. %1023s stops at white space, so a
    // flare texture name cannot contain spaces, unlike a sky name, which takes the rest of the
    // line. The name buffer must hold at least 1024 characters.
    if (sscanf(argument, " [ %f %f ] [ %f %f %f ] %f %1023s", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], name) != 7 ||
        !all_finite(v, 6))
      return 1;
    // The count rises only after the whole line has parsed, so a bad line leaves no half-filled
    // element.
    int32_t i = pending->element_count++;
    pending->element_values[i][0] = v[0];
    pending->element_values[i][1] = v[1];
    pending->element_colours[i][0] = v[2];
    pending->element_colours[i][1] = v[3];
    pending->element_colours[i][2] = v[4];
    pending->element_sizes[i] = v[5];
    pending->element_textures[i] = lighting_texture(name, "lighting flare");
  } else if (strcmp(keyword, "flare_point") == 0 || strcmp(keyword, "flare_vector") == 0) {
    // Appended with whatever of the position read.
    float v[3] = {pending->vector[0], pending->vector[1], pending->vector[2]};
    // With " [ 5 x" one field reads, so only the first coordinate becomes 5 and the others keep
    // their pending zeros. An empty argument gives a negative count and the loop does nothing.
    int fields = sscanf(argument, " [ %f %f %f ]", &v[0], &v[1], &v[2]);
    for (int k = 0; k < fields && k < 3; ++k)
      if (std::isfinite(v[k])) pending->vector[k] = v[k];
    pending->kind = strcmp(keyword, "flare_point") == 0 ? TRACK_FLARE_POINT : TRACK_FLARE_VECTOR;
    growable_array_append(&track.flares, pending);
    // Clearing must follow the append, or the next flare would start with this one's elements and
    // position.
    pending_flare_clear(pending);
  } else if (strcmp(keyword, "fog") == 0) {
    float v[4];
    // Colour and density change together or not at all.
    if (sscanf(argument, " [ %f %f %f ] %f", &v[0], &v[1], &v[2], &v[3]) == 4 && all_finite(v, 4)) {
      track.fog_colour[0] = v[0];
      track.fog_colour[1] = v[1];
      track.fog_colour[2] = v[2];
      track.fog_density = v[3];
    }
  } else if (strcmp(keyword, "dynamic_lighting") == 0) {
    int value;
    if (sscanf(argument, "%d", &value) == 1) l.dynamic_lighting = value > 0;
  } else if (strcmp(keyword, "near_plane") == 0) {
    read_number(argument, &l.near_plane);
  } else if (strcmp(keyword, "far_plane") == 0) {
    read_number(argument, &l.far_plane);
  } else {
    // An unknown keyword (a "#" line too) ends the reading: files rely on it
    // to keep notes below their settings.
    unknown_identifier(keyword);
    return 0;
  }
  return 1;
}

void track_lighting_read(const char *path) {
  track.lighting = default_lighting;
  memset(track.sky_textures, 0, sizeof track.sky_textures);
  track.sky_environment = 0;
  track.fog_density = 0;
  // A fourth component of 0 is taken to mean the colour was never set, so it becomes white.
  // Otherwise the colour from an earlier read stays, although the density starts again at 0.
  if (track.fog_colour[3] == 0) track.fog_colour[0] = track.fog_colour[1] = track.fog_colour[2] = track.fog_colour[3] = 1;
  if (!track.flares.data) growable_array_create(&track.flares, sizeof(track_flare), 16);
  track.flares.count = 0;

  vfs_stream *stream = vfs_open(path, "rb");
  if (!stream) return;
  static track_flare pending;
  // The pending flare is static, so elements left without a closing flare line in an earlier read
  // would otherwise join this file's first flare.
  pending_flare_clear(&pending);
  static char line[TRACK_NAME_CHARS + 1];
  while (vfs_gets(stream, line, sizeof line) && lighting_line(line, &pending)) {
  }
  vfs_close(stream);

  track_lighting &l = track.lighting;
  const float nearest = 0.0009765625f, farthest_near = 0.875f;
  // The near plane is bounded first because it is the lower limit for the far plane. A near of 2
  // with a far of 0.5 ends as 0.875 for both.
  l.near_plane = l.near_plane < nearest ? nearest : l.near_plane > farthest_near ? farthest_near : l.near_plane;
  l.far_plane = l.far_plane < l.near_plane ? l.near_plane : l.far_plane > 1048576.0f ? 1048576.0f : l.far_plane;
  float length = sqrtf(l.sun_vector[0] * l.sun_vector[0] + l.sun_vector[1] * l.sun_vector[1] +
                       l.sun_vector[2] * l.sun_vector[2]);
  // Written as a negated test so that NaN fails too. Finite but huge components can still overflow
  // to infinity when squared, which the second test catches.
  if (!(length > 0) || !std::isfinite(length)) {
    // A zero sun has no direction: keep the default sun.
    msg_print("Warning: lighting: sun_vector has no direction, default used");
    memcpy(l.sun_vector, default_lighting.sun_vector, sizeof l.sun_vector);
    // This is the length of the default sun (1, 1, 1) and must change with it.
    length = sqrtf(3.0f);
  }
  // For example, (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
  for (float &c : l.sun_vector) c /= length;

  static const char *const sky_defaults[TRACK_SKY_FACES] = {"@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm", "@sky-w.ppm",
                                                            "@sky-u.ppm"};
  // Done after the file is read, so faces it left out and faces whose texture came back as 0 both
  // get the default.
  for (int face = 0; face < TRACK_SKY_FACES; ++face)
    if (!track.sky_textures[face]) track.sky_textures[face] = world_services.texture_load(sky_defaults[face]);
  if (!track.sky_environment) track.sky_environment = world_services.texture_load("@sky-env.ppm");
  world_services.fog_apply(track.fog_colour, track.fog_density);
}
