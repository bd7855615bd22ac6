// The race's side of the world's and the simulation's service tables.
#include "race/race_install.h"

#include "race/autopilot.h"
#include "race/line_store.h"
#include "race/race_net.h"
#include "race/race_services.h"
#include "race/results.h"
#include "sim/sim_install.h"
#include "sim/sim_services.h"
#include "world/track.h"
#include "world/world_services.h"

static int install_track_has_gates() { return track.checkpoint_count > 0; }

void race_install() {
  world_services.line_tables_make = lines_tables_make;
  sim_services.track_has_gates = install_track_has_gates;
  sim_services.check_finished = race_check_finished;
  autopilot_install();  // the robot riders and the riding aids' aim point
}

void race_install_headless() {
  world_services_reset();
  sim_services_reset();
  sim_install();
  race_services_reset();
  race_install();
  race_net_reset();
}
