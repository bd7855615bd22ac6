#include "race/autopilot.h"
#include "race/race_hooks.h"
#include "sim/rider_attach.h"

void autopilot_install() {
  race_hooks.autopilot_tick = autopilot_tick;
  race_hooks.autopilot_path_progress = autopilot_path_progress;
  race_hooks.lines_analyze = lines_analyze;
  race_hooks.robot_roster = autopilot_roster_entry;
  race_hooks.robot_personality = autopilot_roster_personality;
  rider_race.aim_point = autopilot_aim_point_lines;
}
