// The shell's own entries in the lower folders' service tables (the track
// list's display names), and start-up's installer sequence.
#pragma once

// The track's name for people: the first line of the folder's "desc" file
// (at most 255 characters), or null when there is none.
const char *app_track_display_name(const char *folder);

// Fills the shell's entries.
void app_install();

// Every service table back to its headless default, then each upper
// folder's installer in layer order (sim, race, net, sound, render, app),
// then `install_above`: the installer of the folder above the shell (the
// editor's), handed in by the program's main so the shell never includes
// it. Called once by start-up; tests call it to get the game's tables.
void app_install_services(void (*install_above)());
