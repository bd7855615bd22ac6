#include "race/autopilot.h"
#include "race/race_services.h"
#include "sim/sim_services.h"

namespace {

// A test or tool may put its own controller into autopilot_tick after the
// robots were installed: that one runs whole, in turn.
bool robots_in_use() { return race_services.autopilot_tick == autopilot_tick; }

int32_t installed_part(rider *r, int32_t stage, int defer) {
  if (robots_in_use()) return autopilot_tick_part(r, stage, defer);
  return race_services_whole_tick_in_turn(r, stage, defer);
}
int installed_may_place(const rider *r) { return robots_in_use() && autopilot_tick_may_place(r); }
void installed_prepare() {
  if (robots_in_use()) autopilot_prepare_neighbours();
}

}  // namespace

void autopilot_install() {
  race_services.autopilot_tick = autopilot_tick;
  race_services.autopilot_tick_part = installed_part;
  race_services.autopilot_tick_may_place = installed_may_place;
  race_services.autopilot_tick_prepare = installed_prepare;
  race_services.autopilot_path_progress = autopilot_path_progress;
  race_services.lines_analyze = lines_analyze;
  race_services.robot_roster = autopilot_roster_entry;
  race_services.robot_personality = autopilot_roster_personality;
  sim_services.aim_point = autopilot_aim_point_lines;
}
