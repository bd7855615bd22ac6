/*
 * Tests the packed bike frame from single fields up to whole rider poses. The field tests pin
 * exact stored bytes, and later tests use the same put and get calls to build frames and work out
 * expected positions. The pose tests unpack a frame into a rider on real physics bodies, then read
 * the bodies and joints or pack them again. Each pose test builds its own rider, but
 * race_state.tick is global: the fixture sets it to 0, and the velocity test changes it to control
 * whether velocities are derived.
 */
#include "race/frame.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "race/race_state.h"
#include "sim/bike.h"
#include "sim/physics_environment.h"
#include "sim/physics_world.h"
#include "sim/terrain_fixture.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// The packing space of these tests: a 1024 ft square from height -20.
const frame_space space{1024.0, -20.0};

// Wrapping the array in a struct lets a frame be returned from a function and copied by plain
// assignment.
struct frame_bytes {
  uint8_t b[BIKE_FRAME_BYTES];
};

// A rider on flat ground at height 0 (crash points read the terrain).
struct posed_rider {
  // The ground is declared before the rider, so it exists when rider_create runs, and it is still
  // there when the destructor body calls rider_destroy.
  terrain_fixture ground{4.0f, [](float, float) { return 0.0f; }};
  rider *r = rider_create("crf450(2013)", 3, "12", nullptr, nullptr, nullptr, nullptr);
  posed_rider() { race_state.tick = 0; }
  ~posed_rider() { rider_destroy(r); }
};

// A frame with every field away from its ends, built field by field.
frame_bytes sample_frame() {
  frame_bytes f{};
  frame_put_fraction(f.b + 0, 3, 0.40);
  frame_put_fraction(f.b + 3, 3, 0.03);
  frame_put_fraction(f.b + 6, 3, 0.61);
  const double h = 0.7, l = 0.1;  // heading about y, a little lean about z
  // The product of the lean about z and the heading about y, in w, x, y, z order. It has unit
  // length, and the minus on x comes from multiplying in that order (k times j is -i).
  double q[4] = {std::cos(h / 2) * std::cos(l / 2), -std::sin(h / 2) * std::sin(l / 2), std::sin(h / 2) * std::cos(l / 2),
                 std::cos(h / 2) * std::sin(l / 2)};
  frame_put_quaternion(f.b + 9, q);
  f.b[17] = 160;  // steering
  f.b[18] = 100;  // swingarm
  f.b[19] = 60;   // fork
  const double off[3] = {0.3, 2.1, 0.4};
  // Offsets from -16 to 16 ft map to 0..1 by adding 16 and dividing by 32, so 0.3 is stored as
  // 16.3 / 32 = 0.509375.
  for (int k = 0; k < 3; k++) frame_put_fraction(f.b + 20 + 2 * k, 2, (off[k] + 16) * 0.03125);
  const double rq[4] = {std::cos(0.4), 0, std::sin(0.4), 0};
  frame_put_quaternion(f.b + 26, rq);
  f.b[34] = 40;
  f.b[35] = 200;
  f.b[36] = frame_encode_controls(0, 3, 0, 0.65f);
  frame_put_fraction(f.b + 37, 2, 0.25);
  return f;
}

// Reads a little-endian integer of the given width, so FF FF 7F gives 0x7FFFFF.
uint64_t field(const uint8_t *p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; i++) v |= (uint64_t)p[i] << (8 * i);
  return v;
}

// Every field of two frames agrees to one unit of its last place (the
// suspension bytes keep bit 0 clear, so their last place is bit 1).
void expect_within_one_unit(const frame_bytes &a, const frame_bytes &b) {
  // Offset, width and allowed difference of each field. The controls byte has to match exactly
  // because it holds separate bit groups, where a difference of one could mean another gear.
  static const struct {
    int at, bytes, unit;
  } fields[] = {{0, 3, 1},  {3, 3, 1},  {6, 3, 1},  {9, 2, 1},  {11, 2, 1}, {13, 2, 1}, {15, 2, 1},
                {17, 1, 1}, {18, 1, 2}, {19, 1, 2}, {20, 2, 1}, {22, 2, 1}, {24, 2, 1}, {26, 2, 1},
                {28, 2, 1}, {30, 2, 1}, {32, 2, 1}, {34, 1, 1}, {35, 1, 1}, {36, 1, 0}, {37, 2, 1}};
  for (const auto &f : fields) {
    // Signed 64-bit values keep the difference meaningful when b's field is the larger. The wheel
    // bytes get no wrap handling, so 255 against 0 would fail; the sample's 40 and 200 stay clear
    // of that.
    int64_t x = (int64_t)field(a.b + f.at, f.bytes), y = (int64_t)field(b.b + f.at, f.bytes);
    EXPECT_LE(std::llabs(x - y), f.unit) << "byte " << f.at;
  }
}

// ODE stores a rotation as three rows of four values, hence the stride of 4; the fourth value in
// each row is padding and is not compared.
void expect_rotation_near(const dReal *a, const dReal *b, double tolerance) {
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) EXPECT_NEAR(a[r * 4 + c], b[r * 4 + c], tolerance) << r << "," << c;
}

}  // namespace

TEST(FrameFields, FractionsAndAnglesPackToTheirExactBytes) {
  struct fraction_case {
    double value;
    int bytes;
    uint64_t stored;
  } fractions[] = {
      {0.5, 3, 0x7FFFFF}, {1.0, 3, 0xFFFFFF}, {0.0, 3, 0}, {-3.0, 3, 0}, {7.0, 3, 0xFFFFFF},
      {NAN, 3, 0},        {0.5, 2, 0x7FFF},   {1.0, 2, 0xFFFF}, {0.25, 1, 63},
  };
  for (const auto &c : fractions) {
    // The 0xAA filling exposes a byte the call fails to write, which matters most for the cases
    // that expect 0.
    uint8_t p[3] = {0xAA, 0xAA, 0xAA};
    frame_put_fraction(p, c.bytes, c.value);
    EXPECT_EQ(field(p, c.bytes), c.stored) << c.value << " in " << c.bytes;
  }
  // x = S/2 gives FF FF 7F, little-endian.
  uint8_t half[3];
  frame_put_fraction(half, 3, 0.5);
  EXPECT_EQ(half[0], 0xFF);
  EXPECT_EQ(half[1], 0xFF);
  EXPECT_EQ(half[2], 0x7F);

  // Each range is spread over 0..255 and truncated, so a centred angle lands on 127.5 and gives
  // 127. Travel runs from -range to 0 and then loses bit 0: half way is 127, stored as 126, and
  // the top is 254 instead of 255.
  struct byte_case {
    const char *what;
    uint8_t got, want;
  } bytes[] = {
      {"steering -pi/4", frame_encode_steering(-kPi / 4), 0},
      {"steering 0", frame_encode_steering(0), 127},
      {"steering past the lock", frame_encode_steering(2.0), 255},
      {"wheel -pi", frame_encode_wheel(-kPi), 0},
      {"wheel 0", frame_encode_wheel(0), 127},
      {"wheel pi", frame_encode_wheel(kPi), 255},
      {"travel top", frame_encode_travel(0, 0.3), 254},  // bit 0 stays clear
      {"travel bottom", frame_encode_travel(-0.3, 0.3), 0},
      {"travel past the bottom", frame_encode_travel(-5, 0.3), 0},
      {"travel half", frame_encode_travel(-0.15, 0.3), 126},
      {"travel NaN", frame_encode_travel(NAN, 0.3), 0},
  };
  for (const auto &c : bytes) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_NEAR(frame_decode_steering(255), kPi / 4, 1e-12);
  EXPECT_NEAR(frame_decode_wheel(0), -kPi, 1e-12);
  EXPECT_NEAR(frame_decode_travel(0, 0.3), -0.3, 1e-12);
}

// Each component c is stored as (c + 1) / 2 of 65535, so 0.5 gives 49151.25, cut to 0xBFFF. The
// input is deliberately not of unit length: its components must come back as given, not
// normalised, to within one step of 2 / 65535.
TEST(FrameFields, QuaternionIsStoredAsWThenXYZ) {
  const double q[4] = {1.0, -1.0, 0.0, 0.5};
  uint8_t p[8];
  frame_put_quaternion(p, q);
  EXPECT_EQ(field(p + 0, 2), 0xFFFFu);  // w = 1
  EXPECT_EQ(field(p + 2, 2), 0u);       // x = -1
  EXPECT_EQ(field(p + 4, 2), 0x7FFFu);  // y = 0
  EXPECT_EQ(field(p + 6, 2), 0xBFFFu);  // z = 0.5
  double back[4];
  frame_get_quaternion(p, back);
  for (int k = 0; k < 4; k++) EXPECT_NEAR(back[k], q[k], 2.0 / 65535) << k;
}

// The low three bits hold the gear clamped to 0..6, with 7 meaning crashed. Bit 3 marks a blend,
// so gear 2 with blend 0.5 gives 0x0A. The high nibble is the throttle in fifteenths, cut down
// (0.5 gives 7), or the crash time. A crash replaces gear, blend and throttle altogether.
TEST(FrameFields, ControlsByteCarriesGearThrottleBlendOrTheCrashTime) {
  struct controls_case {
    int32_t crash_timer, gear;
    float blend, throttle;
    uint8_t want;
  } cases[] = {
      {0, 3, 0, 0, 0x03},      {0, 9, 0, 0, 0x06},    {0, -2, 0, 0, 0x00}, {0, 2, 0.5f, 0, 0x0A},
      {0, 1, 0, 1.0f, 0xF1},   {0, 1, 0, 0.5f, 0x71}, {0, 1, 0, 3.0f, 0xF1}, {0, 1, 0, -1.0f, 0x01},
      {1, 4, 0, 1.0f, 0x07},   {9, 0, 0, 0, 0x07},    {10, 0, 0, 0, 0x17}, {128, 0, 0, 0, 0xF7},
      {512, 0, 1, 0, 0xF7},
  };
  for (const auto &c : cases)
    EXPECT_EQ(frame_encode_controls(c.crash_timer, c.gear, c.blend, c.throttle), c.want)
        << c.crash_timer << " " << c.gear << " " << c.throttle;
  // Crash nibble n starts a timer of n x 127 div 15 + 1 ticks; that timer
  // packs back to n or, where 127 n is not a multiple of 15, to n - 1, so a
  // received crash never outlasts the sender's.
  for (int n = 0; n < 16; n++) {
    const uint8_t c = (uint8_t)((n << 4) | 7);
    // For n = 5 this gives 635 / 15 = 42, plus 1, so 43 ticks. Packing as (timer - 1) x 15 / 127,
    // which fits the cases above, turns 43 into 630 / 127 = 4, one nibble lower. The added tick
    // keeps nibble 0 a crash, since a timer of 0 means not crashed.
    const int32_t ticks = frame_crash_ticks(c);
    EXPECT_EQ(ticks, n * 127 / 15 + 1) << n;
    const int back = frame_encode_controls(ticks, 0, 0, 0) >> 4;
    EXPECT_TRUE(back == n || back == n - 1) << n << " -> " << back;
    EXPECT_EQ(frame_encode_controls(ticks, 0, 0, 0) & 7, 7);
  }
  EXPECT_EQ(frame_crash_ticks(0xF7), 128);
  EXPECT_EQ(frame_encode_controls(128, 0, 0, 0) >> 4, 15);
}

TEST(FrameInterpolate, BlendsPositionsQuaternionsAndWheelsAcrossTheWrap) {
  frame_bytes a = sample_frame(), b = sample_frame();
  frame_put_fraction(a.b, 3, 0.2);
  frame_put_fraction(b.b, 3, 0.4);
  frame_bytes out;
  frame_interpolate(out.b, a.b, b.b, 0.5);
  EXPECT_NEAR(frame_get_fraction(out.b, 3), 0.3, 2.0 / 16777215);
  // At t = 0 the result must equal a byte for byte, so a blend may not lose even one unit by
  // decoding and packing again.
  frame_interpolate(out.b, a.b, b.b, 0);
  EXPECT_EQ(std::memcmp(out.b, a.b, BIKE_FRAME_BYTES), 0);

  struct wheel_case {
    uint8_t a, b;
    double t;
    int lo, hi;  // acceptable result bytes (forward across the wrap)
  } wheels[] = {
      {250, 10, 0.5, 1, 2},      // forward across the wrap: 250 -> 265
      {250, 5, 0.5, 254, 255},   // lands on the wrap itself (or just below it)
      {10, 5, 0.5, 7, 8},        // a little backwards stays backwards
      {5, 250, 0.5, 254, 255},   // backwards across the wrap by under an eighth
      {0, 128, 0.5, 63, 64},     // half a turn: forwards
      {128, 0, 0.5, 191, 192},   // half a turn from the other side: still forwards
  };
  for (const auto &w : wheels) {
    a.b[34] = w.a;
    b.b[34] = w.b;
    frame_interpolate(out.b, a.b, b.b, w.t);
    // The midpoint is 250 + 5.5 = 255.5, so both 255 and 0 are close enough. A single lo..hi range
    // can't span the wrap, so this pair has its own check.
    if (w.a == 250 && w.b == 5) {
      EXPECT_TRUE(out.b[34] >= 254 || out.b[34] == 0) << (int)out.b[34];
    } else {
      EXPECT_GE(out.b[34], w.lo) << (int)w.a << "->" << (int)w.b;
      EXPECT_LE(out.b[34], w.hi) << (int)w.a << "->" << (int)w.b;
    }
  }

  // Opposite-signed quaternions of one orientation blend to that orientation.
  double q[4], nq[4];
  // q and -q describe the same orientation, but averaging them component by component would cancel
  // to about zero. The absolute dot product accepts either sign in the result.
  frame_get_quaternion(a.b + 9, q);
  for (int k = 0; k < 4; k++) nq[k] = -q[k];
  frame_put_quaternion(b.b + 9, nq);
  frame_interpolate(out.b, a.b, b.b, 0.5);
  double got[4];
  frame_get_quaternion(out.b + 9, got);
  double d = 0;
  for (int k = 0; k < 4; k++) d += got[k] * q[k];
  EXPECT_NEAR(std::fabs(d), 1.0, 1e-4);

  // Controls: high nibble from a, low nibble blended.
  a.b[36] = 0x51;
  // Low nibbles 1 and 5 meet at 3, while the high nibble stays a's 5; blending that too would land
  // near 7.
  b.b[36] = 0xA5;
  frame_interpolate(out.b, a.b, b.b, 0.5);
  EXPECT_EQ(out.b[36], 0x53);
}

TEST(FrameAngularVelocity, GivesTheTurnOfOneStep) {
  const struct {
    double axis[3];
    double angle;
  } cases[] = {{{0, 1, 0}, 0.01}, {{1, 0, 0}, -0.02}, {{0.6, 0, 0.8}, 0.05}, {{0, 0, 1}, 0.3}};
  for (const auto &c : cases) {
    const double q0[4] = {1, 0, 0, 0};
    const double s = std::sin(c.angle / 2);
    const double q1[4] = {std::cos(c.angle / 2), c.axis[0] * s, c.axis[1] * s, c.axis[2] * s};
    float w[3];
    frame_angular_velocity(w, q0, q1);
    // A tick is 1/128 s, so the turn of one step times 128 is the rate in radians per second. The
    // tolerance is tight enough to refuse a small-angle shortcut: for 0.3, 2 sin(0.15) = 0.2989 is
    // off by 0.0011.
    for (int k = 0; k < 3; k++) EXPECT_NEAR(w[k], c.axis[k] * c.angle * 128, 1e-3 * 128) << c.angle << " " << k;
  }
  // Two equal orientations have no rotation axis, so this case must give exact zeros rather than a
  // division by zero.
  const double q[4] = {0.5, 0.5, 0.5, 0.5};
  float w[3];
  frame_angular_velocity(w, q, q);
  EXPECT_EQ(w[0], 0);
  EXPECT_EQ(w[1], 0);
  EXPECT_EQ(w[2], 0);
}

TEST(FramePack, UnpackThenPackGivesTheFrameBackWithinOneUnit) {
  posed_rider p;
  const frame_bytes f = sample_frame();
  frame_unpack_in(p.r, space, f.b, 5, 0);
  frame_bytes back;
  frame_pack_in(p.r, space, back.b);
  expect_within_one_unit(f, back);
  // The frame body sits where the frame says, within one unit of S / (2^24 - 1).
  double want[3];
  frame_position(f.b, space, want);
  const dReal *pos = dBodyGetPosition(p.r->bodies[body_frame]);
  // want is decoded from the same bytes, so the packing error cancels and just arithmetic rounding
  // is left.
  for (int k = 0; k < 3; k++) EXPECT_NEAR(pos[k], want[k], 1e-9) << k;
  // Every joint is whole: its anchors on both bodies meet.
  const struct {
    int joint;
  } hinges[] = {{joint_front_axle}, {joint_rear_axle}, {joint_steering}, {joint_swingarm}};
  // Unpacking places the bodies directly, without a simulation step to pull them together, so a
  // badly placed part shows up as a gap between the two anchors.
  for (const auto &h : hinges) {
    dVector3 a1, a2;
    dJointGetHingeAnchor(p.r->joints[h.joint], a1);
    dJointGetHingeAnchor2(p.r->joints[h.joint], a2);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(a1[k], a2[k], 1e-4) << "joint " << h.joint;
  }
}

TEST(FramePack, APhysicalPoseKeepsPositionAndRiderOffsetWithinOneUnit) {
  posed_rider p;
  rider_rotate(p.r, 0, 1, 0, 0.9f);
  rider_translate(p.r, 300.25f, 4.5f, 700.75f);
  p.r->throttle = 0.4f;
  p.r->gear = 2;
  p.r->engine_speed = 600.0f;
  frame_bytes f;
  frame_pack_in(p.r, space, f.b);
  posed_rider q;
  frame_unpack_in(q.r, space, f.b, 5, 0);
  // One position unit is about 0.00006 ft and one rider offset unit about 0.0005 ft. The rider is
  // stored relative to the frame, so its two errors add up. The remaining bodies have no stored
  // position and are rebuilt from the frame and the angle and travel bytes, hence their looser
  // 0.02.
  const double unit = space.field_size / 16777215.0, offset_unit = 32.0 / 65535.0;
  for (int body = 0; body < RIDER_BODIES; body++) {
    const dReal *a = dBodyGetPosition(p.r->bodies[body]);
    const dReal *b = dBodyGetPosition(q.r->bodies[body]);
    // The frame within one unit; the other bodies within the angle bytes' reach.
    const double tolerance = body == body_frame ? unit : (body == body_rider ? unit + offset_unit : 0.02);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(a[k], b[k], tolerance) << "body " << body << " axis " << k;
  }
  expect_rotation_near(dBodyGetRotation(p.r->bodies[body_frame]), dBodyGetRotation(q.r->bodies[body_frame]), 1e-4);
  EXPECT_EQ(q.r->gear, 2);
  EXPECT_NEAR(q.r->throttle, 6.0f / 15.0f, 1e-6);
  // One stored step of engine speed is 32768 x pi / 30 / 65535, about 0.052 rad/s.
  EXPECT_NEAR(q.r->engine_speed, 600.0f, 32768 * kPi / 30 / 65535 + 1e-3);
}

TEST(FramePack, PositionsOutsideTheTerrainClampToItsEdges) {
  posed_rider p;
  rider_translate(p.r, -50, 5000, 2000);
  frame_bytes f;
  frame_pack_in(p.r, space, f.b);
  EXPECT_EQ(field(f.b + 0, 3), 0u);
  EXPECT_EQ(field(f.b + 3, 3), 0xFFFFFFu);
  EXPECT_EQ(field(f.b + 6, 3), 0xFFFFFFu);
}

TEST(FrameUnpack, ACrashedFrameThrowsTheRiderAndTheNextOneReattachesWithoutMovingIt) {
  posed_rider p;
  frame_bytes f = sample_frame();
  // Nibble 5 with the crash code 7 gives 0x57, which unpacks to a timer of 43 ticks and leaves the
  // rider joint detached.
  f.b[36] = (uint8_t)((5 << 4) | 7);
  frame_unpack_in(p.r, space, f.b, 5, 0);
  EXPECT_EQ(dJointGetBody(p.r->joints[joint_rider], 0), nullptr);
  EXPECT_EQ(p.r->crash_timer, 5 * 127 / 15 + 1);
  EXPECT_EQ(p.r->throttle, 0.0f);
  EXPECT_GT(p.r->crash_blend, 0.0f);

  f = sample_frame();
  frame_unpack_in(p.r, space, f.b, 5, 0);
  EXPECT_EQ(p.r->crash_timer, 0);
  EXPECT_EQ(dJointGetBody(p.r->joints[joint_rider], 0), p.r->bodies[body_rider]);
  // The rider offset is along world axes: it is added to the frame position without being turned
  // by the frame's heading. The tight tolerance shows that attaching the joint again does not snap
  // the rider to another place.
  double frame_pos[3];
  frame_position(f.b, space, frame_pos);
  const dReal *rp = dBodyGetPosition(p.r->bodies[body_rider]);
  for (int k = 0; k < 3; k++)
    EXPECT_NEAR(rp[k], frame_pos[k] + 32.0 * frame_get_fraction(f.b + 20 + 2 * k, 2) - 16.0, 1e-9) << k;
}

TEST(FrameUnpack, GearSixOnABikeOfFiveGearsGivesItsTopGear) {
  posed_rider p;
  // A zero ratio marks a gear the bike lacks. The unpacked gear falls to the last index with a
  // nonzero ratio: 4 here, then 2 once entries 3 and 4 are cleared as well.
  p.r->bike.gear_ratios[5] = 0;
  frame_bytes f = sample_frame();
  f.b[36] = 6;
  frame_unpack_in(p.r, space, f.b, 5, 0);
  EXPECT_EQ(p.r->gear, 4);
  p.r->bike.gear_ratios[4] = p.r->bike.gear_ratios[3] = 0;
  frame_unpack_in(p.r, space, f.b, 5, 0);
  EXPECT_EQ(p.r->gear, 2);
}

TEST(FrameUnpack, AVersion4FrameSitsTheRiderOnItsSlideWithTheFramesOrientation) {
  posed_rider p;
  const frame_bytes f5 = sample_frame();
  uint8_t f4[BIKE_FRAME_V4_BYTES];
  // The first 20 bytes are the same in both versions. After them, version 4 has one slide byte in
  // place of the rider's offset and quaternion, so the slide position and the frame's rotation
  // must supply the rider's pose.
  std::memcpy(f4, f5.b, 20);
  f4[20] = 51;  // a fifth of the way along the slide
  f4[21] = 40;
  f4[22] = 200;
  f4[23] = frame_encode_controls(0, 2, 0, 0.2f);
  frame_put_fraction(f4 + 24, 2, 0.5);
  frame_unpack_in(p.r, space, f4, 4, 0);
  const bike_info &b = p.r->bike;
  double dir[3] = {b.rider_slide_dir[0], b.rider_slide_dir[1], b.rider_slide_dir[2]};
  double l = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  // The slide byte 51 / 255 is 0.2 of the way from min to max. The direction is divided by its
  // length because the bike data need not hold a unit vector.
  const double d = b.rider_slide_min + (b.rider_slide_max - b.rider_slide_min) * 0.2;
  dVector3 want;
  // Subtracting frame_pos makes the seat point relative to the frame body, which
  // dBodyGetRelPointPos then turns into world coordinates.
  dBodyGetRelPointPos(p.r->bodies[body_frame], b.rider_pos[0] + d * dir[0] / l - b.frame_pos[0],
                      b.rider_pos[1] + d * dir[1] / l - b.frame_pos[1], b.rider_pos[2] + d * dir[2] / l - b.frame_pos[2],
                      want);
  const dReal *rp = dBodyGetPosition(p.r->bodies[body_rider]);
  for (int k = 0; k < 3; k++) EXPECT_NEAR(rp[k], want[k], 1e-5) << k;
  expect_rotation_near(dBodyGetRotation(p.r->bodies[body_rider]), dBodyGetRotation(p.r->bodies[body_frame]), 1e-12);
  EXPECT_EQ(p.r->gear, 2);
  EXPECT_NEAR(p.r->engine_speed, 0.5 * 32768 * kPi / 30, 0.1);
  // The axle bytes moved up by six: the wheels take them from 21 and 22.
  frame_bytes back;
  // Packing takes no version and writes the longer layout, so the wheel bytes read from 21 and 22
  // come out at 34 and 35.
  frame_pack_in(p.r, space, back.b);
  EXPECT_LE(std::abs(back.b[34] - 40), 1);
  EXPECT_LE(std::abs(back.b[35] - 200), 1);
}

TEST(FrameUnpack, AGapGivesVelocitiesFromTheLastPose) {
  posed_rider p;
  // A nonzero tick is needed here, because the fixture leaves it at 0, where no velocity is
  // derived.
  race_state.tick = 100;
  frame_bytes a = sample_frame();
  frame_unpack_in(p.r, space, a.b, 5, 1);
  frame_bytes b = a;
  double x = frame_get_fraction(a.b, 3) * space.field_size;
  // Moving 1 ft with a gap of 2 ticks gives 1 x 128 / 2 = 64 ft/s. Losing up to one position unit
  // in packing changes that by at most 0.004, inside the 0.01 allowed.
  frame_put_fraction(b.b, 3, (x + 1.0) / space.field_size);
  frame_unpack_in(p.r, space, b.b, 5, 2);
  const dReal *v = dBodyGetLinearVel(p.r->bodies[body_frame]);
  EXPECT_NEAR(v[0], 64.0, 0.01);  // 1 ft over two ticks
  EXPECT_NEAR(v[1], 0.0, 0.01);
  // At tick 0 nothing is derived.
  race_state.tick = 0;
  // Clears the speed left by the previous step. Going back to a is a move of -1 ft, so a derived
  // velocity would show as about -128 instead of 0.
  dBodySetLinearVel(p.r->bodies[body_frame], 0, 0, 0);
  frame_unpack_in(p.r, space, a.b, 5, 1);
  EXPECT_EQ(dBodyGetLinearVel(p.r->bodies[body_frame])[0], 0);
}

TEST(FrameUnpack, AnUnknownVersionLeavesTheRiderAlone) {
  posed_rider p;
  const dReal before = dBodyGetPosition(p.r->bodies[body_frame])[0];
  const frame_bytes f = sample_frame();
  frame_unpack_in(p.r, space, f.b, 6, 0);
  EXPECT_EQ(dBodyGetPosition(p.r->bodies[body_frame])[0], before);
}
