/*
 * Records a race to a file and plays one back, as fixed-size rows of packed rider frames.
 * Recording fixes its list of slots at the start, writes to a temporary file and renames it over
 * the final one only when the close succeeds. Playback reads the header into race_state and
 * demo.roster; demo_read_row then hands each row to the frame-driven riders through frame_unpack.
 * Row position and race tick must stay in step, so a jump in demo_seek moves the file offset and
 * both tick counters together. A null record_file or play_file means that side is idle.
 */
#include "race/demo.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/intern.h"
#include "core/message_log.h"
#include "core/vfs.h"
#include "core/vfs_stream.h"
#include "platform/velk_log.h"
#include "race/frame.h"
#include "race/gates.h"
#include "race/race_services.h"
#include "race/race_net.h"
#include "race/race_state.h"
#include "race/race_tick.h"
#include "race/results.h"
#include "race/snapshot.h"
#include "sim/rider.h"
#include "sim/roost.h"
#include "sim/sim_step.h"
#include "world/track.h"

int demo_accurate_skip = 0;

namespace {

const char DEFAULT_DEMO[] = "@demos/default.kvdemo";
const char TEMP_SUFFIX[] = ".new";
enum { PATH_ROOM = 600, NUMBER_CHARS = 3, ROSTER_FIELDS = 5 };

// The demo code's own state: the playback roster, what is being recorded.
struct demo_record {
  race_roster_entry roster[DEMO_MAX_RIDERS];
  char record_path[PATH_ROOM];  // where the recording goes when it stops
  char record_temp[PATH_ROOM + sizeof TEMP_SUFFIX];  // where it is written meanwhile
  // Chosen once in demo_record_start and reused by the row writers, so the header's rider count
  // and the row width agree even if slots change during the race.
  int32_t record_slots[DEMO_MAX_RIDERS];
  int32_t record_count;
  char play_path[PATH_ROOM];
  // Limits the damage warning to one per playback; demo_play_open and a jump in demo_seek clear
  // it.
  int32_t damage_reported;
};
demo_record demo;

int64_t ticks_of_seconds(double s) { return (int64_t)(s / SIM_DT); }

// A header line: "\n"-terminated, at most DEMO_LINE_MAX characters. 0 when
// the line is missing, unterminated or too long.
int read_line(vfs_stream *f, char *line) {
  // The size leaves room for the terminator: 1023 characters with the newline fit, while a longer
  // line arrives without its newline and is refused below.
  if (!vfs_gets(f, line, DEMO_LINE_MAX + 1)) return 0;
  size_t n = strlen(line);
  return n > 0 && line[n - 1] == '\n';
}

void chop_newline(char *line) {
  size_t n = strlen(line);
  if (n && line[n - 1] == '\n') line[--n] = 0;
  if (n && line[n - 1] == '\r') line[--n] = 0;
}

// One integer of a header: 1 with the value, 0 when the next item is not a
// number (the numbers end there), -1 when it is out of int32 range.
int parse_int(const char **p, int32_t *out) {
  const char *s = *p;
  while (*s == ' ' || *s == '\t') s++;
  const char *digits = (*s == '-' || *s == '+') ? s + 1 : s;
  // strtoll skips newlines as white space, so this test is what ends the list at the end of the
  // line. It leaves *p and *out untouched.
  if (*digits < '0' || *digits > '9') return 0;
  char *end = nullptr;
  errno = 0;
  long long v = strtoll(s, &end, 10);
  if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return -1;
  *out = (int32_t)v;
  *p = end;
  return 1;
}

// A texture name of a roster line: absent when empty; a name outside the
// safe set is dropped (it becomes a file name when the rider is built).
const char *roster_texture(const char *text) {
  if (!text || !text[0]) return nullptr;
  if (!vfs_name_is_safe(text)) {
    msg_printf("Warning: demo texture name %.100s refused", text);
    return nullptr;
  }
  return intern_string(text);
}

// A name written into a roster line: empty when absent or when it would
// break the line.
const char *roster_out(const char *name) {
  if (!name) return "";
  for (const char *c = name; *c; c++)
    if (*c == '|' || *c == '\n' || *c == '\r') return "";
  return name;
}

void voice_volume(int32_t slot, float factor) { race_services.engine_voice_set_volume(slot, factor); }

void demo_path_for_play(char *out) {
  if (race_state.playback_path)
    snprintf(out, PATH_ROOM, "%s", race_state.playback_path);
  else if (race_state.time_trial)
    demo_track_file(out, PATH_ROOM, "fastlap.kvdemo");
  else
    snprintf(out, PATH_ROOM, "%s", DEFAULT_DEMO);
}

// Common exit for a failed demo_play_open; it returns 0 so that callers can return its result
// directly. A null why prints nothing, for a demo that does not open or a failure already
// reported.
int play_fail(vfs_stream *f, const char *path, const char *why) {
  if (why) msg_printf("Warning: can't play demo %.200s (%s)", path, why);
  vfs_close(f);
  race_state.play_file = nullptr;
  race_state.play_track = nullptr;
  for (race_roster_entry &e : demo.roster) e.bike = nullptr;
  race_state.play_roster = nullptr;
  race_state.play_riders = 0;
  return 0;
}

bool exists(const char *path) {
  vfs_stream *f = vfs_open(path, "rb");
  if (!f) return false;
  vfs_close(f);
  return true;
}

}  // namespace

int32_t demo_frame_size(int32_t version) {
  if (version == 5) return BIKE_FRAME_BYTES;
  if (version == 4) return BIKE_FRAME_V4_BYTES;
  return 0;
}

// Collects up to five numbers, then checks them, and writes *out only on success. "KV05 2 9000
// 3\n" gives version 5, 2 riders, 9000 race ticks and 3 laps, with drop_tick falling back to 14
// seconds. An out-of-range number rejects the line even in an optional place.
int demo_parse_header(const char *line, demo_header *out) {
  if (!line || strncmp(line, "KV", 2) != 0) return 0;
  const char *p = line + 2;
  int32_t v[5];
  int n = 0;
  for (; n < 5; n++) {
    int got = parse_int(&p, &v[n]);
    if (got < 0) return 0;
    if (got == 0) break;
  }
  if (n < 3) return 0;
  if (demo_frame_size(v[0]) == 0) return 0;
  // This bound lets demo_play_open index demo.roster by rider without another check.
  if (v[1] < 0 || v[1] > DEMO_MAX_RIDERS) return 0;
  demo_header h{};
  h.version = v[0];
  h.riders = v[1];
  h.race_ticks = v[2] < 0 ? 0 : v[2];
  h.has_laps = n >= 4;
  h.laps = n >= 4 ? v[3] : 0;
  h.drop_tick = n >= 5 ? v[4] : (int32_t)ticks_of_seconds(14.0);
  *out = h;
  return 1;
}

void demo_track_file(char *out, int32_t room, const char *name) {
  snprintf(out, (size_t)room, "@%s/%s", track.folder_name, name);
}

// Offline, only local and robot riders count; a network spectator records frame-driven riders and
// robots, and a network racer records each slot that holds a rider.
int demo_slot_recorded(int32_t slot) {
  if (!race_slot_rider(slot)) return 0;
  const int32_t kind = race_slot_kind[slot];
  if (!race_networked()) return kind == RACE_KIND_LOCAL || kind == RACE_KIND_ROBOT;
  if (race_spectating()) return kind == RACE_KIND_FRAMES || kind == RACE_KIND_ROBOT;
  return 1;
}

void demo_record_start() {
  // Must come first: stopping renames the earlier recording by the paths in demo, which the lines
  // below overwrite.
  demo_record_stop();
  if (race_state.time_trial)
    demo_track_file(demo.record_path, PATH_ROOM, "lastlap.kvdemo");
  else
    snprintf(demo.record_path, PATH_ROOM, "%s", DEFAULT_DEMO);
  snprintf(demo.record_temp, sizeof demo.record_temp, "%s%s", demo.record_path, TEMP_SUFFIX);
  vfs_stream *f = vfs_open(demo.record_temp, "wb");
  if (!f) {
    msg_printf("Warning: can't record demo %.200s", demo.record_path);
    return;
  }
  demo.record_count = 0;
  for (int32_t s = 0; s < RACE_SLOTS; s++)
    if (demo_slot_recorded(s)) demo.record_slots[demo.record_count++] = s;
  vfs_printf(f, "KV%02d %d %d %d %d\n", DEMO_VERSION, demo.record_count, race_state.race_ticks, race_state.laps,
             race_state.drop_tick);
  vfs_printf(f, "%s\n", roster_out(track.folder_name));
  const bool net = race_networked();
  for (int32_t i = 0; i < demo.record_count; i++) {
    const int32_t s = demo.record_slots[i];
    const rider *r = race_slots[s];
    const char *rt, *bt, *wt, *ht;
    if (net) {
      const race_roster_entry &e = race_net.roster[s];
      rt = e.rider_texture, bt = e.bike_texture, wt = e.wheel_texture, ht = e.head_texture;
    } else {
      rt = rider_get_rider_texture_name(r), bt = rider_get_bike_texture_name(r), wt = rider_get_wheel_texture_name(r),
      ht = rider_get_head_texture_name(r);
    }
    vfs_printf(f, "%s|%s|%s|%s|%s\n%s\n", roster_out(rider_get_bike_name(r)), roster_out(rt), roster_out(bt),
               roster_out(wt), roster_out(ht), roster_out(rider_get_number(r)));
  }
  vfs_flush(f);
  race_state.record_file = f;
}

void demo_record_stop() {
  vfs_stream *f = race_state.record_file;
  if (!f) return;
  race_state.record_file = nullptr;
  if (!vfs_close(f)) {
    msg_printf("Warning: demo %.200s could not be written; the old one is kept", demo.record_path);
    return;
  }
  if (!vfs_rename(demo.record_temp, demo.record_path)) {
    msg_printf("Warning: can't save demo %.200s", demo.record_path);
    return;
  }
  const char *name = race_state.pending_demo_name;
  race_state.pending_demo_name = nullptr;
  if (!name || strcmp(demo.record_path, DEFAULT_DEMO) != 0) return;
  char target[PATH_ROOM];
  snprintf(target, sizeof target, "@demos/%s", name);
  // snprintf cuts an overlong path to 599 characters, so that length counts as too long and 598 is
  // the longest accepted. Separators are refused to keep the demo directly in @demos.
  if (!vfs_name_is_safe(name) || strchr(name, '/') || strchr(name, '\\') || strlen(target) >= sizeof target - 1) {
    msg_printf("Warning: demo name %.200s refused; kept as default.kvdemo", name);
  } else if (exists(target)) {
    // rename would replace it: keep the old demo.
    msg_printf("Demo %.200s already exists; the recording stays default.kvdemo", name);
  } else if (!vfs_rename(DEFAULT_DEMO, target)) {
    msg_printf("Warning: can't rename the demo to %.200s", name);
  }
}

void demo_write_row() {
  vfs_stream *f = race_state.record_file;
  if (!f) return;
  for (int32_t i = 0; i < demo.record_count; i++) {
    uint8_t frame[BIKE_FRAME_BYTES] = {};
    const rider *r = race_slot_rider(demo.record_slots[i]);
    if (r) frame_pack(r, frame);  // a rider gone since the start records zeros: rows keep their size
    vfs_write(f, frame, sizeof frame);
  }
  vfs_flush(f);
}

void demo_write_delayed_frames() {
  vfs_stream *f = race_state.record_file;
  if (!f) return;
  // The first row is written at tick 127 and holds tick 0, so row numbers still equal race ticks.
  const int32_t T = race_state.tick - 127;
  if (T < 0) return;
  const int32_t local = race_net_local_slot();
  for (int32_t i = 0; i < demo.record_count; i++) {
    const int32_t s = demo.record_slots[i];
    uint8_t frame[BIKE_FRAME_BYTES];
    snapshot_fetch(s, T, frame);
    // A remote slot not heard from for a second or more gets zeros in its position (bytes 0 to 8)
    // and engine speed (37 and 38). It then unpacks at x and z 0, at the minimum height, with the
    // engine at 0 rpm.
    if (s != local && (double)((int64_t)race_state.tick - race_net.last_rx_tick[s]) * SIM_DT >= 1.0) {
      memset(frame, 0, 9);
      frame[37] = frame[38] = 0;
    }
    vfs_write(f, frame, sizeof frame);
  }
  vfs_flush(f);
}

void demo_play_close() {
  if (race_state.play_file) vfs_close(race_state.play_file);
  race_state.play_file = nullptr;
}

// Reads the whole header before it changes the race timing, so a failure leaves race_ticks, laps
// and drop_tick as they were.
int demo_play_open() {
  demo_play_close();
  race_state.play_track = nullptr;
  race_state.play_roster = nullptr;
  race_state.play_riders = 0;
  for (race_roster_entry &e : demo.roster) e = race_roster_entry{};
  demo.damage_reported = 0;
  demo_path_for_play(demo.play_path);
  const char *path = demo.play_path;
  vfs_stream *f = vfs_open(path, "rb");
  if (!f) return play_fail(nullptr, path, nullptr);
  char line[DEMO_LINE_MAX + 2];
  demo_header h;
  if (!read_line(f, line) || !demo_parse_header(line, &h)) return play_fail(f, path, "bad header");
  if (!read_line(f, line)) return play_fail(f, path, "no track line");
  chop_newline(line);
  if (!line[0] || !vfs_name_is_safe(line) || strchr(line, '/') || strchr(line, '\\') ||
      strlen(line) >= sizeof track.folder_name)
    return play_fail(f, path, "bad track name");
  if (race_services.track_list_find(line) < 0) {
    msg_printf("Warning: demo track %.200s is not installed", line);
    return play_fail(f, path, nullptr);
  }
  const char *track_name = intern_string(line);
  for (int32_t i = 0; i < h.riders; i++) {
    if (!read_line(f, line)) return play_fail(f, path, "short roster");
    chop_newline(line);
    // Fields missing at the end stay null: "bikeA|tex1" fills the first two and leaves three
    // textures absent.
    const char *fields[ROSTER_FIELDS] = {};
    char *p = line;
    for (int k = 0; k < ROSTER_FIELDS && p; k++) {
      fields[k] = p;
      char *bar = strchr(p, '|');
      if (bar) *bar = 0;
      p = bar ? bar + 1 : nullptr;
    }
    race_roster_entry &e = demo.roster[i];
    e.bike = intern_string(fields[0] ? fields[0] : "");
    e.rider_texture = roster_texture(fields[1]);
    e.bike_texture = roster_texture(fields[2]);
    e.wheel_texture = roster_texture(fields[3]);
    e.head_texture = roster_texture(fields[4]);
    if (!read_line(f, line)) return play_fail(f, path, "short roster");
    chop_newline(line);
    line[NUMBER_CHARS] = 0;  // the buffer is longer than that
    e.number = intern_string(line);
  }
  race_state.play_file = f;
  race_state.play_track = track_name;
  race_state.play_roster = demo.roster;
  race_state.play_riders = h.riders;
  race_state.play_version = h.version;
  race_state.race_ticks = h.race_ticks;
  if (h.has_laps) race_state.laps = h.laps;
  race_state.drop_tick = h.drop_tick;
  // The stream now stands just after the last roster line, at row 0; demo_seek measures rows from
  // here.
  race_state.play_frames_offset = (int32_t)vfs_position(f);
  return 1;
}

void demo_read_row() {
  vfs_stream *f = race_state.play_file;
  if (!f) return;
  const int32_t size = demo_frame_size(race_state.play_version);
  if (size <= 0) return;
  int32_t n = race_state.play_riders;
  // When the file ends between rows both stay 0 and nothing is reported. With 3 riders, 39-byte
  // frames and 50 bytes left, one frame is complete and one partial (11 bytes), so the warning is
  // printed; with 78 left, 2 of 3 are complete and it is printed too.
  int32_t complete = 0, partial = 0;
  uint8_t frame[BIKE_FRAME_BYTES];
  // Frames match riders by order, not by slot number: the first frame goes to the lowest
  // frame-driven slot. n counts the frames of the row still unread.
  for (int32_t s = 0; s < RACE_SLOTS && n > 0; s++) {
    rider *r = race_slots[s];
    if (!r || race_slot_kind[s] != RACE_KIND_FRAMES) continue;
    const size_t got = vfs_read(f, frame, (size_t)size);
    if (got == (size_t)size) {
      frame_unpack(r, frame, race_state.play_version, 1);
      voice_volume(s, 1.0f);
      complete++;
    } else {
      voice_volume(s, 0.0f);
      if (got > 0) partial++;
    }
    n--;
  }
  // The demo may hold more riders than there are frame-driven slots; their frames are read and
  // dropped so that the next call starts at a row boundary.
  for (; n > 0; n--) {
    const size_t got = vfs_read(f, frame, (size_t)size);
    if (got == (size_t)size) {
      complete++;
    } else {
      if (got > 0) partial++;
      break;  // nothing more to skip
    }
  }
  // A row that starts but does not end: the file is cut short (or its data
  // damaged) inside it. The frames before the damage were played.
  if ((partial || (complete > 0 && complete < race_state.play_riders)) && !demo.damage_reported) {
    demo.damage_reported = 1;
    msg_printf("Demo %.200s is damaged or cut short: playback stops at tick %d", demo.play_path, race_state.tick);
  }
}

void demo_seek(double seconds) {
  // A jump would put a recording's rows out of step with the tick, and simulated riders have no
  // frames to jump to, so both cases return without moving.
  if (!race_state.play_file || race_state.record_file) return;
  for (int32_t s = 0; s < RACE_SLOTS; s++)
    if (race_slots[s] && race_slot_kind[s] != RACE_KIND_FRAMES) return;
  if (demo_accurate_skip && seconds > 0) {
    const int64_t target = (int64_t)race_state.tick + ticks_of_seconds(seconds);
    // Roost is switched off while the race runs ahead and restored afterwards. The loop also ends
    // if a tick closes the playback.
    const int32_t roost = roost_frequency;
    roost_frequency = 0;
    while (race_state.tick < target && race_state.play_file) race_tick();
    roost_frequency = roost;
    return;
  }
  const int32_t size = demo_frame_size(race_state.play_version);
  // Starts two rows early because two rows are read at the end. From tick 1000, going back by the
  // time of 200 ticks gives r = 798: rows 798 and 799 are read, the tick becomes 800 and the file
  // stands at row 800. Near the start r is held at 0, so tick 2 is the lowest result.
  int64_t r = (int64_t)((double)race_state.tick + seconds / SIM_DT - 2);
  if (r < 0) r = 0;
  if (r > INT32_MAX - 2) return;
  // r is 64-bit, so the product is too. For r = 798 with 4 riders of 39 bytes, the jump lands
  // 124488 bytes after row 0.
  const int64_t offset = (int64_t)race_state.play_frames_offset + r * race_state.play_riders * size;
  if (!vfs_seek(race_state.play_file, offset)) return;
  const int32_t new_tick = (int32_t)(r + 2);
  if (race_state.tick > new_tick) {
    for (int32_t s = 0; s < RACE_SLOTS; s++) {
      rider *x = race_slots[s];
      if (!x) continue;
      // Passes beyond the stored times have none: they go at once.
      if (x->gates_passed > x->gate_ticks.count) {
        gate_truncate_times(x, x->gate_ticks.count);
        race_state.results_final = 0;
      }
      // Drops passes from the newest back until one has a time between 0 and new_tick. With times
      // 300, 700 and 950 and new_tick 800, only 950 goes. The loop relies on gate_truncate_times
      // lowering gates_passed.
      while (x->gates_passed > 0) {
        const int32_t last = gate_time(x, x->gates_passed - 1);
        if (last >= 0 && last <= new_tick) break;
        gate_truncate_times(x, x->gates_passed - 1);
        race_state.results_final = 0;
      }
    }
    results_update();
  }
  // Set before the reads, because frame_unpack derives velocities only when race_state.tick is
  // above 0.
  race_state.tick = new_tick;
  sim_tick = new_tick;
  demo.damage_reported = 0;
  // The first row places the bodies, with velocities that span the jump; the second replaces them
  // with the motion of a single tick.
  demo_read_row();
  demo_read_row();
}
