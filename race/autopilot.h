// The robot riders ("auto pilot"): five personalities, a roster of 80
// numbered robots, the controller that turns a robot's path into throttle,
// clutch, brakes, steering and sit/dab every tick, the per-tick work that
// extends the path one recorded racing line at a time and runs the start
// and the recovery, and the aim point the riding aids turn a fallen bike
// toward. Main thread only, but for autopilot_tick_part with defer set, which
// touches only its own rider once autopilot_prepare_neighbours has run.
#pragma once
#include <cstdint>

#include "race/lines_analyze.h"
#include "race/race_state.h"

struct rider;

struct autopilot_personality {
  const char *name;
  int32_t skill_near, skill_far;  // cost modes
  float gap_seconds;
  float reaction_min, reaction_max;
};
enum { AUTOPILOT_PERSONALITIES = 5 };
extern const autopilot_personality autopilot_personalities[AUTOPILOT_PERSONALITIES];

// Roster entry i (0..79, clamped) with its personality name.
const race_roster_entry *autopilot_roster_entry(int32_t index);
const char *autopilot_roster_personality(int32_t index);

// The heading frame of a rider: from minus its velocity ((0, 0, 1) at rest).
struct autopilot_frame {
  float right[3], up[3], back[3];
};
void autopilot_heading(const float velocity[3], autopilot_frame *out);

// Clutch, throttle and brakes toward a target speed.
void autopilot_speed_control(rider *r, float speed, float target);
// The start-gate launch t seconds after the reaction point; the clutch set.
float autopilot_launch(rider *r, float t);
// Corners of a box on the ground around centre C.
void autopilot_rider_box(float out[4][3], const float C[3], const autopilot_frame *frame, float left, float front,
                         float right, float back);
// 1 when two boxes cross on an equally numbered edge.
int autopilot_boxes_touch(const float a[4][3], const float b[4][3]);
// Target speed when following `other` (turn radius R, own speed v).
float autopilot_follow_speed(rider *r, float R, const autopilot_frame *frame, float v, float target,
                             const rider *other);
// Turn radius toward the aim point from the current radius R.
float autopilot_steer_curvature(const rider *r, const float aim[3], float R, const autopilot_frame *frame);
// Same with the bike's position given (pure).
float autopilot_steer_curvature_at(const float P[3], const float aim[3], float R, const autopilot_frame *frame);
// Current turn radius for speed v, grip factor G and lean: finite and
// non-zero always (standing or upright gives a very large radius).
float autopilot_turn_radius(float v, float G, float lean);
// Lean limit of a ground of friction mu: min(atan(mu), 3 pi / 8).
float autopilot_friction_lean_limit(float mu);
// The following distance a seconds T after the drop: 8 a + 12.
float autopilot_follow_distance(float seconds_since_drop);
// 1 + the fractional path index of the bike.
float autopilot_path_progress(const rider *r);
// The rider this robot follows: of the riders whose boxes cross its own on
// an equally numbered edge and that are further ahead of it than it is of
// them, the nearest (the first on equal distances, in slot order); null
// when none. Only riders near along x are looked at (a list sorted once a
// tick), which finds the same rider as a test against every rider.
const rider *autopilot_find_leader(const rider *r, const autopilot_frame *frame);
// The box of a rider as the robots see it: 4 ft wide, from 4 ft behind to
// 4 ft plus one second of travel ahead.
void autopilot_rider_box_of(const rider *r, const autopilot_frame *frame, float out[4][3]);
// Drops the sorted list, so the next controller tick rebuilds it (race
// reset: a new race may start at the tick the list was made at).
void autopilot_forget_neighbours();
// The normal controller of one tick.
void autopilot_control(rider *r);

// The robot's work for one race tick.
void autopilot_tick(rider *r);
// The same work in parts, for stepping riders on several threads. With
// `defer` set it stops before the first thing that touches what the robots
// share (picking a racing line, a random number of the start, putting a
// robot back on its path) and returns the stage it stopped at; a call with
// defer 0 goes on from there. AUTOPILOT_DONE when the work is complete.
enum {
  AUTOPILOT_DONE = 0,
  AUTOPILOT_FROM_START,
  AUTOPILOT_AT_PICK,
  AUTOPILOT_AT_REST,
  AUTOPILOT_AT_RECOVER,
};
int32_t autopilot_tick_part(rider *r, int32_t stage, int defer);
// 1 when this tick's work may put the robot back on its path (placing it
// moves it where the other robots look and makes joints in the world): a
// race steps such a tick on one thread.
int autopilot_tick_may_place(const rider *r);
// Builds this tick's sorted list of riders the controller looks through, as
// its first use in the tick would, so that controllers on several threads
// only read it.
void autopilot_prepare_neighbours();
// The line picked at a section: the first slot with the highest value.
struct autopilot_pick_result {
  int32_t slot;
  float score, match;
};
// Scores the slots of absolute section s for a robot (the chained cost of
// the next 8 sections, the best-line bonus, the fit to the path's end and
// the damping of lines picked in the last 3 s); does not change anything.
autopilot_pick_result autopilot_pick(const rider *r, int32_t s);

// The point the riding aids turn toward: the robot's path, the best line of
// the rider's section or the next gate. 1 when out was written.
int autopilot_aim_point_lines(rider *r, float out[3], int depth);

// Fills the race's robot entries and the riding aids' aim point.
void autopilot_install();
