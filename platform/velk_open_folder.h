// Shows a folder in the desktop's file browser.
#pragma once

// Starts "xdg-open" on the folder (fork and exec, no shell) and returns at
// once; nothing is reported when it cannot be started.
void velk_open_folder(const char *folder);
