// Starting and restarting a race: the robots' lines saved, the old race torn
// down, the timing drawn, the track (re)loaded when needed, the lineup
// normalised and turned into riders, the lines loaded, demos opened and the
// race classified once.
#pragma once
#include <cstdint>

struct race_lineup;

// lineup null starts a time trial. skill 0..2 picks the robots' lines file.
void race_reset(const race_lineup *lineup, int playback, int record, int32_t race_ticks, int32_t laps,
                int32_t skill);
// Time trial: the player back at the gate before the finish line.
void race_place_player_at_start();
// Program end, before the track is unloaded: the lines are saved (with
// "--learn") and emptied, and every rider is freed.
void race_shutdown();
// Draws the robot roster order from the current tick.
void race_shuffle_roster();
