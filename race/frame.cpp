/*
 * Packs a rider's ODE bodies, joints and controls into a 39-byte frame, rebuilds them from it, and
 * blends two frames without touching any body. On unpacking, the frame body is placed first and
 * the other parts are built outward from it, through steering, fork and swingarm to the wheels,
 * using the geometry in bike_info. Velocities are not stored: they come from the change against
 * the poses held before, so each unpack ends by refreshing base_positions. Packing, unpacking and
 * blending share the same byte offsets, which must change together.
 */
#include "race/frame.h"

#include <ode/ode.h>

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "race/race_state.h"
#include "sim/crash.h"
#include "sim/dynamics.h"
#include "sim/pose.h"
#include "sim/rider.h"
#include "sim/sim_step.h"
#include "world/terrain.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Rider offsets are packed over -16..16 ft.
constexpr double RIDER_REACH = 16.0;
constexpr double MAX_RPM = 32768.0;

// Clamp that sends NaN to the low end.
double clamp(double v, double lo, double hi) {
  if (!(v > lo)) return lo;
  return v > hi ? hi : v;
}

// Shifting a 64-bit value by 64 is undefined, so eight bytes are handled apart; 2 bytes give 65535
// and 3 give 16777215.
uint64_t fraction_max(int bytes) { return (bytes >= 8) ? ~0ull : ((1ull << (8 * bytes)) - 1); }

void put_uint(uint8_t *p, int bytes, uint64_t v) {
  for (int i = 0; i < bytes; i++) p[i] = (uint8_t)(v >> (8 * i));
}
uint64_t get_uint(const uint8_t *p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; i++) v |= (uint64_t)p[i] << (8 * i);
  return v;
}

uint8_t byte_fraction(double f) { return (uint8_t)std::floor(clamp(f, 0, 1) * 255.0); }

void normalise(double v[3]) {
  double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l > 0)
    for (int k = 0; k < 3; k++) v[k] /= l;
}

// Body-frame point to world, through a rotation and position.
void body_point(const dReal *R, const dReal *p, const double local[3], double out[3]) {
  for (int r = 0; r < 3; r++)
    out[r] = p[r] + R[r * 4 + 0] * local[0] + R[r * 4 + 1] * local[1] + R[r * 4 + 2] * local[2];
}

// out = A x B for ODE 3x4 rotation matrices.
void rotation_product(dMatrix3 out, const dReal *A, const dReal *B) {
  dMatrix3 m;
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) m[r * 4 + c] = A[r * 4 + 0] * B[0 * 4 + c] + A[r * 4 + 1] * B[1 * 4 + c] + A[r * 4 + 2] * B[2 * 4 + c];
    m[r * 4 + 3] = 0;
  }
  std::memcpy(out, m, sizeof m);
}

void set_pose(dBodyID body, const double pos[3], const dReal *R) {
  dBodySetPosition(body, pos[0], pos[1], pos[2]);
  dBodySetRotation(body, R);
}

void diff(const float a[3], const float b[3], double out[3]) {
  for (int k = 0; k < 3; k++) out[k] = (double)a[k] - (double)b[k];
}

// Rises by 8 per simulated second, so single-tick calls take it from 0 to its ceiling of 1 in an
// eighth of a second.
void raise_crash_blend(rider *r) {
  float b = r->crash_blend + 8.0f * (float)SIM_DT;
  r->crash_blend = b < 1.0f ? b : 1.0f;
}

void to_quat(const double q[4], dQuaternion out) {
  for (int k = 0; k < 4; k++) out[k] = q[k];
}

}  // namespace

frame_space frame_space_of(const terrain_state *terrain) {
  return frame_space{terrain->field_size, terrain->min_height};
}

// Rounds down, so decoding gives slightly less than went in: 0.5 in 2 bytes is stored as 32767 and
// reads as about 0.49999. Values outside 0..1 and NaN are clamped first.
void frame_put_fraction(uint8_t *p, int bytes, double f) {
  const uint64_t max = fraction_max(bytes);
  put_uint(p, bytes, (uint64_t)std::floor(clamp(f, 0, 1) * (double)max));
}

double frame_get_fraction(const uint8_t *p, int bytes) { return (double)get_uint(p, bytes) / (double)fraction_max(bytes); }

// Each component maps from -1..1 to 16 bits. 0 is stored as 32767 and reads as about -0.000015, so
// a decoded quaternion is only nearly unit length and has to be normalised before use.
void frame_put_quaternion(uint8_t *p, const double q[4]) {
  for (int k = 0; k < 4; k++) frame_put_fraction(p + 2 * k, 2, (clamp(q[k], -1, 1) + 1) * 0.5);
}

void frame_get_quaternion(const uint8_t *p, double q[4]) {
  for (int k = 0; k < 4; k++) q[k] = 2 * frame_get_fraction(p + 2 * k, 2) - 1;
}

uint8_t frame_encode_steering(double a) {
  return (uint8_t)std::floor((clamp(a, -kPi / 4, kPi / 4) + kPi / 4) * (2 / kPi) * 255.0);
}
double frame_decode_steering(uint8_t b) { return (b / 255.0) * kPi / 2 - kPi / 4; }

// value runs from -travel (byte 0) up to 0. The low bit is cleared, so 0 is stored as 254 and
// decodes to -travel/255. A travel that is zero, negative or NaN gives 0.
uint8_t frame_encode_travel(double value, double travel) {
  if (!(travel > 0)) return 0;
  return (uint8_t)(byte_fraction((clamp(value, -travel, 0) + travel) / travel) & 0xFE);
}
double frame_decode_travel(uint8_t b, double travel) { return travel * (b / 255.0) - travel; }

uint8_t frame_encode_wheel(double a) { return byte_fraction((clamp(a, -kPi, kPi) + kPi) / (2 * kPi)); }
double frame_decode_wheel(uint8_t b) { return (b / 255.0) * 2 * kPi - kPi; }

// The low three bits hold the gear, or 7 for a crash. In a crash the top four bits carry the
// timer; otherwise they carry the throttle, and bit 3 tells that crash_blend is above 0. Gear 2 at
// throttle 0.5 without blend is 0x72; a timer of 127 gives n = 14, so 0xE7.
uint8_t frame_encode_controls(int32_t crash_timer, int32_t gear, float crash_blend, float throttle) {
  if (crash_timer > 0) {
    int64_t n = (15 * (int64_t)crash_timer - 15) / 127;
    if (n > 15) n = 15;
    return (uint8_t)((n << 4) | 7);
  }
  int32_t g = gear < 0 ? 0 : (gear > 6 ? 6 : gear);
  double t = std::trunc(clamp(throttle, 0, 1) * 15.0);
  int32_t th = (int32_t)clamp(t, 0, 15);
  return (uint8_t)(g | (crash_blend > 0 ? 8 : 0) | (th << 4));
}

// Undoes the timer packing up to rounding: 14 gives 119 and 15 gives 128. The added 1 keeps the
// result above 0, which would mean no crash.
int32_t frame_crash_ticks(uint8_t c) { return (c >> 4) * 127 / 15 + 1; }

void frame_position(const uint8_t *f, const frame_space &s, double out[3]) {
  out[0] = s.field_size * frame_get_fraction(f, 3);
  out[1] = s.min_height + s.field_size * frame_get_fraction(f + 3, 3);
  out[2] = s.field_size * frame_get_fraction(f + 6, 3);
}

void frame_pack(const rider *r, uint8_t out[BIKE_FRAME_BYTES]) { frame_pack_in(r, frame_space_of(&world_terrain), out); }

// Bytes 0-8 hold the frame position, 9-16 its quaternion, 17 steering, 18 swingarm, 19 fork, 20-25
// the rider's offset, 26-33 the rider's quaternion, 34 and 35 the front and rear wheels, 36 the
// controls and 37-38 the engine speed in rpm.
void frame_pack_in(const rider *r, const frame_space &s, uint8_t out[BIKE_FRAME_BYTES]) {
  const bike_info &b = r->bike;
  const double S = s.field_size, m = s.min_height;
  const dReal *p = dBodyGetPosition(r->bodies[body_frame]);
  const double inv = S > 0 ? 1.0 / S : 0.0;
  frame_put_fraction(out + 0, 3, clamp(p[0], 0, S) * inv);
  frame_put_fraction(out + 3, 3, (clamp(p[1], m, m + S) - m) * inv);
  frame_put_fraction(out + 6, 3, clamp(p[2], 0, S) * inv);
  const dReal *q = dBodyGetQuaternion(r->bodies[body_frame]);
  const double fq[4] = {q[0], q[1], q[2], q[3]};
  frame_put_quaternion(out + 9, fq);
  out[17] = frame_encode_steering(dJointGetHingeAngle(r->joints[joint_steering]));
  out[18] = frame_encode_travel(dJointGetHingeAngle(r->joints[joint_swingarm]), b.swingarm_travel);
  out[19] = frame_encode_travel(dJointGetSliderPosition(r->joints[joint_fork]), b.fork_travel);
  const dReal *rp = dBodyGetPosition(r->bodies[body_rider]);
  // The offset is along world axes, not the bike's, and is scaled by 1/32. An offset of 2 ft
  // becomes 18/32 = 0.5625, is stored as 36863 and reads back as about 1.9998.
  for (int k = 0; k < 3; k++)
    frame_put_fraction(out + 20 + 2 * k, 2, (clamp(rp[k] - p[k], -RIDER_REACH, RIDER_REACH) + RIDER_REACH) * 0.03125);
  const dReal *rq = dBodyGetQuaternion(r->bodies[body_rider]);
  const double rqq[4] = {rq[0], rq[1], rq[2], rq[3]};
  frame_put_quaternion(out + 26, rqq);
  out[34] = frame_encode_wheel(dJointGetHingeAngle(r->joints[joint_front_axle]));
  out[35] = frame_encode_wheel(dJointGetHingeAngle(r->joints[joint_rear_axle]));
  out[36] = frame_encode_controls(r->crash_timer, r->gear, r->crash_blend, r->throttle);
  const double rpm = (double)r->engine_speed * 60.0 / (2 * kPi);
  frame_put_fraction(out + 37, 2, clamp(rpm, 0, MAX_RPM) / MAX_RPM);
}

void frame_unpack(rider *r, const uint8_t *frame, int32_t version, int32_t gap) {
  frame_unpack_in(r, frame_space_of(&world_terrain), frame, version, gap);
}

void frame_unpack_in(rider *r, const frame_space &s, const uint8_t *f, int32_t version, int32_t gap) {
  if (version != 4 && version != 5) return;
  const bike_info &b = r->bike;
  // Without a positive gap, or at tick 0, the poses are set but the body velocities are left as
  // they are.
  const bool derive = gap > 0 && race_state.tick > 0;
  // Old orientations are copied now because the poses set below overwrite them; the old positions
  // are taken from base_positions.
  dQuaternion before[RIDER_BODIES];
  if (race_state.tick > 0)
    for (int i = 0; i < RIDER_BODIES; i++) {
      const dReal *q = dBodyGetQuaternion(r->bodies[i]);
      for (int k = 0; k < 4; k++) before[i][k] = q[k];
    }

  // Frame body.
  dBodyID frame = r->bodies[body_frame];
  double fp[3];
  frame_position(f, s, fp);
  double q[4];
  frame_get_quaternion(f + 9, q);
  dQuaternion fq;
  to_quat(q, fq);
  dBodySetQuaternion(frame, fq);  // ODE normalises
  dBodySetPosition(frame, fp[0], fp[1], fp[2]);
  // These point at ODE's own data for the body, so they follow the pose just set; the steering,
  // swingarm and version 4 rider are placed through them.
  const dReal *Rf = dBodyGetRotation(frame);
  const dReal *Pf = dBodyGetPosition(frame);

  // Steering about the fork axis.
  double local[3], pos[3];
  dMatrix3 R, Rs, Rw, Rl;
  double axis[3];
  diff(b.steering_head, b.fork_lower_pos, axis);
  normalise(axis);
  diff(b.steering_head, b.frame_pos, local);
  body_point(Rf, Pf, local, pos);
  dRFromAxisAndAngle(R, axis[0], axis[1], axis[2], frame_decode_steering(f[17]));
  rotation_product(Rs, Rf, R);
  set_pose(r->bodies[body_steering], pos, Rs);
  double steer_pos[3] = {pos[0], pos[1], pos[2]};

  // Swingarm about its pivot.
  const double w = frame_decode_travel(f[18], b.swingarm_travel);
  dRFromAxisAndAngle(R, 1, 0, 0, w);
  const double oy = (double)b.swingarm_pos[1] - b.swingarm_pivot[1], oz = (double)b.swingarm_pos[2] - b.swingarm_pivot[2];
  const double y2 = R[1 * 4 + 1] * oy + R[1 * 4 + 2] * oz, z2 = R[2 * 4 + 1] * oy + R[2 * 4 + 2] * oz;
  local[0] = (double)b.swingarm_pos[0] - b.frame_pos[0];
  local[1] = (double)b.swingarm_pivot[1] + y2 - b.frame_pos[1];
  local[2] = (double)b.swingarm_pivot[2] + z2 - b.frame_pos[2];
  body_point(Rf, Pf, local, pos);
  rotation_product(Rw, Rf, R);
  set_pose(r->bodies[body_swingarm], pos, Rw);
  double swing_pos[3] = {pos[0], pos[1], pos[2]};

  // Fork lower slides along the fork from the steering body.
  const double c = frame_decode_travel(f[19], b.fork_travel);
  double u[3];
  diff(b.fork_lower_pos, b.steering_head, u);
  normalise(u);
  diff(b.fork_lower_pos, b.steering_head, local);
  for (int k = 0; k < 3; k++) local[k] += c * u[k];
  body_point(Rs, steer_pos, local, pos);
  set_pose(r->bodies[body_fork_lower], pos, Rs);
  double fork_pos[3] = {pos[0], pos[1], pos[2]};

  // Rider body.
  dBodyID rb = r->bodies[body_rider];
  // Marks where the wheels, controls and engine speed start: byte 21 in version 4, 34 in version
  // 5. Five bytes follow, which makes the 26 and 39 byte sizes.
  int at = 20;
  // Version 4 stores the rider as one byte of slide, from rider_slide_min at 0 to rider_slide_max
  // at 255, and the body takes the frame's rotation.
  if (version == 4) {
    double dir[3] = {b.rider_slide_dir[0], b.rider_slide_dir[1], b.rider_slide_dir[2]};
    normalise(dir);
    const double d = b.rider_slide_min + ((double)b.rider_slide_max - b.rider_slide_min) * (f[20] / 255.0);
    for (int k = 0; k < 3; k++) local[k] = (double)b.rider_pos[k] + d * dir[k] - b.frame_pos[k];
    body_point(Rf, Pf, local, pos);
    set_pose(rb, pos, Rf);
    at = 21;
  } else {
    for (int k = 0; k < 3; k++) pos[k] = fp[k] + 32.0 * frame_get_fraction(f + 20 + 2 * k, 2) - RIDER_REACH;
    frame_get_quaternion(f + 26, q);
    dQuaternion rq;
    to_quat(q, rq);
    dBodySetQuaternion(rb, rq);
    dBodySetPosition(rb, pos[0], pos[1], pos[2]);
    at = 34;
  }

  // Wheels about their axles, turning about -x.
  diff(b.front_axle, b.fork_lower_pos, local);
  body_point(Rs, fork_pos, local, pos);
  dRFromAxisAndAngle(R, -1, 0, 0, frame_decode_wheel(f[at]));
  rotation_product(Rl, Rs, R);
  set_pose(r->bodies[body_front_wheel], pos, Rl);
  diff(b.rear_axle, b.swingarm_pos, local);
  body_point(Rw, swing_pos, local, pos);
  dRFromAxisAndAngle(R, -1, 0, 0, frame_decode_wheel(f[at + 1]));
  rotation_product(Rl, Rw, R);
  set_pose(r->bodies[body_rear_wheel], pos, Rl);

  // Controls.
  const uint8_t controls = f[at + 2];
  if ((controls & 7) == 7) {
    // Only the first crashed frame sets the crash points going, with the velocity the rider body
    // has at each. That is still the velocity from before this frame, since new ones are written
    // at the end.
    if (r->crash_timer == 0) {
      pose_feet_positions(r, r->crash_points[0].position, nullptr, r->crash_points[1].position, nullptr);
      for (auto &cp : r->crash_points) {
        dVector3 v;
        dBodyGetPointVel(rb, cp.position[0], cp.position[1], cp.position[2], v);
        for (int k = 0; k < 3; k++) cp.velocity[k] = (float)v[k];
      }
    }
    dJointAttach(r->joints[joint_rider], nullptr, nullptr);
    r->throttle = 0;
    r->crash_timer = frame_crash_ticks(controls);
    raise_crash_blend(r);
  } else {
    if (r->crash_timer != 0) {
      // Attach at the stock place so the joint's rest pose is right, then
      // put the body back where the frame says.
      const dReal *p0 = dBodyGetPosition(rb);
      const dReal *q0 = dBodyGetQuaternion(rb);
      // The ODE getters return pointers to live data, which the reattachment may move, so the
      // values are copied out first.
      const double keep_p[3] = {p0[0], p0[1], p0[2]};
      dQuaternion keep_q = {q0[0], q0[1], q0[2], q0[3]};
      rider_crash_reattach(r);
      dBodySetPosition(rb, keep_p[0], keep_p[1], keep_p[2]);
      dBodySetQuaternion(rb, keep_q);
    }
    r->crash_timer = 0;
    r->gear = dynamics_valid_gear((controls & 7) < 5 ? (controls & 7) : 5, b.gear_ratios);
    r->throttle = (float)clamp((controls >> 4) / 15.0, 0, 1);
    if (controls & 8) raise_crash_blend(r);
  }
  rider_update_crash_points(r);
  r->engine_speed = (float)(frame_get_fraction(f + at + 3, 2) * MAX_RPM * kPi / 30.0);

  if (derive) {
    const double step = (double)gap * SIM_DT;
    for (int i = 0; i < RIDER_BODIES; i++) {
      const dReal *p = dBodyGetPosition(r->bodies[i]);
      dBodySetLinearVel(r->bodies[i], (p[0] - r->base_positions[i][0]) / step, (p[1] - r->base_positions[i][1]) / step,
                        (p[2] - r->base_positions[i][2]) / step);
      const dReal *qn = dBodyGetQuaternion(r->bodies[i]);
      const double q0[4] = {before[i][0], before[i][1], before[i][2], before[i][3]};
      const double q1[4] = {qn[0], qn[1], qn[2], qn[3]};
      float av[3];
      frame_angular_velocity(av, q0, q1);
      // frame_angular_velocity takes the two poses as one tick apart, so its result is divided by
      // the gap; the linear velocity already divides by the whole step.
      dBodySetAngularVel(r->bodies[i], av[0] / gap, av[1] / gap, av[2] / gap);
    }
  }
  // Done even when no velocity was derived, so that the next frame has a start to measure from.
  for (int i = 0; i < RIDER_BODIES; i++) {
    const dReal *p = dBodyGetPosition(r->bodies[i]);
    for (int k = 0; k < 3; k++) r->base_positions[i][k] = (float)p[k];
  }
}

void frame_interpolate(uint8_t out[BIKE_FRAME_BYTES], const uint8_t a[BIKE_FRAME_BYTES], const uint8_t b[BIKE_FRAME_BYTES],
                       double t) {
  uint8_t o[BIKE_FRAME_BYTES];
  // Copied rather than blended, since decoding and rounding down again could lower the stored
  // values.
  if (t == 0) {
    std::memcpy(out, a, BIKE_FRAME_BYTES);
    return;
  }
  auto blend = [&](int at, int bytes) {
    const double fa = frame_get_fraction(a + at, bytes), fb = frame_get_fraction(b + at, bytes);
    frame_put_fraction(o + at, bytes, clamp(fa + t * (fb - fa), 0, 1));
  };
  for (int at = 0; at < 9; at += 3) blend(at, 3);
  for (int at : {9, 26}) {
    double qa[4], qb[4], q[4];
    frame_get_quaternion(a + at, qa);
    frame_get_quaternion(b + at, qb);
    // q and -q are the same rotation; a negative product means the blend would go the long way
    // round, so one side is negated first.
    double d = qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3];
    if (d < 0)
      for (double &c : qa) c = -c;
    double l = 0;
    for (int k = 0; k < 4; k++) {
      q[k] = qa[k] + t * (qb[k] - qa[k]);
      l += q[k] * q[k];
    }
    l = std::sqrt(l);
    if (l > 0)
      for (double &c : q) c /= l;
    frame_put_quaternion(o + at, q);
  }
  for (int at : {17, 18, 19}) blend(at, 1);
  for (int at : {20, 22, 24, 37}) blend(at, 2);
  for (int at : {34, 35}) {
    // The angle wraps at a full turn, so the change is taken as between 1/8 turn down and 7/8 turn
    // up. From 0.9 to 0.1, fa becomes -0.1; at t = 0.25 v is -0.05, which wraps to 0.95.
    double fa = a[at] / 255.0, fb = b[at] / 255.0;
    if (fb < fa - 0.125)
      fa -= 1;
    else if (fb > fa + 0.875)
      fb -= 1;
    double v = fa + t * (fb - fa);
    if (v < 0) v += 1;
    o[at] = byte_fraction(v);
  }
  // The throttle or crash timer bits come from a alone. Gear and blend flag are blended as one
  // number and cut down: from 2 to 3 at t = 0.5 stays 2, while from 3 to 2 already gives 2.
  const int la = a[36] & 15, lb = b[36] & 15;
  o[36] = (uint8_t)((a[36] & 0xF0) | ((int)std::trunc(la + t * (lb - la)) & 15));
  std::memcpy(out, o, BIKE_FRAME_BYTES);
}

void frame_quat_to_matrix(double m[3][3], const double q[4]) {
  const double w = q[0], x = q[1], y = q[2], z = q[3];
  m[0][0] = 1 - 2 * y * y - 2 * z * z;
  m[0][1] = 2 * x * y - 2 * w * z;
  m[0][2] = 2 * x * z + 2 * w * y;
  m[1][0] = 2 * x * y + 2 * w * z;
  m[1][1] = 1 - 2 * x * x - 2 * z * z;
  m[1][2] = 2 * y * z - 2 * w * x;
  m[2][0] = 2 * x * z - 2 * w * y;
  m[2][1] = 2 * y * z + 2 * w * x;
  m[2][2] = 1 - 2 * x * x - 2 * y * y;
}

// Returns the rotation axis times the angle that carries a to a + d, for an axis along n_in. a is
// first flattened onto the plane across the axis, and the axis is flipped if it would turn against
// d. With n_in (0,0,2), a (1,0,0) and d (-1,1,0) the result is a quarter turn, (0,0,1.5708). A
// zero n_in gives zero.
void frame_matrix_axis(double out[3], const double n_in[3], const double a[3], const double d[3]) {
  double n[3] = {n_in[0], n_in[1], n_in[2]};
  const double nn = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
  out[0] = out[1] = out[2] = 0;
  if (!(nn > 0)) return;
  const double an = a[0] * n[0] + a[1] * n[1] + a[2] * n[2];
  double ap[3];
  for (int k = 0; k < 3; k++) ap[k] = a[k] - n[k] * an / nn;
  normalise(n);
  const double c[3] = {n[1] * ap[2] - n[2] * ap[1], n[2] * ap[0] - n[0] * ap[2], n[0] * ap[1] - n[1] * ap[0]};
  if (c[0] * d[0] + c[1] * d[1] + c[2] * d[2] < 0)
    for (double &v : n) v = -v;
  double e[3] = {ap[0] + d[0], ap[1] + d[1], ap[2] + d[2]};
  double u[3] = {ap[0], ap[1], ap[2]};
  normalise(u);
  normalise(e);
  // Rounding can push the product just past 1, where acos gives NaN.
  const double dot = clamp(u[0] * e[0] + u[1] * e[1] + u[2] * e[2], -1, 1);
  const double angle = std::acos(dot);
  for (int k = 0; k < 3; k++) out[k] = n[k] * angle;
}

// The columns of a rotation matrix are the turned axes, and each column's change is perpendicular
// to the axis of the turn, so the cross product of two changes lies along it. The longest of the
// three products is used, because a column close to the axis hardly moves and gives a poor
// direction. The result is in radians per second over a single tick; equal orientations give zero.
void frame_angular_velocity(float out[3], const double q0[4], const double q1[4]) {
  double A[3][3], B[3][3];
  frame_quat_to_matrix(A, q0);
  frame_quat_to_matrix(B, q1);
  double Ac[3][3], D[3][3];  // columns
  for (int k = 0; k < 3; k++)
    for (int r = 0; r < 3; r++) {
      Ac[k][r] = A[r][k];
      D[k][r] = B[r][k] - A[r][k];
    }
  auto cross = [](const double *x, const double *y, double *o) {
    o[0] = x[1] * y[2] - x[2] * y[1];
    o[1] = x[2] * y[0] - x[0] * y[2];
    o[2] = x[0] * y[1] - x[1] * y[0];
  };
  auto len2 = [](const double *v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; };
  double c01[3], c12[3], c20[3];
  cross(D[0], D[1], c01);
  cross(D[1], D[2], c12);
  cross(D[2], D[0], c20);
  const double l01 = len2(c01), l12 = len2(c12), l20 = len2(c20);
  double v[3] = {0, 0, 0};
  if (l01 == 0 && l12 == 0 && l20 == 0) {
    // no turn
  } else if (l01 >= l12 && l01 >= l20) {
    frame_matrix_axis(v, c01, Ac[0], D[0]);
  } else if (l20 > l12) {
    frame_matrix_axis(v, c20, Ac[2], D[2]);
  } else {
    frame_matrix_axis(v, c12, Ac[1], D[1]);
  }
  for (int k = 0; k < 3; k++) out[k] = (float)(v[k] / SIM_DT);
}
