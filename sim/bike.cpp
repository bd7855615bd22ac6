/*
 * Builds a motorcycle and its rider as ODE bodies tied by joints, and resets, moves, freezes and
 * frees them as one. rider_create picks a bike_info row, loads shapes, textures and models, copies
 * the row into the rider, then places the bodies, sets their masses and joins them, in that order.
 * It ends with rider_set_defaults and rider_reset, which read the copied row. The physics world
 * and the world_services table must be ready before it is called.
 */
#include "sim/bike.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/message_log.h"
#include "core/vfs.h"
#include "core/xmalloc.h"
#include "sim/physics_world.h"
#include "world/world_services.h"

// map_load reads it while a rider is being created, so a change leaves the maps of existing riders
// as they are.
int bike_normal_maps = 0;

namespace {

// The fork's and the swingarm's stop at full extension, in effect 0. ODE
// counts a joint standing exactly on its stop as at the limit: in the stock
// pose (a bike placed at heading exactly 0) that gives a stop row with no
// error whose force lies on its bound, and the solver, finding no step it
// can take, logs "LCP internal error, s <= 0" and leaves the rest of the
// step's rows without force. A stop the least double above 0 is never met
// exactly, and any real overshoot (far above it) gives the same error to the
// bit as a stop at 0.
const double full_extension_stop = std::numeric_limits<double>::denorm_min();

const double kPi = 3.14159265358979323846;

// A texture or model name from a demo or the network becomes a file name:
// it must be a safe virtual name (a leading "@" is allowed).
bool texture_name_usable(const char *name) {
  // A null name is refused without a warning; rider_create then treats it like an unsafe one and
  // uses the bike's own texture.
  if (!name) return false;
  if (vfs_name_is_safe(name[0] == '@' ? name + 1 : name)) return true;
  msg_printf("Warning: ignoring unsafe texture name '%.100s'", name);
  return false;
}

// a and b come with lengths, so they may be slices of longer strings; c must be terminated, and
// its terminator ends the result. The caller frees it.
char *concat3(const char *a, size_t a_len, const char *b, size_t b_len, const char *c) {
  const size_t c_len = std::strlen(c);
  char *out = static_cast<char *>(xmalloc(a_len + b_len + c_len + 1));
  std::memcpy(out, a, a_len);
  std::memcpy(out + a_len, b, b_len);
  std::memcpy(out + a_len + b_len, c, c_len + 1);
  return out;
}

// Loads the variant that the texture's name asks for, or the plain path when no variant name can
// be formed. A missing variant does not fall back to the plain model: null is returned, and for
// the main model of a group that makes rider_create switch to the bike's own texture.
void *bike_model_load(const char *path, const char *texture, bool warn) {
  char *variant = texture ? bike_variant_path(path, texture, ".jm") : nullptr;
  if (!variant) {
    void *model = world_services.model_get(path);
    if (!model && warn) msg_printf("Warning: Can't load %.900s", path);
    return model;
  }
  void *model = world_services.model_get(variant);
  if (!model) {
    // Second try: the variant's bare file name in the texture's own directory, so that a skin can
    // bring its models along. "dir/frame-250f.jm" with texture "skins/x-250f-red.png" becomes
    // "skins/frame-250f.jm".
    const char *slash = std::strrchr(variant, '/');
    const char *base = slash ? slash + 1 : (variant[0] == '@' ? variant + 1 : variant);
    const char *texture_slash = std::strrchr(texture, '/');
    if (texture_slash) {
      char *beside = concat3(texture, (size_t)(texture_slash + 1 - texture), base, std::strlen(base), "");
      model = world_services.model_get(beside);
      if (!model && warn) msg_printf("Warning: Can't load %.450s or %.450s", variant, beside);
      std::free(beside);
    } else if (warn) {
      msg_printf("Warning: Can't load %.900s", variant);
    }
  }
  std::free(variant);
  return model;
}

// The first texture found with the name's extension replaced by each ending,
// trying a then b; 0 when none loads or maps are off.
uint32_t map_load(const char *a, const char *b, const char *const endings[3]) {
  if (!bike_normal_maps) return 0;
  const char *names[2] = {a, b};
  for (const char *name : names) {
    if (!name) continue;
    const char *dot = std::strrchr(name, '.');
    if (!dot) continue;
    for (int i = 0; i < 3; i++) {
      // Keeps the name up to its last dot: "x.png" with the normal endings gives "x_norm.seq",
      // "x_norm.png" and "x_norm.ppm". The first hit wins, so the order of the endings is a
      // preference.
      char *candidate = concat3(name, (size_t)(dot - name), endings[i], std::strlen(endings[i]), "");
      const uint32_t id = world_services.texture_load(candidate);
      std::free(candidate);
      if (id) return id;
    }
  }
  return 0;
}

const char *const normal_endings[3] = {"_norm.seq", "_norm.png", "_norm.ppm"};
const char *const spec_endings[3] = {"_spec.seq", "_spec.png", "_spec.ppm"};

void load_maps(const char *texture, const char *default_texture, uint32_t *normal, uint32_t *specular) {
  // The ".x" is a dummy that map_load cuts off again; it only has to supply a dot. Default
  // "tex/bike.png" with texture "x-250f-red.png" gives "tex/bike-250f.x", so a skin without maps
  // can use those of the stock variant. `other` may be this very string, so it is freed last.
  char *variant = bike_variant_path(default_texture, texture, ".x");
  const char *other = variant ? variant : default_texture;
  *normal = map_load(texture, other, normal_endings);
  *specular = map_load(texture, other, spec_endings);
  std::free(variant);
}

// "[tag:" followed by "%f,%f,%f": each clamped to 0..1 and scaled to a
// byte; the colour is kept unless all three numbers are there.
void plate_colour(const char *info, const char *tag, uint8_t colour[3]) {
  if (!info) return;
  const char *at = std::strstr(info, tag);
  if (!at) return;
  float c[3];
  if (std::sscanf(at + std::strlen(tag), "%f,%f,%f", &c[0], &c[1], &c[2]) != 3) return;
  for (int i = 0; i < 3; i++) {
    float v = c[i];
    // Written as a negation so that NaN, which %f can read, also becomes 0. The cast below drops
    // the fraction: 0.5 gives 127.5, stored as 127.
    if (!(v >= 0.0f)) v = 0.0f;
    if (v > 1.0f) v = 1.0f;
    colour[i] = (uint8_t)(v * 255.0f);
  }
}

// Puts the body at rest and unrotated. Force and torque gathered so far are cleared too, or the
// next step would still apply them.
void place_body(dBodyID body, const float pos[3]) {
  dMatrix3 identity;
  dRSetIdentity(identity);
  dBodySetPosition(body, pos[0], pos[1], pos[2]);
  dBodySetRotation(body, identity);
  dBodySetLinearVel(body, 0, 0, 0);
  dBodySetAngularVel(body, 0, 0, 0);
  dBodySetForce(body, 0, 0, 0);
  dBodySetTorque(body, 0, 0, 0);
}

// ODE takes a mass only about the body's origin; composed masses are moved
// back onto it (a no-op for the symmetric ones, rounding for the wheels).
void set_centred_mass(dBodyID body, dMass *m) {
  dMassTranslate(m, -m->c[0], -m->c[1], -m->c[2]);
  dBodySetMass(body, m);
}

void rotate_mass_about_x(dMass *m, double angle) {
  dMatrix3 R;
  dRFromAxisAndAngle(R, 1, 0, 0, angle);
  dMassRotate(m, R);
}

// A sphere for the hub plus the tyre as 16 small spheres, 22.5 degrees apart on the rim circle.
// The circle lies in the y-z plane because the axle runs along x. A tyre mass of 8 puts 0.5 in
// each; mass out at the rim is what gives the wheel most of its resistance to spinning up.
void bike_wheel_mass(dBodyID body, float hub_mass, float hub_radius, float tyre_mass, float rim_radius,
                     float tube_radius) {
  dMass total, part;
  dMassSetSphereTotal(&total, hub_mass, hub_radius);
  for (int i = 0; i < 16; i++) {
    const double a = i * kPi / 8.0;
    dMassSetSphereTotal(&part, tyre_mass / 16.0f, tube_radius);
    dMassTranslate(&part, 0, rim_radius * std::cos(a), rim_radius * std::sin(a));
    dMassAdd(&total, &part);
  }
  set_centred_mass(body, &total);
}

// Two cylinders along y (ODE's direction 2), each with half the mass and half the fork's width off
// the middle, then tilted together to the fork's slope.
void fork_mass(dBodyID body, const bike_info &b) {
  dMass total, leg;
  for (int side = 0; side < 2; side++) {
    dMassSetCylinderTotal(&leg, b.fork_mass / 2.0f, 2, b.fork_width / 8.0f, 2.0f / 3.0f * b.fork_length);
    dMassTranslate(&leg, side ? -b.fork_width / 2.0f : b.fork_width / 2.0f, 0, 0);
    if (side == 0)
      total = leg;
    else
      dMassAdd(&total, &leg);
  }
  const float dy = b.fork_lower_pos[1] - b.steering_head[1], dz = b.fork_lower_pos[2] - b.steering_head[2];
  // Turning the y axis about x gives (0, cos, sin), so atan(dz / dy) lays the legs along the line
  // from steering head to lower fork. dy -1 and dz -0.5 give 0.46 radians.
  rotate_mass_about_x(&total, std::atan(dz / dy));
  set_centred_mass(body, &total);
}

void swingarm_mass(dBodyID body, const bike_info &b) {
  const float dy = b.rear_axle[1] - b.swingarm_pivot[1], dz = b.rear_axle[2] - b.swingarm_pivot[2];
  const float length = std::sqrt(dy * dy + dz * dz + (b.rear_axle[0] - b.swingarm_pivot[0]) * (b.rear_axle[0] - b.swingarm_pivot[0]));
  const float w = b.frame_box[0];
  dMass total, arm;
  for (int side = 0; side < 2; side++) {
    dMassSetBoxTotal(&arm, b.swingarm_mass, w / 4.0f, w / 4.0f, length);
    dMassTranslate(&arm, side ? -w / 2.0f : w / 2.0f, 0, 0);
    if (side == 0)
      total = arm;
    else
      dMassAdd(&total, &arm);
  }
  // Turning the z axis about x gives (0, -sin, cos), hence the minus sign. With dy -0.2 and dz 2
  // the angle is about +0.1, which lowers the arm's +z end to the axle.
  rotate_mass_about_x(&total, -std::atan(dy / dz));
  set_centred_mass(body, &total);
}

// The axle starts along x, the axis the wheel hinges are given. The contact only refers to the
// body; rider_destroy destroys it through rider::bodies.
void init_contact(wheel_contact *c, dBodyID body, float rim, float tube) {
  std::memset(c, 0, sizeof *c);
  c->body = body;
  c->axle[0] = 1;
  c->rim_radius = rim;
  c->tube_radius = tube;
}

// The model positions of the bodies, in the order of rider::bodies.
const float *model_position(const bike_info &b, int body) {
  switch (body) {
    case body_frame: return b.frame_pos;
    case body_front_wheel: return b.front_axle;
    case body_rear_wheel: return b.rear_axle;
    case body_steering: return b.steering_head;
    case body_fork_lower: return b.fork_lower_pos;
    case body_swingarm: return b.swingarm_pos;
    default: return b.rider_pos;
  }
}

// An unknown name still gets a bike: the first row whose name contains "125" if the asked name
// does, else the first containing "250f", else the table's first row. The table ends at a row with
// an empty name. The substitution is logged.
const bike_info *choose_model(const char *name) {
  const bike_info *info = bike_info_find(name);
  if (info) return info;
  const char *pattern = name && std::strstr(name, "125") ? "125" : "250f";
  const bike_info *chosen = bike_info_table();
  for (const bike_info *b = bike_info_table(); b->name[0]; b++) {
    if (std::strstr(b->name, pattern)) {
      chosen = b;
      break;
    }
  }
  msg_printf("bike info for '%.20s' not found using '%.20s' instead", name ? name : "", chosen->name);
  return chosen;
}

}  // namespace

// Puts the part of the texture's file name from its first "-" up to, but not including, its second
// between the model path's stem and the extension. "dir/frame.jm" with "skins/x-250f-red.png" and
// ".jm" gives "dir/frame-250f.jm". Returns null when a name is missing, the path's file name has
// no dot or the texture has fewer than two dashes. The caller frees the result.
char *bike_variant_path(const char *model_path, const char *texture_name, const char *extension) {
  if (!model_path || !texture_name) return nullptr;
  const char *slash = std::strrchr(model_path, '/');
  const char *dot = std::strrchr(slash ? slash : model_path, '.');
  if (!dot) return nullptr;
  const char *tslash = std::strrchr(texture_name, '/');
  const char *file = tslash ? tslash + 1 : texture_name;
  const char *first = std::strchr(file, '-');
  if (!first) return nullptr;
  const char *second = std::strchr(first + 1, '-');
  if (!second) return nullptr;
  return concat3(model_path, (size_t)(dot - model_path), first, (size_t)(second - first), extension);
}

// The caller owns the result and gives it back to rider_destroy. Texture names may be null; each
// texture group falls back to the bike's own files separately, so a bad helmet does not cost the
// rider a good bike skin.
rider *rider_create(const char *model_name, int32_t slot, const char *number, const char *rider_texture,
                    const char *head_texture, const char *bike_texture, const char *wheels_texture) {
  const bike_info &info = *choose_model(model_name);
  // Zeroed memory matters: a texture that is never requested keeps id 0, which the fallback tests
  // below read as not loaded.
  rider *r = static_cast<rider *>(xcalloc(1, sizeof(rider)));

  r->frame_shape = shape_instance_create(info.frame_shape_file);
  r->fork_upper_shape = shape_instance_create(info.fork_upper_shape_file);
  r->fork_lower_shape = shape_instance_create(info.fork_lower_shape_file);
  r->swingarm_shape = shape_instance_create(info.swingarm_shape_file);
  r->rider_shape = shape_instance_create(info.rider_shape_file);
  r->front_wheel_shape = shape_instance_create(info.front_wheel_shape_file);
  r->rear_wheel_shape = shape_instance_create(info.rear_wheel_shape_file);

  if (!texture_name_usable(rider_texture)) rider_texture = nullptr;
  if (!texture_name_usable(head_texture)) head_texture = nullptr;
  if (!texture_name_usable(bike_texture)) bike_texture = nullptr;
  if (!texture_name_usable(wheels_texture)) wheels_texture = nullptr;
  if (bike_texture) r->bike_texture = world_services.texture_load(bike_texture);
  if (wheels_texture) r->wheels_texture = world_services.texture_load(wheels_texture);
  if (rider_texture) r->rider_texture = world_services.texture_load(rider_texture);
  if (head_texture) r->head_texture = world_services.texture_load(head_texture);

  // Models that share a texture are loaded as a group, because the texture's name selects their
  // variants: changing the texture alone could leave it on models made for another.
  auto load_bike_group = [&](const char *t) {
    r->frame_model = bike_model_load(info.frame_model_file, t, true);
    r->side_plates_model = bike_model_load(info.side_plates_model_file, t, true);
    r->fork_upper_model = bike_model_load(info.fork_upper_model_file, t, true);
    r->front_plate_model = bike_model_load(info.front_plate_model_file, t, true);
    r->fork_lower_model = bike_model_load(info.fork_lower_model_file, t, true);
    r->swingarm_model = bike_model_load(info.swingarm_model_file, t, true);
  };
  auto load_wheels_group = [&](const char *t) {
    r->front_wheel_model = bike_model_load(info.front_wheel_model_file, t, true);
    r->rear_wheel_model = bike_model_load(info.rear_wheel_model_file, t, true);
  };
  auto load_rider_group = [&](const char *t) {
    // A missing plate model is not reported, nor is a missing rider_fp_model, and neither triggers
    // the fallback to the bike's own files.
    r->rider_plate_model = bike_model_load(info.rider_plate_model_file, t, false);
    r->rider_model = bike_model_load(info.rider_model_file, t, true);
    r->rider_fp_model = bike_model_load(info.rider_fp_model_file, t, false);
  };
  auto load_head_group = [&](const char *t) { r->head_model = bike_model_load(info.head_model_file, t, true); };

  load_bike_group(bike_texture);
  load_wheels_group(wheels_texture);
  load_rider_group(rider_texture);
  load_head_group(head_texture);
  // Only the frame model decides here; another missing part of the group just stays null. The name
  // variable is replaced along with the texture so that load_maps, further down, looks for maps of
  // the texture really in use.
  if (!r->bike_texture || !r->frame_model) {
    bike_texture = info.bike_texture_file;
    r->bike_texture = world_services.texture_load(bike_texture);
    load_bike_group(bike_texture);
  }
  if (!r->wheels_texture || !r->front_wheel_model || !r->rear_wheel_model) {
    wheels_texture = info.wheels_texture_file;
    r->wheels_texture = world_services.texture_load(wheels_texture);
    load_wheels_group(wheels_texture);
  }
  if (!r->rider_texture || !r->rider_model) {
    rider_texture = info.rider_texture_file;
    r->rider_texture = world_services.texture_load(rider_texture);
    load_rider_group(rider_texture);
  }
  if (!r->head_texture || !r->head_model) {
    head_texture = info.head_texture_file;
    r->head_texture = world_services.texture_load(head_texture);
    load_head_group(head_texture);
  }

  uint8_t background[3] = {255, 255, 255}, foreground[3] = {0, 0, 0};
  // Read after the fallback, so the plate colours come from the final bike texture. Without the
  // tags the plate stays black on white.
  const char *plate_info = world_services.texture_info_text(r->bike_texture);
  plate_colour(plate_info, "[numberbackground:", background);
  plate_colour(plate_info, "[numberforeground:", foreground);
  std::snprintf(r->number, sizeof r->number, "%s", number ? number : "");
  r->number_plate_texture = world_services.texture_create_number_plate(r->number, 128, 128, background, foreground);

  load_maps(bike_texture, info.bike_texture_file, &r->bike_texture_normal, &r->bike_texture_specular);
  load_maps(wheels_texture, info.wheels_texture_file, &r->wheels_texture_normal, &r->wheels_texture_specular);
  load_maps(rider_texture, info.rider_texture_file, &r->rider_texture_normal, &r->rider_texture_specular);
  load_maps(head_texture, info.head_texture_file, &r->head_texture_normal, &r->head_texture_specular);

  // A copy, so later changes to this rider's bike leave the shared table alone. rider_set_defaults
  // and rider_reset read it.
  r->bike = info;
  r->engine_inertia = info.engine_inertia;

  for (int i = 0; i < RIDER_BODIES; i++) r->bodies[i] = dBodyCreate(physics_world);
  // ODE's default rotation update is approximate and loses accuracy at high spin, which wheels
  // reach; finite mode handles a large turn in one step.
  dBodySetFiniteRotationMode(r->bodies[body_front_wheel], 1);
  dBodySetFiniteRotationMode(r->bodies[body_rear_wheel], 1);
  // Must come before the joints: ODE takes a hinge's or slider's zero from the pose the bodies
  // have when its axis is set, and the stops count from there.
  for (int i = 0; i < RIDER_BODIES; i++) place_body(r->bodies[i], model_position(info, i));

  dMass m;
  // The frame carries two thirds of the rider's mass and the separate rider body one third: a
  // rider mass of 150 adds 100 here and leaves 50 for the sphere.
  dMassSetBoxTotal(&m, info.frame_mass + 2.0f / 3.0f * info.rider_mass, info.frame_box[0], info.frame_box[1],
                   info.frame_box[2]);
  dBodySetMass(r->bodies[body_frame], &m);
  dMassSetSphereTotal(&m, 1.0f / 3.0f * info.rider_mass, 1.0);
  dBodySetMass(r->bodies[body_rider], &m);
  bike_wheel_mass(r->bodies[body_front_wheel], info.front_hub_mass, info.front_hub_radius, info.front_tyre_mass,
                  info.front_rim_radius, info.front_tube_radius);
  bike_wheel_mass(r->bodies[body_rear_wheel], info.rear_hub_mass, info.rear_hub_radius, info.rear_tyre_mass,
                  info.rear_rim_radius, info.rear_tube_radius);
  fork_mass(r->bodies[body_steering], info);
  fork_mass(r->bodies[body_fork_lower], info);
  swingarm_mass(r->bodies[body_swingarm], info);

  init_contact(&r->front_contact, r->bodies[body_front_wheel], info.front_rim_radius, info.front_tube_radius);
  init_contact(&r->rear_contact, r->bodies[body_rear_wheel], info.rear_rim_radius, info.rear_tube_radius);

  // Points from the lower fork up to the steering head. The steering hinge turns about it and the
  // fork slides along it, so both share the fork's slope.
  const float fork_axis[3] = {info.steering_head[0] - info.fork_lower_pos[0],
                              info.steering_head[1] - info.fork_lower_pos[1],
                              info.steering_head[2] - info.fork_lower_pos[2]};
  dJointID j;
  j = r->joints[joint_front_axle] = dJointCreateHinge(physics_world, nullptr);
  // Attached before the anchor and axis are set, because ODE stores those relative to the attached
  // bodies. The other joints keep the same order.
  dJointAttach(j, r->bodies[body_fork_lower], r->bodies[body_front_wheel]);
  dJointSetHingeAnchor(j, info.front_axle[0], info.front_axle[1], info.front_axle[2]);
  dJointSetHingeAxis(j, 1, 0, 0);

  j = r->joints[joint_rear_axle] = dJointCreateHinge(physics_world, nullptr);
  dJointAttach(j, r->bodies[body_swingarm], r->bodies[body_rear_wheel]);
  dJointSetHingeAnchor(j, info.rear_axle[0], info.rear_axle[1], info.rear_axle[2]);
  dJointSetHingeAxis(j, 1, 0, 0);

  j = r->joints[joint_steering] = dJointCreateHinge(physics_world, nullptr);
  dJointAttach(j, r->bodies[body_steering], r->bodies[body_frame]);
  dJointSetHingeAnchor(j, info.steering_head[0], info.steering_head[1], info.steering_head[2]);
  dJointSetHingeAxis(j, fork_axis[0], fork_axis[1], fork_axis[2]);
  dJointSetHingeParam(j, dParamLoStop, -kPi / 4);
  dJointSetHingeParam(j, dParamHiStop, kPi / 4);

  j = r->joints[joint_fork] = dJointCreateSlider(physics_world, nullptr);
  dJointAttach(j, r->bodies[body_steering], r->bodies[body_fork_lower]);
  dJointSetSliderAxis(j, fork_axis[0], fork_axis[1], fork_axis[2]);
  dJointSetSliderParam(j, dParamBounce, 0);
  // The position is that of the steering body relative to the lower fork, along the upward axis,
  // so compression is negative: a travel of 1 allows -1..0. The swingarm below follows the same
  // pattern with an angle in radians.
  dJointSetSliderParam(j, dParamLoStop, -info.fork_travel);
  dJointSetSliderParam(j, dParamHiStop, full_extension_stop);

  j = r->joints[joint_swingarm] = dJointCreateHinge(physics_world, nullptr);
  dJointAttach(j, r->bodies[body_swingarm], r->bodies[body_frame]);
  dJointSetHingeAnchor(j, info.swingarm_pivot[0], info.swingarm_pivot[1], info.swingarm_pivot[2]);
  dJointSetHingeParam(j, dParamBounce, 0);
  dJointSetHingeAxis(j, 1, 0, 0);
  dJointSetHingeParam(j, dParamLoStop, -info.swingarm_travel);
  dJointSetHingeParam(j, dParamHiStop, full_extension_stop);

  // The rider's hinge sits far ahead so that it acts as a nearly straight
  // slide of the rider along the bike.
  j = r->joints[joint_rider] = dJointCreateHinge2(physics_world, nullptr);
  dJointAttach(j, r->bodies[body_rider], r->bodies[body_frame]);
  // At 50 units from the anchor, moving the rider by 1 turns the joint by only about 1 / 50 = 0.02
  // radians, so the path hardly curves.
  dJointSetHinge2Anchor(j, 0, info.rider_pos[1], -50);
  const dReal axis1[3] = {0, 1, 1}, axis2[3] = {1, 0, 0};
  dJointSetHinge2Axes(j, axis1, axis2);
  // Equal stops lock the turn about axis1; the joint still turns about axis2, the x axis.
  dJointSetHinge2Param(j, dParamLoStop, 0);
  dJointSetHinge2Param(j, dParamHiStop, 0);

  // ODE writes each joint's forces into these records during a step, so the rider must not move in
  // memory and must outlive its joints.
  for (int i = 0; i < RIDER_JOINTS; i++) dJointSetFeedback(r->joints[i], &r->joint_feedback[i]);

  growable_array_create(&r->gate_ticks, 4, 16);
  growable_array_create(&r->learn_runs[0], LINES_SAMPLE_BYTES, 16);
  growable_array_create(&r->learn_runs[1], LINES_SAMPLE_BYTES, 16);
  growable_array_create(&r->robot_path, LINES_SAMPLE_BYTES, 16);

  rider_set_defaults(r);
  // Summed from the bodies rather than from the bike's figures, so it agrees with what the solver
  // moves.
  double total = 0;
  for (int i = 0; i < RIDER_BODIES; i++) {
    dBodyGetMass(r->bodies[i], &m);
    total += m.mass;
  }
  r->total_mass = (float)total;
  rider_reset(r);
  r->slot = slot;
  return r;
}

// Reads r->bike, which must be filled first. Ranged settings start midway between their limits,
// 40..60 giving 50, except the oil level, which starts at its minimum.
void rider_set_defaults(rider *r) {
  const bike_info &b = r->bike;
  const float front = std::floor(b.front_sprocket), rear = std::floor(b.rear_sprocket);
  // Sprockets count whole teeth and at least 3, which also rules out a division by 0: rear 49.7
  // and front 13.9 give 49 / 13 = 3.77.
  r->final_drive = (rear > 3 ? rear : 3) / (front > 3 ? front : 3);
  r->fork_compression = b.fork_compression;
  r->fork_rebound = b.fork_rebound;
  r->fork_spring = (b.fork_spring_min + b.fork_spring_max) * 0.5f;
  r->fork_preload = (b.fork_preload_min + b.fork_preload_max) * 0.5f;
  r->fork_oil_level = b.fork_oil_level_min;
  r->shock_compression = b.shock_compression;
  r->shock_rebound = b.shock_rebound;
  r->shock_spring = (b.shock_spring_min + b.shock_spring_max) * 0.5f;
  r->shock_preload = (b.shock_preload_min + b.shock_preload_max) * 0.5f;
  r->rider_vertical_spring = r->rider_vertical_damping = 0.5f;
  r->rider_forward_spring = r->rider_forward_damping = 0.5f;
  r->roll_damping = 60;
  r->leveling = 20;
  r->roll_limit_factor = 10;
  r->roll_limit_angle = (float)(kPi / 4);
  r->steering_damping = 45;
  r->steering_strength = 75;
  r->max_steering_force = 400;
  r->direct_steering = 1;
  r->slow_damping_speed = 0;
  r->slow_damping_factor = 1;
  r->land_damping_falloff = 0.25f;
  r->land_damping_factor = 2;
  r->auto_clutch_rpms = 5000;
  r->brake_torque = 250;
  r->rear_brake_torque = 250;
  r->max_dab_speed = 30;
  r->full_lock_speed = 10;
  r->restricted_lock_speed = 50;
  r->restricted_lock = 0.0872665f;
  r->options = 0x8d;
  r->options2 = 0;
}

// Returns bodies and race state to the start, unrotated at the model positions; the caller moves
// the rider to its place afterwards. Settings, slot, number, models and textures are kept. The
// arrays only have their counts set to 0 and stay allocated.
void rider_reset(rider *r) {
  const bike_info &b = r->bike;
  static const int order[RIDER_BODIES] = {body_steering,    body_fork_lower, body_swingarm, body_frame,
                                          body_front_wheel, body_rear_wheel, body_rider};
  for (int body : order) place_body(r->bodies[body], model_position(b, body));

  r->gates_passed = 0;
  r->gear = 0;
  r->last_shift = 0;
  r->gate_ticks.count = 0;
  r->learn_runs[0].count = 0;
  r->learn_runs[1].count = 0;
  r->robot_path.count = 0;
  r->throttle = r->clutch = r->front_brake = r->rear_brake = r->steer = 0;
  r->sit_dab = r->crash_blend = r->back_up = r->lean = 0;
  r->engine_angle = r->engine_speed = 0;
  r->robot_section = r->robot_path_index = r->robot_progress_tick = r->robot_stuck_count = 0;
  r->personality = 0;
  r->robot_reaction = r->robot_throttle = 0;
  r->learn_cancel = 0;
  // Far before tick 0, unlike the zeroed fields around it, so that it cannot be taken for a recent
  // tick.
  r->robot_grip_tick = -1000000;
  std::memset(r->robot_picked_lines, 0, sizeof r->robot_picked_lines);
  r->contact_timer = 0;
  r->last_contact_tick = -1;
  r->incident_flag = 0;
  r->finished = 0;
  r->land_damping = 1;
  r->crash_timer = 0;
  r->crash_count = 0;
  r->balance_lean = 0;
  std::memset(r->rider_velocity_ring, 0, sizeof r->rider_velocity_ring);

  // The rider sits at its place in the frame's pose.
  dVector3 p;
  // The offset from frame to rider, carried through the frame's pose into world coordinates. Frame
  // at (0, 2, 0) and rider at (0, 3, 1) give offset (0, 1, 1) and, with the frame unrotated, the
  // point (0, 3, 1).
  dBodyGetRelPointPos(r->bodies[body_frame], b.rider_pos[0] - b.frame_pos[0], b.rider_pos[1] - b.frame_pos[1],
                      b.rider_pos[2] - b.frame_pos[2], p);
  dBodySetPosition(r->bodies[body_rider], p[0], p[1], p[2]);
  dBodySetRotation(r->bodies[body_rider], dBodyGetRotation(r->bodies[body_frame]));
  // Joins rider and frame again in case they were apart. It follows the placing, so that the joint
  // starts without an error to correct.
  dJointAttach(r->joints[joint_rider], r->bodies[body_rider], r->bodies[body_frame]);

  for (int i = 0; i < RIDER_BODIES; i++) {
    const dReal *pos = dBodyGetPosition(r->bodies[i]);
    // A snapshot of the reset pose as floats; rider_translate and rider_rotate do not update it.
    for (int k = 0; k < 3; k++) r->base_positions[i][k] = (float)pos[k];
  }
  std::memset(r->joint_feedback, 0, sizeof r->joint_feedback);
  std::memset(&r->ruts, 0, sizeof r->ruts);
}

// Shifting the bodies by the same amount keeps the joints satisfied. Velocities are not touched.
void rider_translate(rider *r, float dx, float dy, float dz) {
  for (dBodyID body : r->bodies) {
    const dReal *p = dBodyGetPosition(body);
    dBodySetPosition(body, p[0] + dx, p[1] + dy, p[2] + dz);
  }
}

// Turns the positions about the world's origin, not about the bike, and replaces each body's
// rotation by R instead of combining the two. It therefore expects unrotated bodies, as
// rider_reset leaves them, and belongs before rider_translate. Velocities are not turned.
void rider_rotate(rider *r, float ax, float ay, float az, float angle) {
  dMatrix3 R;
  dRFromAxisAndAngle(R, ax, ay, az, angle);
  for (dBodyID body : r->bodies) {
    const dReal *p = dBodyGetPosition(body);
    // dMatrix3 has four numbers to a row, hence the indices 0, 4 and 8. The three results are
    // worked out before the body is moved because p points at its live position.
    const dReal x = R[0] * p[0] + R[1] * p[1] + R[2] * p[2];
    const dReal y = R[4] * p[0] + R[5] * p[1] + R[6] * p[2];
    const dReal z = R[8] * p[0] + R[9] * p[1] + R[10] * p[2];
    dBodySetRotation(body, R);
    dBodySetPosition(body, x, y, z);
  }
}

// The bodies are disabled together because ODE wakes a disabled body that is jointed to an enabled
// one.
void rider_disable_bodies(rider *r) {
  for (dBodyID body : r->bodies) dBodyDisable(body);
}

void rider_enable_bodies(rider *r) {
  for (dBodyID body : r->bodies) dBodyEnable(body);
}

// Copies the values, since ODE returns pointers to live data. There is one slot per body, so a
// second save overwrites the first, and positions are not included. rider_reset leaves the saved
// values alone.
void rider_save_velocities(rider *r) {
  for (int i = 0; i < RIDER_BODIES; i++) {
    const dReal *v = dBodyGetLinearVel(r->bodies[i]);
    const dReal *w = dBodyGetAngularVel(r->bodies[i]);
    for (int k = 0; k < 3; k++) {
      r->saved_linear_velocity[i][k] = (float)v[k];
      r->saved_angular_velocity[i][k] = (float)w[k];
    }
  }
}

void rider_restore_velocities(rider *r) {
  // Before a first save the slots are zero from rider_create, so restoring would stop the bodies.
  for (int i = 0; i < RIDER_BODIES; i++) {
    const float *v = r->saved_linear_velocity[i], *w = r->saved_angular_velocity[i];
    dBodySetLinearVel(r->bodies[i], v[0], v[1], v[2]);
    dBodySetAngularVel(r->bodies[i], w[0], w[1], w[2]);
  }
}

// Accepts null. Models and textures other than the number plate's are not released here.
void rider_destroy(rider *r) {
  if (!r) return;
  // Destroying a body only detaches its joints, so these are destroyed on their own. Both go
  // before the rider is freed, as the joints hold pointers to its feedback records.
  for (dBodyID body : r->bodies)
    if (body) dBodyDestroy(body);
  for (dJointID joint : r->joints)
    if (joint) dJointDestroy(joint);
  growable_array_free(&r->gate_ticks);
  growable_array_free(&r->learn_runs[0]);
  growable_array_free(&r->learn_runs[1]);
  growable_array_free(&r->robot_path);
  // The renderer takes the plate's bytes off its count when it deletes it.
  if (r->number_plate_texture) world_services.texture_delete(r->number_plate_texture);
  std::free(r->frame_shape);
  std::free(r->fork_upper_shape);
  std::free(r->fork_lower_shape);
  std::free(r->swingarm_shape);
  std::free(r->rider_shape);
  std::free(r->front_wheel_shape);
  std::free(r->rear_wheel_shape);
  std::free(r);
}
