// Crashes: when a rider is thrown off, the ropes that hold the thrown body
// to the handlebar and later draw it back into place, the crash timer, the
// knockout delays a race server may add, and the two loose foot points of a
// thrown rider. Kernels first (pure), then the rider operations.
#pragma once
#include <cstdint>

enum {
  CRASH_TIMER_START = 512,
  CRASH_KNOCKOUT_ENTRIES = 16,
  // Knockout delays are clamped to this range: the crash always ends (the
  // timer starts at 1 or more) and 512 + delay cannot overflow. 10 minutes.
  CRASH_KNOCKOUT_MIN = -511,
  CRASH_KNOCKOUT_MAX = 128 * 600,
  // A thrown body that never comes to rest (dragged by the arm ropes) holds
  // the crash timer still for at most this many steps; then it counts down.
  CRASH_HOLD_LIMIT = 1280,
  // A bike lying over (lean past pi/4, and past what any turn of 6 ft radius
  // or wider could hold at its speed) that still moves faster than 5 ft/s
  // for this many steps (less two for each step between that is not so)
  // throws its rider: it can only be crawling round on its side under
  // throttle, which no other rule throws and no aid rights at that speed,
  // so it would crawl for ever.
  CRASH_FALLEN_LIMIT = 256,
};

// Sets one knockout delay (ticks), clamped; out-of-range indexes are ignored.
void crash_set_knockout_delay(int32_t index, int32_t delay);
// Resets every delay to 0.
void crash_clear_knockout_delays();
// The delay for a crash count (negative counts read entry 0, counts past 15
// read entry 15).
int32_t crash_knockout_delay(int32_t crash_count);
// Crash timer value of a new crash for the given crash count.
int32_t crash_start_timer(int32_t crash_count);

// Crash start rules: rider body velocity against the frame's velocity at the
// rider (relative speed above 31 ft/s), and the felt acceleration over four
// steps against the velocity four steps ago (above 43 g, gravity removed).
int crash_relative_speed_hit(const float rider_vel[3], const float frame_vel[3]);
int crash_acceleration_hit(const float rider_vel[3], const float old_vel[3]);

// Length of the recovery ropes at a crash timer value: 5 ft at 512, 0 from
// 128 down.
float crash_recover_rope_length(int32_t crash_timer);
// Length of each arm rope from the limb lengths.
float crash_arm_rope_length(float upper_arm, float forearm);

// Soft spring and damper of every rope.
constexpr float CRASH_ROPE_SPRING = 5000.0f;
constexpr float CRASH_ROPE_DAMPER = 500.0f;

// Velocity of a crash point guided toward target: 32 x the offset, at most
// 4 ft/s. Leaves vel unchanged when the point is at the target.
void crash_foot_guide_velocity(float vel[3], const float target[3], const float pos[3]);

// Crash point at ground height g: falls under gravity, stops dead 0.25 ft
// above the ground, and loses speed.
void crash_point_fall(float pos[3], float vel[3], float ground);

// Blend of the drawn pose toward the crash points, lowered by one step.
float crash_blend_decay(float blend);

// ---------------------------------------------------------------------------
// Crash operations on a rider.
struct rider;
struct crash_point;
#include <ode/ode.h>

// Starts a crash when the rider's body moves violently against the bike, or
// when the bike has crawled on its side for CRASH_FALLEN_LIMIT steps.
void rider_crash_check(rider *r);
// 1 when rider_crash_check would start a crash now (changes nothing).
int rider_crash_check_starts(const rider *r);
// Throws the rider: the rider joint comes off, the crash points start at
// the feet, the timer starts and the crash count goes up.
void rider_crash_start(rider *r);
// One step of the crash timer: held (with the arm ropes) while the thrown
// body still moves at 2 ft/s or more, for at most CRASH_HOLD_LIMIT steps.
void rider_crash_countdown(rider *r);
void rider_crash_hold(rider *r);
// Recovery ropes back into the home pose and, from 319 down, the foot guide.
void rider_crash_recover(rider *r);
// Puts the rider body back in its home pose and attaches its joint.
void rider_crash_reattach(rider *r);
// Crash blend decay and the motion of the two loose crash points.
void rider_update_crash_points(rider *r);
// Keeps a crash point within reach of centre c, or on the non-negative side
// of the plane through P with normal n; radial velocity follows the body.
void crash_point_limit_distance(dBodyID body, const float c[3], float reach, crash_point *point);
void crash_point_limit_plane(dBodyID body, const float P[3], const float n[3], crash_point *point);
