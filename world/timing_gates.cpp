// The "timing_gates" file: starting gate slots with their gate statues, the
// timing gates (checkpoints) and the first-lap and normal-lap sequences.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/shell_values.h"
#include "core/vfs.h"
#include "core/xmalloc.h"
#include "platform/velk_log.h"
#include "world/track.h"
#include "world/track_internal.h"
#include "world/world_services.h"

// Parses starting slots line by line, then gates and two lap sequences as a run of tokens, and
// writes them back in the same order. Slots go straight into track.slots, each with a gate statue,
// and stay even when the gates are refused. Gates are gathered in a separate array and handed to
// the track record only after the checks have passed, together with line tables sized from the
// timed entries. Each read first frees the gates of the one before.
static const char *const default_gate_model = "@startgate.jm";
static const char *const default_gate_texture = "@startgate.ppm";
static const char *const default_gate_shape = "@startgate.shp";

// Keeps the fraction of a whole turn, counted from -pi: 4 is 1.1366 turns, so 0.1366 * 2 * pi -
// pi, about -2.283. floorf rounds down, which makes negative angles work too: -4 comes out near
// 2.283. Angles already in range return unchanged, so pi stays pi.
float track_wrap_angle(float angle) {
  const float pi = 3.14159265358979f;
  if (angle >= -pi && angle <= pi) return angle;
  float turns = (angle + pi) / (2 * pi);
  return (turns - floorf(turns)) * 2 * pi - pi;
}

void track_timing_gates_free() {
  // Line tables are made only together with checkpoints, so this pointer tells whether there are
  // any to free and must be tested before it is cleared.
  if (track.checkpoints) world_services.line_tables_free();
  free(track.checkpoints);
  free(track.gate_sequence);
  track.checkpoints = nullptr;
  track.gate_sequence = nullptr;
  track.checkpoint_count = 0;
  track.first_lap_count = track.normal_lap_count = 0;
  track.first_lap_timed = track.normal_lap_timed = 0;
}

// A line that starts, after white space, with the word.
static int line_starts_with_word(const char *line, const char *word) {
  while (*line && isspace(static_cast<unsigned char>(*line))) ++line;
  // The word must end at white space or at the end of the line; "checkpoints:5" does not match.
  size_t length = strlen(word);
  return strncmp(line, word, length) == 0 &&
         (line[length] == 0 || isspace(static_cast<unsigned char>(line[length])));
}

static void add_slot(float x, float y, float z, float angle, const char *model, const char *texture,
                     const char *shape) {
  model = track_null_is_none(model);
  texture = track_null_is_none(texture);
  shape = track_null_is_none(shape);
  track_start_slots &slots = track.slots;
  // Nothing here guards the fixed slot arrays, so the caller must have checked the count against
  // TRACK_MAX_START_SLOTS.
  int32_t i = slots.count++;
  angle = track_wrap_angle(angle);
  slots.position[i][0] = x;
  slots.position[i][1] = y;
  slots.position[i][2] = z;
  slots.angle[i] = angle;
  slots.gate_drop[i] = 0;
  // The gate stands 3 units back along the slot's angle: at angle 0 that is z - 3. The index is
  // kept so that saving can find the statue's names again.
  slots.gate_statue[i] =
      track_statue_add(x - 3 * sinf(angle), y, z - 3 * cosf(angle), angle, model, texture, shape);
}

// Slot lines after "startinggate:". Returns 1 when a "checkpoints:" line
// ended them, 0 when the file ends or a line is not a slot.
static int read_slot_lines(vfs_stream *stream) {
  static char line[TRACK_NAME_CHARS + 1];
  static char model[TRACK_NAME_CHARS + 1], texture[TRACK_NAME_CHARS + 1], shape[TRACK_NAME_CHARS + 1];
  int warned = 0;
  while (vfs_gets(stream, line, sizeof line)) {
    // Tested before the slot pattern, which this line would fail, ending the read with 0 and
    // losing the gates.
    if (line_starts_with_word(line, "checkpoints:")) return 1;
    float x, y, z, angle;
    // Names are optional from the right: four fields take all three defaults, five give an own
    // model with the default texture and shape. Working on one line at a time keeps %s from
    // running on into the next slot. A blank line has fewer than four fields and so ends the
    // slots.
    int fields = sscanf(line, " [ %f %f %f ] %f %1023s %1023s %1023s", &x, &y, &z, &angle, model, texture, shape);
    if (fields < 4) return 0;
    const float values[] = {x, y, z, angle};
    if (!track_values_finite(values, 4, "timing_gates")) continue;
    if (track.slots.count == TRACK_MAX_START_SLOTS) {
      // The gate has room for 160 riders; further slots are left out but
      // the timing gates after them are still read.
      if (!warned) msg_print("Warning: timing_gates: more than 160 starting gate slots, the rest ignored");
      warned = 1;
      continue;
    }
    add_slot(x, y, z, angle, fields >= 5 ? model : default_gate_model, fields >= 6 ? texture : default_gate_texture,
             fields >= 7 ? shape : default_gate_shape);
  }
  return 0;
}

// Keeps an entry inside the gate list without losing its untimed mark, which is TRACK_UNTIMED_GATE
// added to the index. With 5 gates, 9 becomes 4, TRACK_UNTIMED_GATE + 9 becomes TRACK_UNTIMED_GATE
// + 4, and -2 becomes 0. There must be at least one gate.
static int32_t clamp_entry(int32_t entry, int32_t checkpoints) {
  if (entry < 0) return 0;
  if (entry >= TRACK_UNTIMED_GATE) {
    int32_t index = entry % TRACK_UNTIMED_GATE;
    return TRACK_UNTIMED_GATE + (index < checkpoints - 1 ? index : checkpoints - 1);
  }
  return entry < checkpoints - 1 ? entry : checkpoints - 1;
}

// A rider is through a gate within its radius (on the ground plane) on the
// side its direction points to. Radius 0 leaves no room to pass; a radius
// below 0 or a direction with nothing on the ground plane is a slip of the
// file's author (it passes as its size, or from either side): a warning.
static void gates_warn(const track_checkpoint *checkpoints, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const track_checkpoint &c = checkpoints[i];
    if (c.radius <= 0)
      msg_printf("Warning: timing_gates: gate %d has radius %g%s", i, c.radius,
                 c.radius == 0 ? " and can never be passed" : " (its size is taken)");
    if (c.direction[0] == 0 && c.direction[2] == 0)
      msg_printf("Warning: timing_gates: gate %d has no direction on the ground, it passes from either side", i);
  }
}

// 0 when an entry of the sequence names a gate that can never be passed.
static int sequence_passable(const track_checkpoint *checkpoints, int32_t count, const int32_t *sequence,
                             int32_t entries) {
  // Looks at the gate an entry will really end up at, clamped and stripped of its untimed mark. A
  // radius-0 gate that neither sequence names passes with just its warning.
  for (int32_t i = 0; i < entries; ++i)
    if (checkpoints[clamp_entry(sequence[i], count) % TRACK_UNTIMED_GATE].radius == 0) return 0;
  return 1;
}

// Stops at the first thing that is not a number, normally the next section's word, which stays in
// the stream for the caller.
static int32_t read_sequence(vfs_stream *stream, int32_t *entries) {
  int32_t count = 0, value;
  while (count < TRACK_MAX_SEQUENCE && vfs_scanf(stream, "%d", &value) == 1) entries[count++] = value;
  return count;
}

void track_timing_gates_read(const char *path) {
  // Clearing comes before the open, so a missing file leaves the track with no slots and no gates.
  track_timing_gates_free();
  track.slots.count = 0;
  vfs_stream *stream = vfs_open(path, "rb");
  if (!stream) return;

  track_checkpoint *checkpoints =
      static_cast<track_checkpoint *>(xcalloc(TRACK_MAX_CHECKPOINTS, sizeof(track_checkpoint)));
  int32_t first[TRACK_MAX_SEQUENCE], normal[TRACK_MAX_SEQUENCE];
  int32_t count = 0, first_count = 0, normal_count = 0;

  char word[81] = "";
  // The trailing blank in the format eats the line end, so that the first vfs_gets in
  // read_slot_lines gets a slot and not the empty rest of this line.
  vfs_scanf(stream, " %80s ", word);
  int go_on = 1;
  if (strcmp(word, "startinggate:") == 0) {
    go_on = read_slot_lines(stream);
    // read_slot_lines has already consumed the "checkpoints:" line, so the word is filled in for
    // the test below.
    strcpy(word, "checkpoints:");
  }
  if (go_on && strcmp(word, "checkpoints:") == 0) {
    float v[7];
    while (count < TRACK_MAX_CHECKPOINTS &&
           vfs_scanf(stream, "%f [ %f %f %f ] [ %f %f %f ] ", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]) == 7) {
      if (!track_values_finite(v, 7, "timing_gates")) continue;
      track_checkpoint &c = checkpoints[count++];
      c.radius = v[0];
      for (int k = 0; k < 3; ++k) {
        c.centre[k] = v[1 + k];
        c.direction[k] = v[4 + k];
      }
      c.fallen_rider = 0;
    }
    // A failed scan at the end of the file leaves word as it was, so it is emptied first to keep
    // old text from matching.
    word[0] = 0;
    vfs_scanf(stream, " %80s ", word);
    if (strcmp(word, "firstlap:") == 0) {
      first_count = read_sequence(stream, first);
      word[0] = 0;
      vfs_scanf(stream, " %80s ", word);
    }
    if (strcmp(word, "normallap:") == 0) normal_count = read_sequence(stream, normal);
  }
  vfs_close(stream);

  int32_t first_timed = 0, normal_timed = 0;
  for (int32_t i = 0; i < first_count; ++i) first_timed += first[i] < TRACK_UNTIMED_GATE;
  for (int32_t i = 0; i < normal_count; ++i) normal_timed += normal[i] < TRACK_UNTIMED_GATE;
  if (count == 0 || first_count == 0 || normal_count == 0 || first_timed == 0 || normal_timed == 0) {
    // A file with slots and nothing else gives up the gates quietly; the warning is for one
    // without slots or with only part of its gate data.
    if (track.slots.count == 0 || count > 0 || first_count > 0 || normal_count > 0)
      msg_printf("Warning: timing_gates: no timing gates (%d checkpoints, %d first-lap and %d normal-lap "
                 "entries, %d and %d timed)",
                 count, first_count, normal_count, first_timed, normal_timed);
    free(checkpoints);
    return;
  }
  gates_warn(checkpoints, count);
  if (!sequence_passable(checkpoints, count, first, first_count) ||
      !sequence_passable(checkpoints, count, normal, normal_count)) {
    msg_print("Warning: timing_gates: a gate can never be passed, so the timing gates are refused");
    free(checkpoints);
    return;
  }
  track.checkpoints = checkpoints;
  track.checkpoint_count = count;
  // Both laps share one array, first lap in front: after 3 first-lap entries, normal-lap entry 0
  // is at index 3. Clamped values are stored, and a save writes these.
  track.gate_sequence = static_cast<int32_t *>(xmalloc_array(first_count + normal_count, sizeof(int32_t)));
  for (int32_t i = 0; i < first_count; ++i) track.gate_sequence[i] = clamp_entry(first[i], count);
  for (int32_t i = 0; i < normal_count; ++i) track.gate_sequence[first_count + i] = clamp_entry(normal[i], count);
  track.first_lap_count = first_count;
  track.normal_lap_count = normal_count;
  track.first_lap_timed = first_timed;
  track.normal_lap_timed = normal_timed;
  world_services.line_tables_make(first_timed, normal_timed);
  if (debug_level)
    velk_log("Found %d timing gates, first lap has %d gates, normal lap has %d\n", count, first_count, normal_count);
}

// The gate statue's names, or null when they are the defaults (or there is no statue).
static const track_statue *custom_gate_statue(int32_t slot) {
  // A slot's names are saved all together or not at all: one that differs from its default is
  // enough to return the statue. A null name differs too and is written as "null". A line without
  // names reads back with the default gate.
  int32_t index = track.slots.gate_statue[slot];
  if (index < 0 || index >= track.statues.count) return nullptr;
  const track_statue *statue = growable_array_items<track_statue>(&track.statues) + index;
  auto same = [](const char *name, const char *expected) { return name && strcmp(name, expected) == 0; };
  if (same(statue->model_name, default_gate_model) && same(statue->texture_name, default_gate_texture) &&
      same(statue->shape_name, default_gate_shape))
    return nullptr;
  return statue;
}

// The sections must keep the order in which track_timing_gates_read looks for them. Print results
// go unchecked because the writer remembers a failure until track_writer_close.
int track_timing_gates_write() {
  track_writer writer;
  if (!track_writer_open(&writer, "timing_gates")) return 0;
  if (track.slots.count > 0) {
    track_writer_printf(&writer, "startinggate:\n");
    for (int32_t i = 0; i < track.slots.count; ++i) {
      const float *p = track.slots.position[i];
      track_writer_printf(&writer, "[%f %f %f]", p[0], p[1], p[2]);
      track_writer_printf(&writer, " %f", track.slots.angle[i]);
      const track_statue *statue = custom_gate_statue(i);
      if (!statue)
        track_writer_printf(&writer, "\n");
      else
        track_writer_printf(&writer, " %s %s %s\n", track_name_or_null(statue->model_name),
                            track_name_or_null(statue->texture_name), track_name_or_null(statue->shape_name));
    }
  }
  if (track.checkpoint_count > 0) {
    track_writer_printf(&writer, "checkpoints:\n");
    for (int32_t i = 0; i < track.checkpoint_count; ++i) {
      const track_checkpoint &c = track.checkpoints[i];
      track_writer_printf(&writer, "%f ", c.radius);
      track_writer_printf(&writer, "[%f %f %f]", c.centre[0], c.centre[1], c.centre[2]);
      track_writer_printf(&writer, " ");
      track_writer_printf(&writer, "[%f %f %f]", c.direction[0], c.direction[1], c.direction[2]);
      track_writer_printf(&writer, "\n");
    }
  }
  if (track.first_lap_count > 0) {
    track_writer_printf(&writer, "firstlap:\n");
    for (int32_t i = 0; i < track.first_lap_count; ++i) track_writer_printf(&writer, "%d ", track.gate_sequence[i]);
    track_writer_printf(&writer, "\n");
  }
  if (track.normal_lap_count > 0) {
    track_writer_printf(&writer, "normallap:\n");
    for (int32_t i = 0; i < track.normal_lap_count; ++i)
      track_writer_printf(&writer, "%d ", track.gate_sequence[track.first_lap_count + i]);
    track_writer_printf(&writer, "\n");
  }
  return track_writer_close(&writer);
}
