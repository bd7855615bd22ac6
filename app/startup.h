// Program start-up and shutdown.
#pragma once

// The whole program; returns its exit status.
int kestrova_main(int argc, char **argv);
// The per-user folder ($XDG_DATA_HOME/Kestrova/, default ~/.local/share/Kestrova/),
// with a trailing slash; created when missing.
const char *app_user_folder();
