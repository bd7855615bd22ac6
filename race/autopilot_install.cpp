#include "race/autopilot.h"
#include "race/race_services.h"
#include "sim/sim_services.h"

void autopilot_install() {
  race_services.autopilot_tick = autopilot_tick;
  race_services.autopilot_path_progress = autopilot_path_progress;
  race_services.lines_analyze = lines_analyze;
  race_services.robot_roster = autopilot_roster_entry;
  race_services.robot_personality = autopilot_roster_personality;
  sim_services.aim_point = autopilot_aim_point_lines;
}
