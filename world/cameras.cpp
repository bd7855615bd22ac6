// The "cameras" file: trackside cameras of the spectator view and the timing
// gate each camera covers. A camera's "fov", "autofovsize" and "gate" lines
// come before its "addcamera" line.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/shell_values.h"
#include "core/vfs.h"
#include "platform/velk_log.h"
#include "world/track.h"
#include "world/track_internal.h"

// Restores the defaults, so that one camera's settings do not carry over to the next.
static void pending_camera_clear(track_camera *camera) {
  memset(camera, 0, sizeof *camera);
  camera->fov = 90;
}

// "gate" followed by decimal integers: each maps that gate to the next camera.
static void gate_line(const char *p) {
  // The camera is not appended yet, so the current count is the index it will get: after two
  // cameras, "gate 3 4" stores 2 for gates 3 and 4.
  int32_t camera = track.cameras.count;
  for (;;) {
    while (isspace(static_cast<unsigned char>(*p))) ++p;
    char *end;
    errno = 0;
    long value = strtol(p, &end, 10);
    // The first bad or out-of-range number ends the line, but gates before it stay mapped. A gate
    // named again takes the later camera.
    if (end == p || errno || value < 0 || value >= TRACK_GATE_CAMERAS) return;
    track.gate_camera[value] = camera;
    p = end;
  }
}

static void camera_line(const char *line, track_camera *pending) {
  float v[3];
  const char *word = line;
  while (isspace(static_cast<unsigned char>(*word))) ++word;
  if (strncmp(word, "gate", 4) == 0 && (word[4] == 0 || isspace(static_cast<unsigned char>(word[4])))) {
    gate_line(word + 4);
  } else if (sscanf(line, "addcamera %f %f %f", &v[0], &v[1], &v[2]) == 3) {
    // Returning here leaves pending as it is and adds no camera, so the settings and gates read so
    // far go to the next valid "addcamera".
    if (!track_values_finite(v, 3, "cameras")) return;
    pending->position[0] = v[0];
    // The file gives the height above the ground at that spot, not a world height.
    pending->position[1] = track_ground_height(v[0], v[2]) + v[1];
    pending->position[2] = v[2];
    growable_array_append(&track.cameras, pending);
    pending_camera_clear(pending);
  } else if (sscanf(line, "fov %f", &v[0]) == 1) {
    if (std::isfinite(v[0])) pending->fov = fabsf(v[0]);
  } else if (sscanf(line, "autofovsize %f", &v[0]) == 1) {
    if (std::isfinite(v[0])) pending->auto_fov_size = fabsf(v[0]);
  }
}

void track_cameras_read(const char *path) {
  track_camera pending;
  pending_camera_clear(&pending);
  // Gates and count are reset before the file is opened, so a missing file leaves no cameras and
  // no gate mapped (-1) from an earlier track.
  for (int32_t &gate : track.gate_camera) gate = -1;
  if (!track.cameras.data) growable_array_create(&track.cameras, sizeof(track_camera), 16);
  track.cameras.count = 0;
  vfs_stream *stream = vfs_open(path, "rb");
  if (!stream) return;
  static char line[TRACK_NAME_CHARS + 1];
  while (vfs_gets(stream, line, sizeof line)) camera_line(line, &pending);
  vfs_close(stream);
  if (debug_level) velk_log("%d cameras found\n", track.cameras.count);
}
