// The "edinfo" file of the track folder: the editor's gradients, one
// "add_gradient" line per gradient followed by one "add_point" line per
// profile point. Reading checks every value: the per-frame overlays and the
// profile tools loop over distances, so an unbounded one would never end.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/message_log.h"
#include "core/vfs.h"
#include "core/vfs_stream.h"
#include "editor/editor.h"
#include "world/terrain.h"
#include "world/track.h"

namespace {

// Set while the lines after a refused "add_gradient" are being dropped, so
// that its points never join the gradient before it.
int skipping_points = 0;

// The text after the keyword when the line starts with it followed by white
// space or the end; null otherwise.
const char *after_keyword(const char *line, const char *keyword) {
  const size_t n = strlen(keyword);
  if (strncmp(line, keyword, n) != 0) return nullptr;
  const char next = line[n];
  if (next != 0 && !isspace(static_cast<unsigned char>(next))) return nullptr;
  line += n;
  while (*line && isspace(static_cast<unsigned char>(*line))) ++line;
  return line;
}

void warn(const char *what) {
  char text[160];
  snprintf(text, sizeof text, "Warning: edinfo: %s skipped", what);
  msg_print(text);
}

// The field's extent, the range gradient ends and distances keep to.
float field_extent() {
  const terrain_state *terrain = editor_state.terrain;
  return terrain && terrain->field_size > 0 ? terrain->field_size : 0.0f;
}

}  // namespace

void editor_edinfo_line(const char *line) {
  while (*line && isspace(static_cast<unsigned char>(*line))) ++line;
  const float field = field_extent();
  if (const char *rest = after_keyword(line, "add_gradient")) {
    float v[4];
    if (sscanf(rest, "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]) != 4) return;
    for (float value : v)
      if (!(value >= 0.0f && value <= field)) {
        warn("gradient with an end outside the field");
        skipping_points = 1;
        return;
      }
    skipping_points = 0;
    editor_new_gradient();
    if (editor_gradient *g = editor_gradient_selected()) {
      editor_gradient_clear(g);
      g->x0 = v[0];
      g->z0 = v[1];
      g->x1 = v[2];
      g->z1 = v[3];
    }
    return;
  }
  if (const char *rest = after_keyword(line, "add_point")) {
    int kind;
    float distance, height;
    if (sscanf(rest, "%d %f %f", &kind, &distance, &height) != 3) return;
    editor_gradient *g = editor_gradient_selected();
    if (!g || skipping_points) return;
    // A distance beyond twice the field is longer than any gradient laid on it.
    if (!(distance >= 0.0f && distance <= 2 * field) || !(std::fabs(height) <= TERRAIN_MAX_HEIGHT)) {
      warn("profile point out of range");
      return;
    }
    const editor_profile_point *points = growable_array_items<editor_profile_point>(&g->points);
    if (g->points.count > 0 && !(distance > points[g->points.count - 1].distance)) {
      warn("profile point whose distance does not increase");
      return;
    }
    editor_gradient_append(g, distance, height, kind == 1 ? EDITOR_SEGMENT_CURVE : EDITOR_SEGMENT_LINE);
  }
}

void editor_edinfo_read() {
  char *path = track_file_path("edinfo");
  vfs_stream *stream = vfs_open(path, "rb");
  free(path);
  if (!stream) return;
  skipping_points = 0;
  char line[EDITOR_EDINFO_LINE];
  while (vfs_gets(stream, line, sizeof line)) editor_edinfo_line(line);
  skipping_points = 0;
  vfs_close(stream);
}

int editor_save_edinfo() {
  char *path = track_file_path("edinfo");
  const size_t length = strlen(path);
  char *temporary = static_cast<char *>(malloc(length + 5));
  if (!temporary) {
    free(path);
    msg_print("Can't open 'edinfo'\n");
    return 0;
  }
  memcpy(temporary, path, length);
  memcpy(temporary + length, ".new", 5);
  vfs_stream *stream = vfs_open(temporary, "wb");
  int ok = stream != nullptr;
  if (stream) {
    const editor_gradient *gradients = growable_array_items<editor_gradient>(&editor_state.gradients);
    for (int32_t i = 0; gradients && i < editor_state.gradients.count; ++i) {
      const editor_gradient &g = gradients[i];
      ok = vfs_printf(stream, "add_gradient %f %f %f %f\n", g.x0, g.z0, g.x1, g.z1) > 0 && ok;
      const editor_profile_point *points = growable_array_items<editor_profile_point>(&g.points);
      const uint8_t *kinds = growable_array_items<uint8_t>(&g.kinds);
      for (int32_t j = 0; j < g.points.count; ++j)
        ok = vfs_printf(stream, "add_point %d %f %f\n", j < g.kinds.count ? kinds[j] : 0, points[j].distance,
                        points[j].height) > 0 &&
             ok;
    }
    ok = vfs_flush(stream) == 0 && ok;
    ok = vfs_close(stream) && ok;
    ok = ok && vfs_rename(temporary, path);
  }
  if (!ok) msg_print("Can't open 'edinfo'\n");
  free(temporary);
  free(path);
  return ok;
}
