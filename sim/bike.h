// The bike object: a rider record carrying the bike and its rider as seven
// ODE bodies joined by six joints, with the graphics the renderer draws.
// Bodies live in physics_world (sim/physics_world.h), which must be open.
#pragma once
#include <cstdint>

#include "sim/rider.h"

struct terrain_state;

// A new rider on the named model (an unknown name falls back to a model of
// a similar class, logged). Texture names may be null for the model's own;
// a name that is not a safe file name is ignored with a warning. Never null.
rider *rider_create(const char *model_name, int32_t slot, const char *number, const char *rider_texture,
                    const char *head_texture, const char *bike_texture, const char *wheels_texture);
// Frees everything the rider owns (null is ignored).
void rider_destroy(rider *r);
// Back into the stock pose at rest; race and control state cleared.
void rider_reset(rider *r);
// Moves all seven bodies by the offset.
void rider_translate(rider *r, float dx, float dy, float dz);
// Sets every body's rotation to the rotation about the axis and turns its
// position about the world origin (meant for the stock pose).
void rider_rotate(rider *r, float ax, float ay, float az, float angle);
void rider_disable_bodies(rider *r);
void rider_enable_bodies(rider *r);
// Keep and give back the bodies' velocities around a world step.
void rider_save_velocities(rider *r);
void rider_restore_velocities(rider *r);
// Moves a rider driven by received frames ahead by that many ticks along
// its frame body's velocity from its base positions, lifted so the rear
// wheel stays out of the terrain; rotations and velocities are kept.
void rider_extrapolate_over(rider *r, int32_t ticks, const terrain_state *terrain);
// The same over the program's terrain.
void rider_extrapolate(rider *r, int32_t ticks);
// Setup and handling defaults.
void rider_set_defaults(rider *r);

// The model file of a texture variant: P up to its last ".", then the part
// of T's file name from its first "-" up to the next "-", then E
// ("riders/blue-fast-2.png" with "@rider_body.jm" gives "@rider_body-fast.jm").
// A new xmalloc string, or null when there is no variant.
char *bike_variant_path(const char *model_path, const char *texture_name, const char *extension);

// Whether normal and specular maps are loaded for bikes (set by the shell
// when shaders are in use); off by default.
extern int bike_normal_maps;

