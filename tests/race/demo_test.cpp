// Demo files made by hand: the header parser, the roster, reading rows into
// frame-driven riders, damaged files, and seeking (also past 2 GiB).
#include "race/demo.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/message_log.h"
#include "core/vfs.h"
#include "race/frame.h"
#include "race/gates.h"
#include "race/race_services.h"
#include "race/race_net.h"
#include "race/race_state.h"
#include "race/results.h"
#include "race/snapshot.h"
#include "sim/bike.h"
#include "sim/physics_world.h"
#include "sim/roost.h"
#include "sim/terrain_fixture.h"
#include "support/kv_test.h"
#include "world/track.h"

namespace {

// Stands in for the installed track list: rabbithill is index 0 and any other name gets -1, which
// is what a demo naming an absent track runs into.
int32_t known_track(const char *name) { return strcmp(name, "rabbithill") == 0 ? 0 : -1; }

// The last volume handed to the engine voice hook for each slot. The scope presets -1, so a slot
// still at -1 has had no volume set at all, while 0 means it was silenced.
float volumes[RACE_SLOTS];
void note_volume(int32_t slot, float v) { volumes[slot] = v; }

std::string demo_file() { return kv_test_home() + "/Kestrova/demos/default.kvdemo"; }

// A frame whose x marks the row and rider (x = row + rider / 10 ft).
std::string frame_at(double x, int32_t size = BIKE_FRAME_BYTES) {
  uint8_t f[BIKE_FRAME_BYTES] = {};
  // Positions are stored as fractions of the 1024 ft field that playback_scope sets up, so they
  // read back in feet: row 3, rider 1 is stored as 3.1 / 1024 and comes back as 3.1. Changing the
  // field size in one place only would shift every expected x.
  frame_put_fraction(f, 3, x / 1024.0);
  frame_put_fraction(f + 3, 3, 0.1);
  frame_put_fraction(f + 6, 3, 0.5);
  const double q[4] = {1, 0, 0, 0};
  frame_put_quaternion(f + 9, q);
  f[17] = 127;
  f[18] = f[19] = 254;
  for (int k = 0; k < 3; k++) frame_put_fraction(f + 20 + 2 * k, 2, 0.5);
  frame_put_quaternion(f + 26, q);
  // Both formats share bytes 0-19. From byte 20 on the meaning differs, so this branch has to run
  // after the version 5 fields are packed and overwrite them; what they left past byte 25 is cut
  // off by the length given at the return.
  if (size == BIKE_FRAME_V4_BYTES) {  // 20 rider slide, 21-22 axles, 23 controls, 24-25 engine
    f[20] = 128;
    f[21] = f[22] = 127;
    f[23] = 1;
    f[24] = f[25] = 0;
  } else {
    f[34] = f[35] = 127;
    f[36] = 1;
  }
  // The length is passed explicitly because a frame holds zero bytes, at which a plain C string
  // would end.
  return std::string(reinterpret_cast<char *>(f), (size_t)size);
}

std::string header(int32_t riders, int32_t version = 5) {
  // Gives one header line, one track line and two lines per rider, the first with four empty
  // texture fields. The drop tick is 1800 and the lap count 3.
  std::string h = "KV0" + std::to_string(version) + " " + std::to_string(riders) + " 0 3 1800\nrabbithill\n";
  for (int32_t i = 0; i < riders; i++) h += "crf450(2013)||||\n" + std::to_string(20 + i) + "\n";
  return h;
}

// Rows 0..rows-1, each of `riders` frames.
std::string rows(int32_t riders, int32_t count, int32_t size = BIKE_FRAME_BYTES) {
  std::string out;
  // Row by row, riders in order within each row: rows(2, 3) holds the x values 0, 0.1, 1, 1.1, 2,
  // 2.1. An x read back therefore tells which row and which frame of it a rider was given.
  for (int32_t k = 0; k < count; k++)
    for (int32_t i = 0; i < riders; i++) out += frame_at(k + i / 10.0, size);
  return out;
}

// Reads the physics body rather than any decoded frame, so a test sees the pose that really
// reached the rider.
double frame_x(const rider *r) { return dBodyGetPosition(r->bodies[body_frame])[0]; }

// Frame-driven riders in the given slots over flat ground (the frames are
// packed in a 1024 ft square from height 0).
struct playback_scope {
  // As a member it is built before the constructor's body runs and destroyed after the
  // destructor's body, so the ground outlasts the riders and the physics world.
  terrain_fixture ground{4.0f, [](float, float) { return 0.0f; }};
  std::vector<rider *> riders;
  playback_scope() {
    // The resets come before the two hooks below are installed, or they would take them away
    // again.
    race_services_reset();
    race_net_reset();
    race_services.track_list_find = known_track;
    race_services.engine_voice_set_volume = note_volume;
    physics_world_open();
    world_terrain.field_size = 1024.0f;
    world_terrain.min_height = 0.0f;
    // Empty slots are marked as frame-driven too; a test that needs another kind of rider says so
    // through add().
    for (int s = 0; s < RACE_SLOTS; s++) {
      race_slots[s] = nullptr;
      race_slot_kind[s] = RACE_KIND_FRAMES;
      volumes[s] = -1;
    }
    race_state.tick = 0;
    race_state.time_trial = 0;
    race_state.playback_path = nullptr;
    race_state.running_count = 0;
    track.checkpoint_count = 0;
  }
  // Puts a new rider in the slot and hands it to the scope, which destroys it at the end. A test
  // that destroys one itself must also take it out of the riders list.
  rider *add(int32_t slot, int32_t kind = RACE_KIND_FRAMES) {
    rider *r = rider_create("crf450(2013)", slot, "5", nullptr, nullptr, nullptr, nullptr);
    race_slots[slot] = r;
    race_slot_kind[slot] = kind;
    riders.push_back(r);
    return r;
  }
  ~playback_scope() {
    // Order matters: files are closed while the riders still exist, each slot is emptied while
    // r->slot can still be read, and the physics world goes last because the riders' bodies live
    // in it.
    demo_play_close();
    demo_record_stop();
    for (rider *r : riders) {
      race_slots[r->slot] = nullptr;
      rider_destroy(r);
    }
    physics_world_close();
  }
};

}  // namespace

// A usable line needs the version mark (4 or 5), a rider count from 0 to 160 and one more number;
// laps and drop tick may be left out. Without a drop tick it is 14 s at 128 ticks per second, 14 x
// 128 = 1792.
TEST(DemoHeader, ParserTable) {
  struct header_case {
    const char *line;
    int ok;
    int32_t version, riders, race_ticks, laps, has_laps, drop_tick;
  } cases[] = {
      {"KV05 2 0 5 1800\n", 1, 5, 2, 0, 5, 1, 1800},
      {"KV04 2 0 5\n", 1, 4, 2, 0, 5, 1, 1792},  // no drop tick: 14 s
      {"KV4 2 0 5\n", 1, 4, 2, 0, 5, 1, 1792},
      {"KV05 3 7680\n", 1, 5, 3, 7680, 0, 0, 1792},  // laps not given
      {"KV05 0 0 1 100\n", 1, 5, 0, 0, 1, 1, 100},
      {"KV05 160 0 1 100\n", 1, 5, 160, 0, 1, 1, 100},
      {"KV05 2 0 5 1800 junk\n", 1, 5, 2, 0, 5, 1, 1800},
      {"KV06 2 0 5 100\n", 0, 0, 0, 0, 0, 0, 0},
      {"KV03 2 0 5 100\n", 0, 0, 0, 0, 0, 0, 0},
      {"KV05 2\n", 0, 0, 0, 0, 0, 0, 0},       // only two numbers
      {"KV05 2 x 5\n", 0, 0, 0, 0, 0, 0, 0},
      {"KV05 161 0 5 1\n", 0, 0, 0, 0, 0, 0, 0},  // more riders than slots
      {"KV05 -1 0 5 1\n", 0, 0, 0, 0, 0, 0, 0},
      {"KV05 2 99999999999 5 1\n", 0, 0, 0, 0, 0, 0, 0},  // out of range
      {"XV05 2 0 5 1\n", 0, 0, 0, 0, 0, 0, 0},
      {"", 0, 0, 0, 0, 0, 0, 0},
      {"KV\n", 0, 0, 0, 0, 0, 0, 0},
  };
  for (const auto &c : cases) {
    demo_header h{};
    ASSERT_EQ(demo_parse_header(c.line, &h), c.ok) << c.line;
    // For a refused line only the return value counts; the zeros in those table rows are never
    // compared.
    if (!c.ok) continue;
    EXPECT_EQ(h.version, c.version) << c.line;
    EXPECT_EQ(h.riders, c.riders) << c.line;
    EXPECT_EQ(h.race_ticks, c.race_ticks) << c.line;
    EXPECT_EQ(h.has_laps, c.has_laps) << c.line;
    if (c.has_laps) {
      EXPECT_EQ(h.laps, c.laps) << c.line;
    }
    EXPECT_EQ(h.drop_tick, c.drop_tick) << c.line;
  }
  EXPECT_EQ(demo_frame_size(5), 39);
  EXPECT_EQ(demo_frame_size(4), 26);
  // An unknown version has no frame size, and 0 says so.
  EXPECT_EQ(demo_frame_size(6), 0);
}

TEST(DemoOpen, ReadsTheRosterAndStopsAtRowZero) {
  playback_scope scope;
  // The fields are bike, rider, bike texture, wheels, head. The first rider has two fields too
  // many, the second breaks off after its first texture, and the third has only empty ones and an
  // empty number line.
  const std::string head =
      "KV05 3 0 4 1700\nrabbithill\n"
      "yz125|riders/blue.png|bikes/red.png|wheels/w.png|heads/h.png|extra|more\n123456\n"
      "cr125|../secret.png\n7\n"
      "crf450(2013)||||\n\n";
  ASSERT_TRUE(kv_test_write_file(demo_file(), head + rows(3, 2)));
  ASSERT_EQ(demo_play_open(), 1);
  EXPECT_EQ(race_state.play_riders, 3);
  EXPECT_EQ(race_state.play_version, 5);
  EXPECT_EQ(race_state.laps, 4);
  EXPECT_EQ(race_state.drop_tick, 1700);
  EXPECT_STREQ(race_state.play_track, "rabbithill");
  // Frames begin right after the last number line, so the header's length is the base from which
  // row offsets count.
  EXPECT_EQ(race_state.play_frames_offset, (int32_t)head.size());
  const race_roster_entry *r = race_state.play_roster;
  EXPECT_STREQ(r[0].bike, "yz125");
  EXPECT_STREQ(r[0].rider_texture, "riders/blue.png");
  EXPECT_STREQ(r[0].bike_texture, "bikes/red.png");
  EXPECT_STREQ(r[0].wheel_texture, "wheels/w.png");
  EXPECT_STREQ(r[0].head_texture, "heads/h.png");
  EXPECT_STREQ(r[0].number, "123");  // at most three characters
  EXPECT_STREQ(r[1].bike, "cr125");
  EXPECT_EQ(r[1].rider_texture, nullptr);  // not a safe name
  EXPECT_EQ(r[1].bike_texture, nullptr);   // missing fields stay absent
  EXPECT_EQ(r[2].rider_texture, nullptr);  // empty: absent
  EXPECT_STREQ(r[2].number, "");
  // The file is at row 0.
  scope.add(0);
  demo_read_row();
  // One frame too far would read 0.1 here, and one row too far 1.
  EXPECT_NEAR(frame_x(scope.riders[0]), 0.0, 1e-3);
}

TEST(DemoOpen, BadFilesAreRefusedAndLeaveNothingOpen) {
  const std::string good = header(1);
  // Longer than a roster line may be, so the reader has to refuse it instead of splitting it in
  // two.
  const std::string long_line(1100, 'a');
  const struct {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"version 6", "KV06 1 0 3 1800\nrabbithill\ncrf450(2013)||||\n1\n"},
      {"too many riders", "KV05 161 0 3 1800\nrabbithill\n"},
      {"negative riders", "KV05 -3 0 3 1800\nrabbithill\n"},
      {"roster short", "KV05 2 0 3 1800\nrabbithill\ncrf450(2013)||||\n1\n"},
      {"unterminated number line", "KV05 1 0 3 1800\nrabbithill\ncrf450(2013)||||\n1"},
      {"unterminated header", "KV05 1 0 3 1800"},
      {"track not installed", "KV05 0 0 3 1800\nnosuchtrack\n"},
      {"track outside the safe names", "KV05 0 0 3 1800\n../../etc\n"},
      {"track with a folder part", "KV05 0 0 3 1800\nrabbithill/x\n"},
      {"empty track", "KV05 0 0 3 1800\n\n"},
      {"overlong roster line", "KV05 1 0 3 1800\nrabbithill\n" + long_line + "\n1\n"},
      {"empty file", ""},
  };
  for (const auto &c : cases) {
    playback_scope scope;
    // No file in the table holds 77 laps, so an open that stores the lap count before the whole
    // header and roster have passed shows up below.
    race_state.laps = 77;
    ASSERT_TRUE(kv_test_write_file(demo_file(), c.bytes));
    EXPECT_EQ(demo_play_open(), 0) << c.what;
    EXPECT_EQ(race_state.play_file, nullptr) << c.what;
    // Some cases fail late: "roster short" has a good header and track and one good rider before
    // the second is found missing. The count and track name must be cleared even then.
    EXPECT_EQ(race_state.play_riders, 0) << c.what;
    EXPECT_EQ(race_state.play_track, nullptr) << c.what;
    EXPECT_EQ(race_state.laps, 77) << c.what;
  }
  // No file at all.
  playback_scope scope;
  // The last case of the loop left its empty file under this name.
  remove(demo_file().c_str());
  EXPECT_EQ(demo_play_open(), 0);
}

TEST(DemoPlay, RowsDriveTheFrameRidersAndLeftoverFramesAreSkipped) {
  playback_scope scope;
  // Three riders recorded, two frame-driven slots (2 and 5) and a robot.
  ASSERT_TRUE(kv_test_write_file(demo_file(), header(3) + rows(3, 4)));
  ASSERT_EQ(demo_play_open(), 1);
  // Frames go to the frame-driven slots in ascending order, not by slot number: slot 2 gets frame
  // 0 and slot 5 gets frame 1. Frame 2 has no taker but must still be read past, or the next row
  // would start with x = 0.2 in slot 2.
  rider *a = scope.add(2), *b = scope.add(5);
  scope.add(0, RACE_KIND_ROBOT);
  for (int32_t k = 0; k < 4; k++) {
    demo_read_row();
    EXPECT_NEAR(frame_x(a), k, 1e-3) << k;
    EXPECT_NEAR(frame_x(b), k + 0.1, 1e-3) << k;
    EXPECT_EQ(volumes[2], 1.0f);
    EXPECT_EQ(volumes[5], 1.0f);
    EXPECT_EQ(volumes[0], -1.0f);  // the robot is not touched
  }
  // Past the last row: the riders keep their pose and fall silent.
  demo_read_row();
  EXPECT_NEAR(frame_x(a), 3, 1e-3);
  EXPECT_EQ(volumes[2], 0.0f);
  EXPECT_EQ(volumes[5], 0.0f);
}

TEST(DemoPlay, AVersion4DemoPlaysWith26ByteFrames) {
  playback_scope scope;
  ASSERT_TRUE(kv_test_write_file(demo_file(), header(2, 4) + rows(2, 5, BIKE_FRAME_V4_BYTES)));
  ASSERT_EQ(demo_play_open(), 1);
  rider *a = scope.add(0), *b = scope.add(1);
  demo_read_row();
  demo_read_row();
  EXPECT_NEAR(frame_x(a), 1, 1e-3);
  EXPECT_NEAR(frame_x(b), 1.1, 1e-3);
  // Reading a row does not advance the tick, so it is set by hand to the row last read, as a
  // running race would have it.
  race_state.tick = 1;
  // The offset must be counted in 26-byte frames; with 39 the seek would land in the wrong row.
  demo_seek(4 * SIM_DT);  // to row 3 (ticks 1 + 4 - 2 = 3, then rows 3 and 4)
  EXPECT_EQ(race_state.tick, 5);
  EXPECT_NEAR(frame_x(a), 4, 1e-3);
  EXPECT_NEAR(frame_x(b), 4.1, 1e-3);
}

TEST(DemoPlay, ACutShortFilePlaysToTheDamageAndSaysSoOnce) {
  playback_scope scope;
  // Two riders; the file ends 20 bytes into the second frame of row 2.
  std::string bytes = header(2) + rows(2, 3);
  // A frame is 39 bytes, so taking 19 away leaves 20 of the last one.
  bytes.resize(bytes.size() - 19);
  ASSERT_TRUE(kv_test_write_file(demo_file(), bytes));
  ASSERT_EQ(demo_play_open(), 1);
  rider *a = scope.add(0), *b = scope.add(1);
  const int32_t before = message_log.next;
  demo_read_row();
  demo_read_row();
  EXPECT_EQ(message_log.next, before);
  demo_read_row();  // row 2: the first frame plays, the second is cut
  EXPECT_NEAR(frame_x(a), 2, 1e-3);
  // The incomplete frame is dropped whole: the second rider keeps its pose from row 1 and falls
  // silent, while the first rider has already been given row 2.
  EXPECT_NEAR(frame_x(b), 1.1, 1e-3);
  EXPECT_EQ(volumes[0], 1.0f);
  EXPECT_EQ(volumes[1], 0.0f);
  EXPECT_EQ(message_log.next, before + 1);
  EXPECT_NE(std::string(msg_line_back(1)).find("cut short"), std::string::npos) << msg_line_back(1);
  for (int i = 0; i < 5; i++) demo_read_row();  // nothing more, no more messages
  EXPECT_EQ(message_log.next, before + 1);
  EXPECT_NEAR(frame_x(a), 2, 1e-3);
  EXPECT_EQ(volumes[0], 0.0f);
}

TEST(DemoSeek, BackForgetsLaterPassesAndBeforeRowZeroLandsOnTickTwo) {
  playback_scope scope;
  ASSERT_TRUE(kv_test_write_file(demo_file(), header(1) + rows(1, 400)));
  ASSERT_EQ(demo_play_open(), 1);
  rider *a = scope.add(0);
  // Passes at ticks 100, 200, 300 and the rider finished.
  for (int32_t i = 0; i < 3; i++) gate_set_time(a, i, 100 * (i + 1));
  // The finish and the final results are set as if the race were over, so that seeking back has
  // something to undo.
  a->gates_passed = 3;
  a->finished = 1;
  race_state.results_final = 1;
  race_state.tick = 330;
  demo_seek(-1.0);  // r = 330 - 128 - 2 = 200: tick 202
  EXPECT_EQ(race_state.tick, 202);
  // The seek goes to two rows before the target and reads both, here 200 and 201. The pose is
  // therefore that of row 201 while the tick already stands at 202.
  EXPECT_NEAR(frame_x(a), 201, 1e-3);
  // The passes at 100 and 200 lie before tick 202 and stay.
  EXPECT_EQ(a->gates_passed, 2);  // the pass at 300 is forgotten
  EXPECT_EQ(a->finished, 0);
  EXPECT_EQ(race_state.results_final, 0);
  // 202 - 1280 - 2 is far below zero, so the start is held at row 0; reading rows 0 and 1 ends at
  // tick 2.
  demo_seek(-10.0);
  EXPECT_EQ(race_state.tick, 2);
  EXPECT_NEAR(frame_x(a), 1, 1e-3);
  EXPECT_EQ(a->gates_passed, 0);
  // Forward by a second.
  demo_seek(1.0);
  // 2 + 128 - 2 = 128, then rows 128 and 129 are read.
  EXPECT_EQ(race_state.tick, 130);
  EXPECT_NEAR(frame_x(a), 129, 1e-3);
}

TEST(DemoSeek, DoesNothingWhileRecordingOrWithARiderNotDrivenByFrames) {
  playback_scope scope;
  ASSERT_TRUE(kv_test_write_file(demo_file(), header(1) + rows(1, 400)));
  ASSERT_EQ(demo_play_open(), 1);
  scope.add(0);
  rider *robot = scope.add(1, RACE_KIND_ROBOT);
  race_state.tick = 100;
  demo_seek(1.0);
  EXPECT_EQ(race_state.tick, 100);
  race_slot_kind[1] = RACE_KIND_LOCAL;
  demo_seek(1.0);
  EXPECT_EQ(race_state.tick, 100);
  // The slot's kind still says local, so the next seeks also show that the kind of an empty slot
  // does not count.
  race_slots[1] = nullptr;  // gone: a pure playback again
  rider_destroy(robot);
  // The robot was added last, so this drops exactly its entry; otherwise the scope would destroy
  // it a second time.
  scope.riders.pop_back();
  // An open record file is enough to block seeking, whoever opened it.
  race_state.record_file = vfs_open("@demos/other.kvdemo", "wb");
  demo_seek(1.0);
  EXPECT_EQ(race_state.tick, 100);
  vfs_close(race_state.record_file);
  race_state.record_file = nullptr;
  demo_seek(1.0);
  // The first seek that moves: 100 + 128. The refused ones before it left no trace in the tick.
  EXPECT_EQ(race_state.tick, 228);
}

TEST(DemoSeek, OffsetsPast2GiBWithAFullField) {
  playback_scope scope;
  // 160 riders: row r starts at r x 6240 bytes, past 2^31 from row 344149 on
  // (about 45 minutes). A sparse file holds two rows there.
  const int64_t row = 160 * 39, far_row = 350000;
  const std::string head = header(160);
  // Opening for writing creates no folder, so if it fails the test helper writes the file first
  // and the open is tried again.
  FILE *f = fopen(demo_file().c_str(), "wb");
  if (!f) {
    kv_test_write_file(demo_file(), "");
    f = fopen(demo_file().c_str(), "wb");
  }
  ASSERT_NE(f, nullptr);
  fwrite(head.data(), 1, head.size(), f);
  // 350000 x 6240 = 2184000000, beyond the 2147483647 a signed 32-bit offset can hold.
  const int64_t at = (int64_t)head.size() + far_row * row;
  ASSERT_GT(at, (int64_t)1 << 31);
  ASSERT_EQ(fseeko(f, (off_t)at, SEEK_SET), 0);
  const std::string two = rows(160, 2);
  fwrite(two.data(), 1, two.size(), f);
  ASSERT_EQ(fclose(f), 0);
  ASSERT_EQ(demo_play_open(), 1);
  rider *a = scope.add(0);
  race_state.tick = (int32_t)far_row;  // seek by 0 s: rows tick - 2 and tick - 1
  // Two ticks forward cancel the two rows the seek steps back, so it reads exactly rows 350000 and
  // 350001, the only ones written.
  demo_seek(2 * SIM_DT);
  EXPECT_EQ(race_state.tick, far_row + 2);
  EXPECT_NEAR(frame_x(a), 1, 1e-3);  // the second row written there
  remove(demo_file().c_str());
}

TEST(DemoRecord, NamingTheDemoKeepsAnExistingOneOfThatName) {
  playback_scope scope;
  scope.add(0, RACE_KIND_LOCAL);
  const std::string folder = kv_test_home() + "/Kestrova/demos/";
  ASSERT_TRUE(kv_test_write_file(folder + "kept.kvdemo", "old demo"));
  struct name_case {
    const char *name;
    const char *file;  // where the recording ends up
  } cases[] = {
      {"fresh.kvdemo", "fresh.kvdemo"},
      {"kept.kvdemo", "default.kvdemo"},   // exists: not replaced
      {"../escape.kvdemo", "default.kvdemo"},  // refused
      {"sub/dir.kvdemo", "default.kvdemo"},
  };
  for (const auto &c : cases) {
    // Without this, the recording an earlier case left under the default name would satisfy the
    // checks of a later one.
    remove((folder + "default.kvdemo").c_str());
    demo_record_start();
    ASSERT_NE(race_state.record_file, nullptr);
    demo_write_row();
    // The name is looked at only when the recording stops, and is used up there whether it was
    // accepted or not.
    race_state.pending_demo_name = c.name;
    demo_record_stop();
    EXPECT_EQ(race_state.pending_demo_name, nullptr);
    EXPECT_TRUE(kv_test_file_exists(folder + c.file)) << c.name;
    bool ok = false;
    std::string bytes = kv_test_read_file(folder + c.file, &ok);
    // The recorded header proves this is the new demo and not the "old demo" text.
    EXPECT_EQ(bytes.rfind("KV05 1 ", 0), 0u) << c.name;
  }
  EXPECT_EQ(kv_test_read_file(folder + "kept.kvdemo"), "old demo");
  // Where the name with ".." would have ended up, one folder above the demos.
  EXPECT_FALSE(kv_test_file_exists(kv_test_home() + "/Kestrova/escape.kvdemo"));
}

TEST(DemoRecord, NetworkRowsTrailTheRaceAndSilentRidersLoseTheirPlace) {
  playback_scope scope;
  race_net.socket = 5;
  race_net.own_slot = 0;
  race_net.own_start_gate = 0;  // racing: the local and the remote riders are recorded
  scope.add(0, RACE_KIND_LOCAL);
  scope.add(1);
  scope.add(2);
  snapshot_clear_all();
  for (int32_t t = 0; t <= 100; t++)  // fewer than the ring holds
    for (int32_t s = 0; s < 3; s++) {
      std::string f = frame_at(t + s / 10.0);
      // The engine bytes are zero in frame_at; a nonzero value makes it visible whether they are
      // kept or cleared.
      f[37] = f[38] = 9;
      snapshot_push(s, t, reinterpret_cast<const uint8_t *>(f.data()));
    }
  race_state.tick = 100;
  race_net.last_rx_tick[0] = 0;  // the local rider is never silent
  race_net.last_rx_tick[1] = 200;
  // Last heard at tick 72, so at tick 200 the silence is 128 ticks.
  race_net.last_rx_tick[2] = 200 - 128;  // silent for a second
  demo_record_start();
  ASSERT_NE(race_state.record_file, nullptr);
  demo_write_delayed_frames();  // tick 100: nothing yet (127 ticks behind)
  race_state.tick = 200;
  demo_write_delayed_frames();  // the frames of tick 73
  demo_record_stop();
  const std::string bytes = kv_test_read_file(demo_file());
  size_t head = 0;
  for (int line = 0; line < 2 + 2 * 3; line++) head = bytes.find('\n', head) + 1;
  ASSERT_EQ(bytes.rfind("KV05 3 ", 0), 0u);
  // Exactly one row: at tick 100 the delayed tick would be 100 - 127 = -27, and at 200 it is 73.
  ASSERT_EQ(bytes.size(), head + 3 * 39);
  auto frame = [&](int i) { return reinterpret_cast<const uint8_t *>(bytes.data() + head + 39 * i); };
  EXPECT_NEAR(frame_get_fraction(frame(0), 3) * 1024, 73.0, 1e-3);
  EXPECT_NEAR(frame_get_fraction(frame(1), 3) * 1024, 73.1, 1e-3);
  EXPECT_EQ(frame(1)[37], 9);
  for (int k = 0; k < 9; k++) EXPECT_EQ(frame(2)[k], 0) << k;  // position and engine cleared
  EXPECT_EQ(frame(2)[37], 0);
  EXPECT_EQ(frame(2)[38], 0);
  EXPECT_NE(frame(2)[9], 0);  // the rest is kept
  // The scope's destructor does not undo the network state.
  race_net_reset();
}

TEST(DemoSeek, AccurateSkipRunsTheRaceForwardWithoutRoost) {
  playback_scope scope;
  ASSERT_TRUE(kv_test_write_file(demo_file(), header(1) + rows(1, 400)));
  ASSERT_EQ(demo_play_open(), 1);
  rider *a = scope.add(0);
  race_state.tick = 10;
  for (int k = 0; k <= 10; k++) demo_read_row();  // rows 0..10 read, as by the race
  demo_accurate_skip = 1;
  // An unusual value, so a seek that put back a fixed number instead of the one it found would be
  // noticed.
  roost_frequency = 700;
  demo_seek(1.0);
  // The switch is global and would change how later seeks work.
  demo_accurate_skip = 0;
  EXPECT_EQ(race_state.tick, 138);
  // The skip reads on from where the file stands, rows 11 to 138 in 128 ticks. Pose and tick agree
  // here, whereas the ordinary seek leaves the pose one row behind the tick.
  EXPECT_NEAR(frame_x(a), 138, 1e-3);  // one row per tick run
  EXPECT_EQ(roost_frequency, 700);
  roost_frequency = 1000;
}

TEST(DemoRecord, ADemoThatCannotBeOpenedLeavesTheRaceUnrecorded) {
  playback_scope scope;
  // The blocking file can be written only while no demos folder exists, so nothing in this test
  // may save a demo before it.
  scope.add(0, RACE_KIND_LOCAL);
  // A file where the demos folder should be.
  ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/Kestrova/demos", "not a folder"));
  const int32_t before = message_log.next;
  demo_record_start();
  // The null file is how the rest of the race knows there is no recording; writing a row and
  // stopping must both accept it.
  EXPECT_EQ(race_state.record_file, nullptr);
  EXPECT_NE(message_log.next, before);
  demo_write_row();  // nothing to write to: no effect
  demo_record_stop();
  EXPECT_EQ(kv_test_read_file(kv_test_home() + "/Kestrova/demos"), "not a folder");
}
