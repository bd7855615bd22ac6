// The packed bike frame: 39 bytes that pose one bike and rider (all seven
// bodies), drive its engine sound and HUD and let velocities be derived. Demos
// store one per recorded rider and tick, the race client sends and receives
// them, and each slot keeps a history of them (race/snapshot.h). Older demos
// hold a 26-byte layout without the rider's orientation, read but never
// written.
//
// Layout (multi-byte fields unsigned little-endian; an n-byte fraction f in
// [0, 1] is stored as floor(f x (2^(8n) - 1))):
//   0-2   frame x, (x / S)        3-5 frame y, ((y - m) / S)   6-8 frame z
//   9-16  frame orientation, u16 w, x, y, z, each (q + 1) / 2
//   17    steering angle over -pi/4..pi/4
//   18    swingarm angle over -T..0 (swingarm travel), bit 0 always 0
//   19    fork slider over -T..0 (fork travel), bit 0 always 0
//   20-25 rider body minus frame body, u16 x, y, z over -16..16 ft
//   26-33 rider orientation         34, 35 front and rear axle angle over -pi..pi
//   36    controls: riding: gear (bits 0-2), crash blend (bit 3), throttle
//         (bits 4-7); crashed: 7 in bits 0-2 and the crash time in bits 4-7
//   37-38 engine speed over 0..32768 rpm
// S is the terrain's field size and m its minimum height. Version 4 (26
// bytes): 0-19 as above, 20 the rider along its slide, 21-22 the axle
// angles, 23 controls, 24-25 engine speed.
#pragma once
#include <cstdint>

struct rider;
struct terrain_state;

enum {
  BIKE_FRAME_BYTES = 39,
  BIKE_FRAME_V4_BYTES = 26,
};

// Where positions are packed: the terrain square and its height range.
struct frame_space {
  double field_size;  // S
  double min_height;  // m
};
// The space of a terrain (the program's terrain for frame_pack/frame_unpack).
frame_space frame_space_of(const terrain_state *terrain);

// Field codecs (pure). A non-finite value packs as the low end of its range.
void frame_put_fraction(uint8_t *p, int bytes, double f);
double frame_get_fraction(const uint8_t *p, int bytes);
// Quaternions in ODE's order w, x, y, z.
void frame_put_quaternion(uint8_t *p, const double q[4]);
void frame_get_quaternion(const uint8_t *p, double q[4]);
uint8_t frame_encode_steering(double angle);
double frame_decode_steering(uint8_t b);
// Suspension: angle or slider position over -travel..0; bit 0 is left clear.
uint8_t frame_encode_travel(double value, double travel);
double frame_decode_travel(uint8_t b, double travel);
uint8_t frame_encode_wheel(double angle);
double frame_decode_wheel(uint8_t b);
uint8_t frame_encode_controls(int32_t crash_timer, int32_t gear, float crash_blend, float throttle);
// Crash timer a crashed controls byte starts: (c >> 4) x 127 div 15 + 1.
int32_t frame_crash_ticks(uint8_t controls);
// The frame's position (bytes 0-8) in a space.
void frame_position(const uint8_t *frame, const frame_space &space, double out[3]);

// The version-5 frame of a rider's current state.
void frame_pack(const rider *r, uint8_t out[BIKE_FRAME_BYTES]);
void frame_pack_in(const rider *r, const frame_space &space, uint8_t out[BIKE_FRAME_BYTES]);
// Poses the rider from a frame of version 4 or 5 (any other version is
// ignored); with gap > 0 (and a race tick past 0) also sets velocities as if
// the frame came gap ticks after the previous one.
void frame_unpack(rider *r, const uint8_t *frame, int32_t version, int32_t gap);
void frame_unpack_in(rider *r, const frame_space &space, const uint8_t *frame, int32_t version, int32_t gap);
// Blend of two version-5 frames at t in [0, 1]; wheel angles blend across
// the wrap, forward turning favoured. out may be a or b.
void frame_interpolate(uint8_t out[BIKE_FRAME_BYTES], const uint8_t a[BIKE_FRAME_BYTES],
                       const uint8_t b[BIKE_FRAME_BYTES], double t);

// Angular velocity (rad/s) that turns orientation q0 into q1 in one step.
void frame_angular_velocity(float out[3], const double q0[4], const double q1[4]);
// Rotation matrix of a unit quaternion (w, x, y, z), rows.
void frame_quat_to_matrix(double m[3][3], const double q[4]);
// Rotation vector about axis n that turns vector a into a + d.
void frame_matrix_axis(double out[3], const double n[3], const double a[3], const double d[3]);
