// Program start-up and shutdown.
#pragma once

// The whole program; returns its exit status.
int kestrova_main(int argc, char **argv);

// The track's name for people: the first line of the folder's "desc" file
// (at most 255 characters), or null when there is none.
const char *track_display_name(const char *folder);
