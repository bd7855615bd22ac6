// The shell's own entries in the lower folders' service tables (the track
// list's display names), and start-up's installer sequence.
#pragma once

// Fills the shell's entries.
void app_install();

// Every service table back to its headless default, then each upper
// folder's installer in layer order (sim, race, net, sound, render, app,
// editor). Called once by start-up; tests call it to get the game's tables.
void app_install_services();
