// Recorded races ("demos"): a text header naming the track and the recorded
// riders, then one row of packed frames (race/frame.h) per race tick, each
// row holding one frame per recorded rider in slot order.
//
//   "KV05 R race_ticks laps drop_tick\n"   (version 4 demos: 26-byte frames)
//   "trackfolder\n"
//   R x "bike|rider texture|bike texture|wheel texture|head texture\n" "number\n"
//   rows...
//
// Row k holds the state at race tick k (row 0 is written by the race start);
// a time-trial lap demo starts with the tick after the lap change. The rows'
// fixed size makes seeking a jump in the file (64-bit offsets).
#pragma once
#include <cstdint>

enum {
  DEMO_VERSION = 5,
  DEMO_MAX_RIDERS = 160,
  DEMO_LINE_MAX = 1023,  // longest header line, its "\n" included
};

struct demo_header {
  int32_t version, riders, race_ticks;
  int32_t laps;  // only when has_laps
  int32_t has_laps;
  int32_t drop_tick;  // 14 s when the header gives none
};

// 39 for version 5, 26 for version 4, 0 for any other.
int32_t demo_frame_size(int32_t version);
// Parses a header line ("KV%d %d %d [%d [%d]]" and its "\n"): needs the
// version (4 or 5), the rider count (0..160) and the race ticks. 1 when good.
int demo_parse_header(const char *line, demo_header *out);

// Starts recording ("lastlap.kvdemo" of the track in a time trial, else
// "@demos/default.kvdemo"), written under a temporary name until it stops;
// when it cannot be opened the race runs unrecorded.
void demo_record_start();
// Ends the recording; a name set by "namedemo" then names the default demo,
// unless a demo of that name exists (the old one is kept, with a message).
void demo_record_stop();
// Opens the playback demo (playback_path, or the fast lap in a time trial,
// or the default demo) and reads its header: 1 on success with play_* and
// the race timing set and the file at row 0; 0 with nothing open.
int demo_play_open();
void demo_play_close();
// Offline: the current frames of the recorded riders, then a flush.
void demo_write_row();
// Network races: the frames of 127 ticks ago from the slots' histories.
void demo_write_delayed_frames();
// One row into the frame-driven riders; leftover frames are skipped. A row
// cut short silences its riders; a file that ends inside a row is reported
// once and plays no further.
void demo_read_row();
// Skips (seconds > 0) or jumps back in a pure playback.
void demo_seek(double seconds);

// Which slots a demo records (the same for the header and every row).
int demo_slot_recorded(int32_t slot);
// Virtual path of a file in the current track's folder ("@track/name").
void demo_track_file(char *out, int32_t room, const char *name);

// "--accurate-skip": forward skips run the race instead of seeking.
extern int demo_accurate_skip;
