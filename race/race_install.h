// The race's entries in the world's and the simulation's service tables:
// the line tables made when a track with timing gates is read, and the gate
// count and finish rule for the riding aids; and the robot riders' own
// entries of race_services with the aids' aim point. Start-up calls it once, after
// the tables are reset and the simulation's installer ran.
#pragma once

void race_install();

// The world's, the simulation's and the race's service tables reset, then
// the simulation's and the race's entries installed in start-up's order,
// with the race offline: the set-up of the programs and tests that run the
// race without the shell above it (no sound, renderer or network entries).
void race_install_headless();
