/*
 * Defines the shell's shared values and gives them their defaults.
 */
#include "core/shell_values.h"

double sim_clock = 0.0;
int message_lines = 5;
int debug_level = 0;
