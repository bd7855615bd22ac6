// Roost: the dirt and splash that spinning and sliding wheels throw, by the
// roost sets of the ground type under the wheel, into the particle pool.
#pragma once
#include <cstdint>

struct rider;
struct wheel_contact;

// "Roost Density" (0..1000, default 1000): per step and wheel at most
// frequency / 100 particles per roost set, plus one with the chance of the
// remainder.
extern int32_t roost_frequency;

// Roost of both wheels of one rider, once per step. With use_stored_contact
// set the wheel contacts of this step's collision pass are used; otherwise
// (riders driven by packed frames) the wheels are tested against the
// terrain here.
void roost_emit(rider *r, int use_stored_contact);
// One wheel's roost with a particle budget per roost set and the largest
// throw angle (radians).
void roost_emit_wheel(wheel_contact *contact, int use_stored_contact, int32_t budget, float max_angle);
// The per-step budget for a frequency, with one draw of the generator.
int32_t roost_budget(int32_t frequency);
// Particles of one emission for a fractional count (one draw).
int32_t roost_particle_count(float count, int32_t budget);
