/*
 * Steers and flies the spectator's cameras in fixed steps of 1/128 s. Each spectator step first
 * settles whether tracking is on and which camera is selected, then aims that camera, and last
 * moves the free camera, which flies even while a trackside camera is selected. Aiming works on
 * angular rates: a wanted rate comes from the target or the controls, the stored rate moves toward
 * it by a limited amount, and the angle is advanced by the result. The selection, tracking flag,
 * speed and previous button value persist between steps, and track_camera_reset restores them
 * together.
 */
#include "render/track_camera.h"

#include <cmath>

#include "core/growable_array.h"

track_camera free_camera;
int32_t selected_camera = -1;
int32_t camera_tracking = 0;
float free_camera_speed = 0.0f;

namespace {

constexpr float pi = 3.14159265358979323846f;
constexpr float dt = 1.0f / 128.0f;  // one simulation step

// Sit/Dab of the previous spectator step (a rise flips the tracking).
float previous_sit_dab = 0.0f;

float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// One wrap: pi or more loses 2 pi, -pi or less gains 2 pi.
float wrap_difference(float a) {
  // Keeps a turn on the short way round: a bearing of 3 and a yaw of -3 differ by 6, which becomes
  // about -0.28.
  if (a >= pi) return a - 2.0f * pi;
  if (a <= -pi) return a + 2.0f * pi;
  return a;
}

// Zero counts as positive here.
bool same_sign(float a, float b) { return (a < 0.0f) == (b < 0.0f); }

// The rate moves toward the wanted one by at most pi dt (pi rad/s^2).
float approach(float current, float wanted) {
  // Working on the difference lets the clamp at 0 land exactly on the wanted rate instead of
  // swinging around it. From 0 toward 1, one step gives pi / 128, about 0.025.
  float r = current - wanted;
  r = r >= 0.0f ? std::fmax(r - pi * dt, 0.0f) : std::fmin(r + pi * dt, 0.0f);
  return wanted + r;
}

track_camera free_camera_start() {
  track_camera c{};
  c.fov = 90.0f;
  return c;
}

}  // namespace

void camera_matrix_from_angles(float R[9], float pitch, float yaw) {
  const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
  R[0] = -cy;
  R[1] = -sp * sy;
  R[2] = -sy * cp;
  R[3] = 0.0f;
  R[4] = cp;
  R[5] = -sp;
  R[6] = sy;
  R[7] = -sp * cy;
  R[8] = -cp * cy;
}

void camera_matrix_from_quat(float R[9], float w, float x, float y, float z) {
  R[0] = 1.0f - 2.0f * (y * y + z * z);
  R[1] = 2.0f * (x * y - w * z);
  R[2] = 2.0f * (x * z + w * y);
  R[3] = 2.0f * (x * y + w * z);
  R[4] = 1.0f - 2.0f * (x * x + z * z);
  R[5] = 2.0f * (y * z - w * x);
  R[6] = 2.0f * (x * z - w * y);
  R[7] = 2.0f * (y * z + w * x);
  R[8] = 1.0f - 2.0f * (x * x + y * y);
}

// Changes the angles, their rates and, when tracking with a positive auto_fov_size, the field of
// view. The position is only read. Without tracking, snap has no effect.
void camera_aim_update(track_camera *c, const float ch[9], const float T[3], const float V[3], int32_t snap) {
  float wanted_yaw_rate, wanted_pitch_rate, base_yaw, base_pitch, yaw_rate, pitch_rate;
  if (camera_tracking) {
    float d[3], p[3];
    for (int k = 0; k < 3; ++k) {
      d[k] = T[k] - c->position[k];
      p[k] = T[k] + V[k] * dt - c->position[k];
    }
    const float bearing = std::atan2(d[0], d[2]), bearing_ahead = std::atan2(p[0], p[2]);
    // The bearing's rate of change, from the target's place now and one step ahead. The difference
    // is wrapped first, since a target crossing the -z direction would otherwise seem to spin
    // almost a full turn.
    const float bearing_rate = clampf(wrap_difference(bearing_ahead - bearing) / dt, -2.0f * pi, 2.0f * pi);
    base_yaw = snap ? bearing : c->yaw;
    const float yaw_error = wrap_difference(bearing - base_yaw);
    // The error asks for a proportional turn, at most pi/2 rad/s. The target's own motion is added
    // only when it has the sign of the error, so it speeds up the catch and does not work against
    // it.
    wanted_yaw_rate = clampf(yaw_error, -pi / 2, pi / 2) + (same_sign(bearing_rate, yaw_error) ? bearing_rate : 0.0f);

    const float flat = std::sqrt(d[0] * d[0] + d[2] * d[2]), flat_ahead = std::sqrt(p[0] * p[0] + p[2] * p[2]);
    const float elevation = std::atan2(d[1], flat), elevation_ahead = std::atan2(p[1], flat_ahead);
    const float elevation_rate = clampf((elevation_ahead - elevation) / dt, -2.0f * pi, 2.0f * pi);
    base_pitch = snap ? elevation : c->pitch;
    const float pitch_error = elevation - base_pitch;
    wanted_pitch_rate = (same_sign(elevation_rate, pitch_error) ? elevation_rate : 0.0f) + pitch_error * (pi / 4);

    // On a snap the wanted rates replace the stored ones, so the new view starts out moving with
    // its target instead of accelerating from an old rate.
    yaw_rate = snap ? wanted_yaw_rate : c->yaw_rate;
    pitch_rate = snap ? wanted_pitch_rate : c->pitch_rate;

    const float s = c->auto_fov_size;
    if (s > 0.0f) {
      const float distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      // The angle that spans s on either side of the target: s = 10 at distance 50 gives 2 *
      // atan(0.2), about 22.6 degrees.
      const float wanted = 2.0f * std::atan2(s, distance) * 57.295779513082323f;
      if (snap) {
        c->fov = wanted;
      } else {
        // Closes in at (2|d| + 1) degrees per second.
        const float off = c->fov - wanted, J = dt * (2.0f * std::fabs(off) + 1.0f);
        c->fov = off >= 0.0f ? wanted + std::fmax(off - J, 0.0f) : wanted + std::fmin(off + J, 0.0f);
      }
    }
  } else {
    // Full deflection asks for 67.5 degrees per second of yaw or 45 of pitch.
    wanted_yaw_rate = ch[0] * (3.0f * pi / 8.0f);
    wanted_pitch_rate = ch[4] * (pi / 4.0f);
    base_yaw = c->yaw;
    base_pitch = c->pitch;
    yaw_rate = c->yaw_rate;
    pitch_rate = c->pitch_rate;
  }
  c->yaw_rate = approach(yaw_rate, wanted_yaw_rate);
  c->pitch_rate = approach(pitch_rate, wanted_pitch_rate);
  float yaw = base_yaw + dt * c->yaw_rate;
  if (yaw > pi) yaw -= 2.0f * pi;
  if (yaw < -pi) yaw += 2.0f * pi;
  c->yaw = yaw;
  c->pitch = clampf(base_pitch + dt * c->pitch_rate, -pi / 2, pi / 2);
}

track_camera *track_camera_current() {
  track_camera *c = static_cast<track_camera *>(growable_array_at(&track.cameras, selected_camera));
  // A null from the lookup falls back to the free camera, so callers always get a camera.
  return c ? c : &free_camera;
}

int32_t track_camera_for_passes(int32_t n) {
  const int32_t F = track.first_lap_count, N = track.normal_lap_count;
  if (!track.gate_sequence || n < 0) return -1;
  int32_t position;
  if (n < F) {
    position = n;
  } else {
    if (N <= 0) return -1;
    // With F = 3 and N = 4, pass 9 maps to 3 + 6 % 4 = 5, so the first lap's entries are not
    // visited again.
    position = F + (n - F) % N;
  }
  int32_t gate = track.gate_sequence[position];
  if (gate >= 100000) gate -= 100000;  // a flagged entry
  if (gate < 0 || gate >= TRACK_GATE_CAMERAS) return -1;
  return track.gate_camera[gate];
}

void track_camera_spectator_step(const float ch[9], const float target[3], const float velocity[3], int32_t passes,
                                 float fov, float (*ground_around)(float x, float z)) {
  // Acts on the crossing of 0.5, not on the level, so holding the control flips the tracking once.
  if (previous_sit_dab < 0.5f && ch[6] >= 0.5f) camera_tracking = !camera_tracking;
  previous_sit_dab = ch[6];

  int32_t snap = 0;
  if (camera_tracking && passes >= 0) {
    const int32_t camera = track_camera_for_passes(passes);
    // The free camera (-1) is not taken away by a gate, and a gate without a camera keeps the
    // present one. The aim snaps only on a real change.
    if (camera != -1 && selected_camera != -1 && selected_camera != camera) {
      selected_camera = camera;
      snap = 1;
    }
  }
  track_camera *aimed = track_camera_current();
  camera_aim_update(aimed, ch, target, velocity, aimed == &free_camera ? 0 : snap);

  // Throttle flies forward, the front brake backward; friction slows it.
  float &speed = free_camera_speed;
  if (ch[1] > 0.5f) speed = std::fmin(speed + 80.0f * dt, 100.0f);
  if (ch[2] > 0.5f) speed = std::fmax(speed - 80.0f * dt, -100.0f);
  // Friction also works under throttle: 80 - 60 leaves a net gain of 20 ft/s per second, so top
  // speed takes about five seconds. Clamping at 0 keeps it from reversing the flight.
  speed = speed >= 0.0f ? std::fmax(speed - 60.0f * dt, 0.0f) : std::fmin(speed + 60.0f * dt, 0.0f);
  if (std::fabs(speed) > 0.0001f) {
    track_camera &f = free_camera;
    const float cp = std::cos(f.pitch);
    f.position[0] += speed * dt * std::sin(f.yaw) * cp;
    f.position[1] += speed * dt * std::sin(f.pitch);
    f.position[2] += speed * dt * std::cos(f.yaw) * cp;
    const float floor = ground_around(f.position[0], f.position[2]) + 2.0f;
    if (f.position[1] < floor) f.position[1] = floor;
  }
  free_camera.fov = fov;
}

void track_camera_reset() {
  free_camera = free_camera_start();
  selected_camera = -1;
  camera_tracking = 0;
  free_camera_speed = 0.0f;
  previous_sit_dab = 0.0f;
}

namespace {
// The free camera starts with its field of view, from the program's start.
struct track_camera_start {
  // Runs after the variables above are initialised, because objects at namespace scope in one
  // source file are set up in order of definition.
  track_camera_start() { track_camera_reset(); }
} track_camera_started;
}  // namespace
