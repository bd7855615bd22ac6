// The race's entries in the world's and the simulation's service tables:
// the line tables made when a track with timing gates is read, and the gate
// count and finish rule for the riding aids; and the robot riders' own
// entries of race_services with the aids' aim point. Start-up calls it once, after
// the tables are reset and the simulation's installer ran.
#pragma once

void race_install();
