// Values owned by the application shell that the core reads. The shell sets
// them; they hold their defaults until it does (and in tests).
#pragma once

// Program clock in seconds: the sum of each displayed frame's clamped time.
extern double sim_clock;
// Configuration "message_lines": the most message lines shown on screen.
extern int message_lines;
// "--debug" (1) and "--super-debug" (2).
extern int debug_level;
