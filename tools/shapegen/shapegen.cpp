// Writes the stock collision shapes of the bike and rider parts into the
// data folder, and a header holding the RIPEMD-160 digest of their contents
// (in the order the network check reads them).
//
// Every shape is a set of spheres in its body's own frame (feet; x right,
// y up, z toward the rear), placed over the real part around the body's
// centre in the bikes' shared rest pose:
//   frame      centre (0, 1.98, 3.6): engine cases, skid plate, tank,
//              radiator shrouds, seat, rear fender, exhaust and foot pegs;
//   fork upper centre (0, 2.9, 2.16): handlebar with grips, triple clamp
//              with number plate, upper fork tubes and the front fender;
//   fork lower centre (0, 1.77, 1.59): the two lower legs down to the axle;
//   swingarm   centre (0, 1.34, 4.99): both arms from pivot to rear axle
//              and the linkage under the pivot;
//   wheels     on their axle (x): a ring of tube-sized spheres on the rim;
//   rider      centre (0, 4.5, 4.12): helmet, chest, back, hips, elbows and
//              knees.
// Output is plain text with four decimals, so the bytes (and the digest)
// are the same on every build.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/ripemd160.h"
#include "tool_image.h"

namespace {

struct sphere {
  double x, y, z, radius, friction, spring, damper;
};

// Bodywork and metal parts: moderate grip, firm contact.
const double kPartFriction = 0.6, kPartSpring = 2500, kPartDamper = 250;
// The rider: more grip, softer.
const double kRiderFriction = 0.8, kRiderSpring = 2000, kRiderDamper = 200;

sphere part(double x, double y, double z, double r) { return {x, y, z, r, kPartFriction, kPartSpring, kPartDamper}; }
sphere body(double x, double y, double z, double r) {
  return {x, y, z, r, kRiderFriction, kRiderSpring, kRiderDamper};
}

// Adds a left/right pair at +x and -x (left first).
void pair(std::vector<sphere> &out, sphere s) {
  sphere left = s;
  left.x = -std::fabs(s.x);
  sphere right = s;
  right.x = std::fabs(s.x);
  out.push_back(left);
  out.push_back(right);
}

std::vector<sphere> frame_shape() {
  std::vector<sphere> s;
  s.push_back(part(0, -0.35, -0.25, 0.45));  // engine cases
  s.push_back(part(0, -0.75, -0.10, 0.30));  // skid plate
  s.push_back(part(0, 0.55, -0.70, 0.40));   // tank
  pair(s, part(0.45, 0.30, -0.90, 0.25));    // radiator shrouds
  s.push_back(part(0, 0.60, 0.20, 0.35));    // seat, front
  s.push_back(part(0, 0.65, 1.00, 0.30));    // seat, rear
  s.push_back(part(0, 0.70, 1.80, 0.20));    // rear fender tip
  s.push_back(part(0.35, 0.20, 1.30, 0.20));  // silencer (right side)
  pair(s, part(0.60, -0.557, 0.584, 0.12));  // foot pegs
  return s;
}

std::vector<sphere> fork_upper_shape() {
  std::vector<sphere> s;
  pair(s, part(1.10, 1.145, 0.753, 0.15));  // grips
  pair(s, part(0.55, 1.12, 0.68, 0.15));    // bar
  s.push_back(part(0, 1.10, 0.60, 0.15));   // bar clamp
  s.push_back(part(0, 0.30, -0.30, 0.35));  // triple clamp and number plate
  pair(s, part(0.42, -0.20, -0.10, 0.15));  // upper fork tubes
  s.push_back(part(0, -0.45, -1.16, 0.25));  // front fender over the tyre
  s.push_back(part(0, -0.35, -1.76, 0.20));  // fender tip
  return s;
}

std::vector<sphere> fork_lower_shape() {
  std::vector<sphere> s;
  pair(s, part(0.42, 0.20, 0.10, 0.15));
  pair(s, part(0.42, -0.20, -0.15, 0.15));
  pair(s, part(0.42, -0.60, -0.42, 0.15));  // axle lugs
  return s;
}

std::vector<sphere> swingarm_shape() {
  // The arms run from the pivot (0, 0.24, -0.82) to the axle (0, -0.30, 1.01).
  std::vector<sphere> s;
  const double fractions[3] = {0.15, 0.5, 0.85};
  for (double f : fractions) pair(s, part(0.42, 0.24 + f * (-0.54), -0.82 + f * 1.83, 0.15));
  s.push_back(part(0, -0.15, -0.40, 0.20));  // linkage
  return s;
}

std::vector<sphere> wheel_shape(double rim, double tube) {
  std::vector<sphere> s;
  const double pi = 3.14159265358979323846;
  for (int i = 0; i < 12; i++) {
    const double a = i * pi / 6;
    s.push_back({0, rim * std::cos(a), rim * std::sin(a), tube, 1.0, 25000, 2500});
  }
  return s;
}

std::vector<sphere> rider_shape() {
  std::vector<sphere> s;
  s.push_back(body(0, 1.35, -0.85, 0.45));  // helmet
  s.push_back(body(0, 0.55, -0.45, 0.45));  // chest and shoulders
  s.push_back(body(0, 0.10, 0.00, 0.50));   // back
  s.push_back(body(0, -0.55, 0.60, 0.40));  // hips
  pair(s, body(0.95, 0.40, -0.90, 0.20));   // elbows
  pair(s, body(0.50, -0.90, -0.55, 0.25));  // knees
  return s;
}

std::string shape_text(const std::vector<sphere> &spheres) {
  std::string text = std::to_string(spheres.size()) + "\n";
  char line[256];
  for (const sphere &s : spheres) {
    std::snprintf(line, sizeof line, "%.4f %.4f %.4f %.4f %.4f %.4f %.4f\n", s.x, s.y, s.z, s.radius, s.friction,
                  s.spring, s.damper);
    text += line;
  }
  return text;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: shapegen DATA_FOLDER DIGEST_HEADER\n");
    return 1;
  }
  const std::string folder = argv[1];
  const struct {
    const char *file;
    std::vector<sphere> spheres;
  } shapes[] = {
      {"generic_frame.shp", frame_shape()},       {"generic_fork_upper.shp", fork_upper_shape()},
      {"generic_fork_lower.shp", fork_lower_shape()}, {"generic_swingarm.shp", swingarm_shape()},
      {"front_wheel.shp", wheel_shape(0.8333333, 0.3333333)}, {"rear_wheel.shp", wheel_shape(0.75, 0.3333333)},
      {"generic_rider.shp", rider_shape()},
  };
  ripemd160_context digest;
  ripemd160_init(&digest);
  for (const auto &s : shapes) {
    const std::string text = shape_text(s.spheres);
    if (!tool_write_replacing(folder + "/" + s.file, text)) {
      std::fprintf(stderr, "shapegen: cannot write %s/%s\n", folder.c_str(), s.file);
      return 1;
    }
    ripemd160_update(&digest, text.data(), text.size());
  }
  ripemd160_final(&digest);
  char hex[41];
  ripemd160_to_hex(digest.digest, hex);
  const std::string header = std::string("// Generated by tools/shapegen: digest of the stock collision shapes.\n") +
                             "#pragma once\n#define KV_STOCK_SHAPES_DIGEST \"" + hex + "\"\n";
  if (!tool_write_replacing(argv[2], header)) {
    std::fprintf(stderr, "shapegen: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
