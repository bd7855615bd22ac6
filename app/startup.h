// Program start-up and shutdown.
#pragma once

// The whole program; returns its exit status.
int kestrova_main(int argc, char **argv);
