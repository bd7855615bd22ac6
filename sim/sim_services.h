// What the simulation asks of the layers above it, as one table of
// functions: the race's timing gates, finish rule and aim point for the
// auto-align, and the renderer's ground deform (which also reshades). Each
// upper folder fills its entries from its `<folder>_install()`, which
// start-up calls in layer order; nothing else writes the table. The
// headless default has no null entry: no gates, never finished, no aim
// point, and a deform that changes the heights only.
#pragma once

struct rider;
struct terrain_state;

struct sim_services_table {
  // 1 when the track has timing gates.
  int (*track_has_gates)();
  // The race's finish rule for a rider.
  int (*check_finished)(rider *r);
  // The point the auto-align turns a fallen bike toward; 1 when out was written.
  int (*aim_point)(rider *r, float out[3], int depth);
  // Raises the terrain by amount x (1 - 3t^2 + 2t^3), t = distance / radius,
  // around (x, z). Headless: rut_deform_heights.
  void (*rut_ground_deform)(terrain_state *terrain, float x, float z, float radius, float amount);
};
extern sim_services_table sim_services;
// Restores the headless table.
void sim_services_reset();
