#include "race/race_tick.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/heap_sort.h"
#include "core/message_log.h"
#include "core/vfs.h"
#include "core/vfs_stream.h"
#include "race/gate_pass.h"
#include "race/gates.h"
#include "race/lineup.h"
#include "race/race_net.h"
#include "race/race_services.h"
#include "race/race_rules.h"
#include "race/race_state.h"
#include "race/results.h"
#include "sim/bike.h"
#include "sim/bike_info.h"
#include "sim/collision_passes.h"
#include "sim/dynamics.h"
#include "sim/object_grid.h"
#include "sim/particles.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "sim/rider_step_batch.h"
#include "sim/shape.h"
#include "sim/roost.h"
#include "sim/ruts.h"
#include "sim/sim_step.h"
#include "sim/step_threads.h"
#include "world/track.h"

namespace {

rider *collision_list[RACE_SLOTS];
int32_t collision_count = 0;
int64_t pairs_tested = 0;

bool phase_clock_on = false;
race_tick_phase_seconds phase_sums{};

using phase_clock = std::chrono::steady_clock;
phase_clock::time_point phase_now() { return phase_clock_on ? phase_clock::now() : phase_clock::time_point{}; }
double phase_seconds(phase_clock::time_point from, phase_clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// A rider's reach is a sphere around the frame that holds every part of
// the rider: two riders whose spheres are apart cannot touch, so their pair
// needs no test. Contacts may start a little before the parts meet.
constexpr double REACH_MARGIN = 1.0;

double part_bound(const shape_instance *s) { return s ? (double)shape_bound_radius(s) : 0.0; }

rider_reach reach_of(const rider *r) {
  rider_reach out;
  const dReal *f = dBodyGetPosition(r->bodies[body_frame]);
  for (int k = 0; k < 3; k++) out.centre[k] = f[k];
  const struct {
    int body;
    double bound;
  } parts[] = {
      {body_frame, part_bound(r->frame_shape)},
      {body_front_wheel, std::max(part_bound(r->front_wheel_shape),
                                  (double)r->front_contact.rim_radius + r->front_contact.tube_radius)},
      {body_rear_wheel, std::max(part_bound(r->rear_wheel_shape),
                                 (double)r->rear_contact.rim_radius + r->rear_contact.tube_radius)},
      {body_steering, part_bound(r->fork_upper_shape)},
      {body_fork_lower, part_bound(r->fork_lower_shape)},
      {body_swingarm, part_bound(r->swingarm_shape)},
      {body_rider, part_bound(r->rider_shape)},
  };
  out.radius = 0;
  for (const auto &p : parts) {
    const dReal *q = dBodyGetPosition(r->bodies[p.body]);
    double dx = q[0] - f[0], dy = q[1] - f[1], dz = q[2] - f[2];
    double d = std::sqrt(dx * dx + dy * dy + dz * dz) + p.bound;
    if (!(d <= out.radius)) out.radius = d;  // a non-finite value keeps every pair
  }
  return out;
}

bool may_touch(const rider_reach &a, const rider_reach &b) { return rider_reaches_meet(a, b, REACH_MARGIN); }

// What the collision order needs of each rider, taken on the thread that
// ran its ground pass (its data is at hand there) once the pass is done:
// the speed race_compare_speed orders by and the rider's reach.
struct speed_key {
  float speed;
  int32_t place;  // in the list before sorting
};
speed_key speed_keys[RACE_SLOTS];
rider_reach list_reaches[RACE_SLOTS];
rider *unsorted[RACE_SLOTS];

// Rider k's key and reach into keys[k] and reaches_out[k].
void key_of(int32_t k, speed_key *keys, rider_reach *reaches_out) {
  keys[k] = speed_key{race_frame_speed(collision_list[k]), k};
  reaches_out[k] = reach_of(collision_list[k]);
}

void note_rider(void *, int32_t k) { key_of(k, speed_keys, list_reaches); }

// The collision order: core's heap_sort by race_compare_speed's answers
// (faster first), taken on the speeds noted. heap_sort's steps depend only
// on the comparisons, so these, its very steps (core/heap_sort.cpp) on the
// 8-byte records with the comparison inlined, give the same order whatever
// the ties and NaNs, for a third of the generic sort's time.
void order_by_speed(speed_key *k, int32_t n) {
  // "a sorts after b": a is slower (race_compare_speed(a, b) > 0).
  auto after = [](const speed_key &a, const speed_key &b) { return a.speed < b.speed; };
  auto sift_down = [&](int32_t a, int32_t m) {
    int64_t child = 2 * int64_t(a) + 1;
    while (child < m) {
      if (child + 1 < m && after(k[child + 1], k[child])) ++child;
      if (!after(k[child], k[a])) return;
      std::swap(k[child], k[a]);
      a = static_cast<int32_t>(child);
      child = 2 * int64_t(a) + 1;
    }
  };
  if (n < 2) return;
  for (int32_t start = n / 2 - 1; start >= 0; --start) sift_down(start, n);
  for (int32_t end = n - 1; end >= 1; --end) {
    std::swap(k[0], k[end]);
    sift_down(0, end);
  }
}

// The collision order of the keys (in list order) into `sorted`, and the
// near pairs of the riders in that order.
void order_and_pair(const speed_key *keys, const rider_reach *list, int32_t n, speed_key *sorted,
                    rider_reach *sorted_reaches, std::vector<rider_pair> *pairs) {
  for (int32_t i = 0; i < n; i++) sorted[i] = keys[i];
  order_by_speed(sorted, n);
  for (int32_t i = 0; i < n; i++) sorted_reaches[i] = list[sorted[i].place];
  rider_near_pairs(sorted_reaches, n, REACH_MARGIN, pairs);
}

// The order and the near pairs found on this thread while the pool runs the
// ground passes, from the riders as the world step left them: a pass adds
// forces but moves no body, so they hold unless the guard reset a rider
// (after the pool is done), which shows as a key that differs from the one
// noted after the passes; then they are found again from the noted keys.
struct {
  bool found;
  speed_key keys[RACE_SLOTS];
  rider_reach reaches[RACE_SLOTS];
  speed_key sorted[RACE_SLOTS];
  rider_reach sorted_reaches[RACE_SLOTS];
  std::vector<rider_pair> pairs;
} early;

void order_meanwhile(void *) {
  for (int32_t k = 0; k < collision_count; k++) key_of(k, early.keys, early.reaches);
  order_and_pair(early.keys, early.reaches, collision_count, early.sorted, early.sorted_reaches, &early.pairs);
  early.found = true;
}

int32_t occupied[RACE_SLOTS];
// The pairs close enough to be tested part by part, fastest rider first.
std::vector<rider_pair> near_pairs;

bool pace_test(const rider *x) {
  if (x->finished || race_check_finished(const_cast<rider *>(x))) return true;
  int32_t n = gate_passes_bounded(x);
  if (n <= 0) return true;
  for (int32_t k = n - 3 > 1 ? n - 3 : 1; k <= n; k++)
    if (race_off_course(x, k)) return true;
  return false;
}

// Whether the kind-1 rider of slot s stays in a network race's collision list.
bool network_keeps(int32_t s, const rider *local, int32_t local_slot) {
  if (!local || s == local_slot) return true;
  if ((double)(race_state.tick - race_net.last_rx_tick[s]) * SIM_DT >= 1.0) return false;
  if (race_state.running_count > 1 &&
      (double)(race_state.tick - race_state.drop_tick) * SIM_DT >= race_state.off_course_bias) {
    if (pace_test(local)) return true;
    return !pace_test(race_slots[s]);
  }
  return true;
}

void collide() {
  collision_count = 0;
  pairs_tested = 0;
  if (!race_networked()) {
    for (int32_t s = 0; s < RACE_SLOTS; s++) {
      rider *r = race_slots[s];
      if (!r || race_slot_kind[s] == RACE_KIND_FRAMES) continue;
      collision_list[collision_count++] = r;
    }
    const phase_clock::time_point ground_start = phase_now();
    // The ground passes' joints are made while the pool starts on the pairs;
    // the order and the near pairs are found while it runs the passes, and
    // kept when the keys noted after the passes are the same bits.
    early.found = false;
    const int parts_placed =
        rider_collide_world_all(collision_list, collision_count, note_rider, nullptr, 1, order_meanwhile, nullptr);
    const phase_clock::time_point pairs_start = phase_now();
    if (phase_clock_on) phase_sums.ground += phase_seconds(ground_start, pairs_start);
    const size_t n = (size_t)collision_count;
    if (!early.found || std::memcmp(early.keys, speed_keys, n * sizeof(speed_key)) != 0 ||
        std::memcmp(early.reaches, list_reaches, n * sizeof(rider_reach)) != 0)
      order_and_pair(speed_keys, list_reaches, collision_count, early.sorted, early.sorted_reaches, &early.pairs);
    near_pairs.swap(early.pairs);
    std::copy(collision_list, collision_list + collision_count, unsorted);
    for (int32_t i = 0; i < collision_count; i++) collision_list[i] = unsorted[early.sorted[i].place];
    rider_collide_pairs(collision_list, collision_count, near_pairs.data(), (int32_t)near_pairs.size(), 0,
                        parts_placed, rider_collide_world_replay);
    pairs_tested += (int64_t)near_pairs.size();
    if (phase_clock_on) phase_sums.pairs += phase_seconds(pairs_start, phase_clock::now());
    return;
  }
  const int32_t local_slot = race_net_local_slot();
  rider *local = local_slot >= 0 ? race_slots[local_slot] : nullptr;
  for (int32_t s = 0; s < RACE_SLOTS; s++) {
    rider *r = race_slots[s];
    if (!r || race_slot_kind[s] != RACE_KIND_FRAMES) continue;
    if (network_keeps(s, local, local_slot)) collision_list[collision_count++] = r;
  }
  if (!local) return;
  rider_collide_world(local);
  if (race_spectating()) return;
  heap_sort(collision_list, collision_count, sizeof(rider *), race_compare_speed);
  const rider_reach mine = reach_of(local);
  for (int32_t i = 0; i < collision_count; i++)
    if (collision_list[i] != local && may_touch(mine, reach_of(collision_list[i]))) {
      rider_collide_riders(local, collision_list[i], 1);
      pairs_tested++;
    }
}

void false_start_rule(rider *r) {
  if (race_state.false_start_hold > 0) {
    race_state.false_start_hold--;
    rider_set_front_brake(r, 1);
    rider_set_rear_brake(r, 1);
    rider_set_back_up(r, 0);
    rider_set_clutch(r, 0);
    rider_set_throttle(r, 0);
    rider_set_sit_dab(r, 1);
    return;
  }
  if (race_state.tick > race_state.drop_tick) return;
  const dReal *p = dBodyGetPosition(r->bodies[body_frame]);
  float d2 = 0;
  for (int k = 0; k < 3; k++) {
    float d = (float)p[k] - race_state.start_position[k];
    d2 += d * d;
  }
  if (d2 >= 9.0f) {
    race_state.false_start_hold = (int32_t)(15.0 / SIM_DT) + (race_state.drop_tick - race_state.tick);
    msg_print("15 second false start penalty");
  }
}

// Today's order for one rider: its robot's work, its step, its gates.
void step_in_turn(int32_t s, bool net) {
  rider *r = race_slots[s];
  const int32_t kind = race_slot_kind[s];
  if (kind == RACE_KIND_ROBOT) race_services.autopilot_tick(r);
  if (net && kind == RACE_KIND_FRAMES) rider_disable_bodies(r);
  if (net && kind == RACE_KIND_LOCAL) false_start_rule(r);
  rider_step(r, kind != RACE_KIND_FRAMES);
  if (!net || kind == RACE_KIND_LOCAL) autopilot_learn(r);
}

// Riders stepped on several threads (an offline race with a field large
// enough for the pool). Each rider's step runs wholly on one thread up to
// the first thing that touches what the riders share (see
// autopilot_tick_part, rider_step_part and autopilot_learn_waits), with the
// joints it makes kept in its batch; then, on this thread in slot order,
// each rider's joints are made and the rest of its step runs. A rider's
// first part reads nothing another rider's step writes, as long as no rider
// is placed elsewhere during the tick (a reset after a physics fault, a
// robot put back on its path) and no rider can finish through another's
// pass: such a tick is stepped as before, one rider after another.
struct rider_plan {
  int32_t autopilot;  // stage the robot's work goes on from (0: done)
  rider_step_resume step;
  bool learn;  // autopilot_learn still to run
};
rider_plan plans[RACE_SLOTS];
rider_step_batch step_batches[RACE_SLOTS];
int32_t stepping[RACE_SLOTS];
int32_t stepping_count = 0;
unsigned char in_turn_only[RACE_SLOTS];
// No rider whose gate count this tick could pass it can finish.
int64_t finish_reach = 0;
race_tick_step_counts step_counts{};

void check_rider(void *, int k) {
  const int32_t s = stepping[k];
  const rider *r = race_slots[s];
  const int32_t kind = race_slot_kind[s];
  bool one = false;
  if (kind != RACE_KIND_FRAMES && !rider_state_finite(r))
    one = true;
  else if (kind == RACE_KIND_ROBOT && race_services.autopilot_tick_may_place(r))
    one = true;
  else if ((int64_t)r->gates_passed + 3 > finish_reach)  // a gate pass may add up to 3
    one = true;
  in_turn_only[k] = one ? 1 : 0;
}

void step_first_part(void *, int k) {
  const int32_t s = stepping[k];
  rider *r = race_slots[s];
  const int32_t kind = race_slot_kind[s];
  rider_plan &plan = plans[s];
  rider_step_batch_begin(&step_batches[s]);
  plan.autopilot = kind == RACE_KIND_ROBOT ? race_services.autopilot_tick_part(r, 1, 1) : 0;
  plan.step.stage = RIDER_STEP_FROM_START;
  plan.learn = true;
  if (plan.autopilot == 0 && rider_step_part(r, kind != RACE_KIND_FRAMES, &plan.step, 1) == RIDER_STEP_DONE &&
      !autopilot_learn_waits(r)) {
    autopilot_learn(r);
    plan.learn = false;
  }
  rider_step_batch_begin(nullptr);
}

// Whether the first parts go out to the threads: only when no rider asked
// for its turn. Runs once every rider is checked, on the thread that
// checked the last, before any first part.
bool all_go_on(void *) {
  for (int32_t k = 0; k < stepping_count; k++)
    if (in_turn_only[k]) return false;
  race_services.autopilot_tick_prepare();
  return true;
}

void step_rest_in_turn(int32_t s) {
  rider *r = race_slots[s];
  const int32_t kind = race_slot_kind[s];
  rider_plan &plan = plans[s];
  rider_step_batch_replay(&step_batches[s]);
  if (plan.autopilot != 0 || plan.step.stage != RIDER_STEP_DONE || plan.learn) step_counts.waited_steps++;
  if (plan.autopilot != 0) race_services.autopilot_tick_part(r, plan.autopilot, 0);
  if (plan.step.stage != RIDER_STEP_DONE) rider_step_part(r, kind != RACE_KIND_FRAMES, &plan.step, 0);
  if (plan.learn) autopilot_learn(r);
}

// The world step's contact joints, emptied before the riders' steps make
// joints of their own. From the world step to the end of the steps' first
// parts nothing reads a joint of the group or a body's list of joints (the
// checks and first parts read bodies, the rider's own joints and counters;
// ruts read bodies; a crash start, which takes the rider's joint off its
// bodies, and the robots' put-back wait for their turn), so on threads the
// group is emptied while the pool checks the riders and steps their first
// parts.
void empty_contacts() {
  if (!race_state.contacts_to_empty) return;
  race_state.contacts_to_empty = 0;
  dJointGroupEmpty(physics_contact_group);
}

// The steps take the collision passes' share of threads. (A larger divisor
// gives them fewer: on a busy machine the runs' joins cost more than 40
// riders' steps save, on a calm one they saved a quarter of the steps.)
constexpr int32_t STEP_SHARE_DIVISOR = 1;

// The contact group emptied and the particles moved on this thread while
// the pool checks the riders and steps their first parts: the particles
// are roost's and the billboards they move are drawn only between ticks;
// no rider step reads or writes either, and the terrain under them was
// rutted before the steps.
void own_work_during_steps(void *particles_moved) {
  empty_contacts();
  particle_update_all();
  *static_cast<bool *>(particles_moved) = true;
}

// 1 when the tick's steps ran on several threads; `particles_moved` set
// when the particles were moved meanwhile.
bool steps_on_threads(bool *particles_moved) {
  const int threads = rider_passes_share_threads(stepping_count / STEP_SHARE_DIVISOR);
  if (threads <= 1) return false;
  // A rider may finish through another's pass only once the finishing
  // gate is known and near.
  if (race_state.final_lap == 0 || (race_state.race_ticks > 0 && race_state.tick >= race_state.race_ticks))
    return false;
  const int64_t F = track.first_lap_count, N = track.normal_lap_count;
  finish_reach = F + ((int64_t)race_state.final_lap - 1) * N - 1;
  // One run: every rider checked, then (when none asked for its turn) every
  // first part.
  if (!step_threads_run_two(stepping_count, threads, check_rider, all_go_on, step_first_part, nullptr,
                            own_work_during_steps, particles_moved)) {
    step_counts.asked_in_turn_ticks++;
    return false;
  }
  for (int32_t k = 0; k < stepping_count; k++) step_rest_in_turn(stepping[k]);
  step_counts.threaded_ticks++;
  return true;
}

void starting_gates() {
  int32_t L = race_state.drop_tick;
  if (race_networked() && race_spectating()) L += 127;
  if ((double)race_state.tick * SIM_DT > (double)L * SIM_DT + 10.0) return;
  for (int32_t i = 0; i < track.slots.count && i < TRACK_MAX_START_SLOTS; i++) {
    float &drop = track.slots.gate_drop[i];
    track_statue *statue = static_cast<track_statue *>(growable_array_at(&track.statues, track.slots.gate_statue[i]));
    if (!statue || !(drop > 0)) continue;
    if (race_state.tick > L) {
      if (statue->last_contact_tick == race_state.tick) continue;
      drop -= 8.0f * (float)SIM_DT;
      if (drop < 0) drop = 0;
    }
    float O[3][3];
    object_orient_on_terrain(O, statue->x, statue->z, statue->angle);
    float a = drop * 3.0f * SIM_PI / 16.0f, c = std::cos(a), s = std::sin(a);
    const float R[3][3] = {{1, 0, 0}, {0, c, s}, {0, -s, c}};
    for (int r = 0; r < 3; r++)
      for (int k = 0; k < 3; k++) statue->orientation[r][k] = O[r][0] * R[0][k] + O[r][1] * R[1][k] + O[r][2] * R[2][k];
  }
}

// Ticks of the lap from pass F-1 to pass F+N-1, or 0 when a pass has no time.
int32_t timed_lap(const rider *r) {
  const int32_t F = track.first_lap_count, N = track.normal_lap_count;
  for (int32_t i = F - 1; i <= F + N - 1; i++)
    if (gate_time(r, i) < 0) return 0;
  return gate_time(r, F + N - 1) - gate_time(r, F - 1);
}

void note_best(int32_t lap) {
  if (lap > 0 && (race_state.best_lap_ticks == 0 || lap < race_state.best_lap_ticks)) race_state.best_lap_ticks = lap;
}

std::string track_file(const char *name) { return std::string("@") + track.folder_name + "/" + name; }

void copy_last_lap_over_fast_lap() {
  vfs_stream *in = vfs_open(track_file("lastlap.kvdemo").c_str(), "rb");
  if (!in) return;
  std::string temp = track_file("fastlap.kvdemo.new");
  vfs_stream *out = vfs_open(temp.c_str(), "wb");
  if (!out) {
    vfs_close(in);
    return;
  }
  char block[1024];
  size_t n;
  bool ok = true;
  while ((n = vfs_read(in, block, sizeof block)) > 0) ok = ok && vfs_write(out, block, n) == n;
  vfs_close(in);
  if (vfs_close(out) && ok) vfs_rename(temp.c_str(), track_file("fastlap.kvdemo").c_str());
}

void time_trial_laps(int32_t ghost_laps_before, int32_t player_laps_before) {
  const int32_t F = track.first_lap_count;
  rider *ghost = race_slots[1];
  if (ghost && lap_and_gate(ghost) != ghost_laps_before) note_best(timed_lap(ghost));
  rider *player = race_slots[0];
  if (!player || lap_and_gate(player) == player_laps_before) return;
  const int32_t P = player->gates_passed, G = ghost ? ghost->gates_passed : -1;
  race_services.demo_play_close();
  race_services.demo_record_stop();
  race_state.play_file = nullptr;
  race_state.play_riders = 0;
  for (int32_t s = 1; s < RACE_SLOTS; s++) {
    lineup_clear_slot(s);
    race_slot_kind[s] = RACE_KIND_FRAMES;
  }
  if (track.checkpoint_count <= 0) return;
  vfs_stream *fast = vfs_open(track_file("fastlap.kvdemo").c_str(), "rb");
  const bool have_fast = fast != nullptr;
  vfs_close(fast);
  int32_t lap = timed_lap(player);
  race_state.last_lap_ticks = lap;
  note_best(lap);
  if (!have_fast || (P >= 0 && P > G && lap > 0)) copy_last_lap_over_fast_lap();
  race_services.demo_play_open();
  race_services.demo_record_start();
  const int32_t M = F - 1 > 0 ? F - 1 : 0;
  int32_t ghosts = race_state.play_riders < RACE_SLOTS - 1 ? race_state.play_riders : RACE_SLOTS - 1;
  for (int32_t i = 0; i < ghosts && race_state.play_roster; i++) {
    const race_roster_entry &e = race_state.play_roster[i];
    rider *g = rider_create(bike_name_resolve_alias(e.bike ? e.bike : ""), i + 1, e.number ? e.number : "",
                            e.rider_texture, e.head_texture, e.bike_texture, e.wheel_texture);
    race_slots[i + 1] = g;
    race_slot_voice[i + 1] = race_services.engine_sound_create(g, e.bike_texture);
    rider_disable_bodies(g);
    gate_truncate_times(g, M);
  }
  gate_truncate_times(player, M);
  autopilot_learn(player);
  results_update();
}

}  // namespace

int32_t race_tick_collision_count() { return collision_count; }
int64_t race_tick_pairs_tested() { return pairs_tested; }
race_tick_step_counts race_tick_step_counters() { return step_counts; }

void race_tick_speed_order(const float *speeds, int32_t n, int32_t *order) {
  if (n > RACE_SLOTS) n = RACE_SLOTS;
  speed_key keys[RACE_SLOTS];
  for (int32_t i = 0; i < n; i++) keys[i] = speed_key{speeds[i], i};
  order_by_speed(keys, n);
  for (int32_t i = 0; i < n; i++) order[i] = keys[i].place;
}

void race_tick_time_phases(bool on) {
  phase_clock_on = on;
  phase_sums = race_tick_phase_seconds{};
}

race_tick_phase_seconds race_tick_phase_times() { return phase_sums; }

void race_tick() {
  const phase_clock::time_point tick_start = phase_now();
  sim_tick = race_state.tick;
  sim_drop_tick = race_state.drop_tick;
  const bool net = race_networked();

  if (net) {
    for (int32_t s = 0; s < RACE_SLOTS; s++) {
      rider *r = race_slots[s];
      if (!r || race_slot_kind[s] != RACE_KIND_FRAMES) continue;
      if (race_spectating()) {
        race_services.pose_from_snapshot(r, s, race_state.tick - 127);
      } else {
        int64_t g = (int64_t)race_state.tick - race_net.last_rx_tick[s];
        if (g > 0) rider_extrapolate(r, (int32_t)(g < 64 ? g : 64));
      }
    }
  }

  int32_t player_laps = 0, ghost_laps = 0;
  if (race_state.time_trial) {
    if (race_slots[0]) player_laps = lap_and_gate(race_slots[0]);
    if (race_slots[1]) ghost_laps = lap_and_gate(race_slots[1]);
  }

  const phase_clock::time_point contacts_start = phase_now();
  collide();
  const phase_clock::time_point contacts_end = phase_now();

  int32_t j = 0;
  for (int32_t s = 0; s < RACE_SLOTS; s++)
    if (race_slots[s]) occupied[j++] = s;
  for (int32_t k = 0; k < j; k++) {
    int32_t s = occupied[(int32_t)(((int64_t)race_state.tick + k) % j + j) % j];
    roost_emit(race_slots[s], race_slot_kind[s] != RACE_KIND_FRAMES);
  }

  if (net)
    for (int32_t s = 0; s < RACE_SLOTS; s++)
      if (race_slots[s] && race_slot_kind[s] == RACE_KIND_FRAMES) rider_save_velocities(race_slots[s]);
  const phase_clock::time_point world_start = phase_now();
  if (physics_world) {
    physics_world_step(collision_count, race_slots, RACE_SLOTS);
    race_state.contacts_to_empty = 1;
  }
  const phase_clock::time_point world_end = phase_now();
  if (net)
    for (int32_t s = 0; s < RACE_SLOTS; s++)
      if (race_slots[s] && race_slot_kind[s] == RACE_KIND_FRAMES) rider_restore_velocities(race_slots[s]);

  if (rut_erode_scale > 0)
    for (int32_t s = 0; s < RACE_SLOTS; s++)
      if (race_slots[s] && race_slot_kind[s] != RACE_KIND_FRAMES) rut_apply(race_slots[s]);

  const phase_clock::time_point steps_start = phase_now();
  stepping_count = 0;
  for (int32_t s = 0; s < RACE_SLOTS; s++)
    if (race_slots[s]) stepping[stepping_count++] = s;
  bool particles_moved = false;
  const bool on_threads = !net && steps_on_threads(&particles_moved);
  empty_contacts();
  if (!on_threads)
    for (int32_t k = 0; k < stepping_count; k++) step_in_turn(stepping[k], net);

  if (phase_clock_on) phase_sums.steps += phase_seconds(steps_start, phase_clock::now());

  if (!particles_moved) particle_update_all();
  starting_gates();

  race_state.tick++;
  sim_tick = race_state.tick;
  if (net && (race_state.tick & 511) == 511) results_update();

  if (race_state.record_file) {
    if (net)
      race_services.demo_write_delayed_frames();
    else
      race_services.demo_write_row();
  }
  if (race_state.play_file) race_services.demo_read_row();

  if (race_state.time_trial) time_trial_laps(ghost_laps, player_laps);

  if (phase_clock_on) {
    phase_sums.contacts += phase_seconds(contacts_start, contacts_end);
    phase_sums.world += phase_seconds(world_start, world_end);
    phase_sums.total += phase_seconds(tick_start, phase_clock::now());
    phase_sums.ticks++;
  }
}
