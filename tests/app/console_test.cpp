// The console driven headless by synthetic keys: which text runs which
// command, the history and its browsing, the scroll-back bounds, the track
// information file, setup and demo names kept inside their folders, chat
// and upload refusals, the keyframe commands and their deletion rule.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/console.h"
#include "app/console_commands.h"
#include "app/main_loop.h"
#include "app/menu.h"
#include "app/menu_keys.h"
#include "app/options.h"
#include "app/setup.h"
#include "app/track_list.h"
#include "core/message_log.h"
#include "core/shell_values.h"
#include "core/vfs.h"
#include "net/net.h"
#include "race/race_net.h"
#include "race/race_services.h"
#include "race/race_state.h"
#include "render/hud_draw.h"
#include "render/keyframe.h"
#include "render/track_camera.h"
#include "support/kv_test.h"
#include "world/track.h"

namespace {

// The codes fill menu_key_codes by position, so their order must match its fields. They all lie
// above 0xff, which keeps them apart from the characters type() sends, as those are cut to one
// byte.
const menu_key_codes KEYS = {0x1148, 0x1150, 0x114b, 0x114d, 0x101c, 0x111c,
                             0x1001, 0x1045, 0x2000, 0x2002, 0x1149, 0x1151};
const uint32_t UP = KEYS.up, DOWN = KEYS.down, ENTER = KEYS.enter, PAGE_UP = KEYS.page_up,
               PAGE_DOWN = KEYS.page_down;

// Drives the console through its global state, with no window or server. That state outlives a
// test, so anything a test changes that fresh() does not put back has to be restored by the test
// itself.
class Console : public ::testing::Test {
 protected:
  // The file system is started once per test, while fresh() is separate so that a table-driven
  // test can call it again between cases.
  void SetUp() override {
    vfs_startup("0000000000000000000000000000000000000000");
    fresh();
  }
  // Everything the console touches back to its start.
  void fresh() {
    config_reset();
    setup_reset();
    // The live message_lines is a separate variable from the config value, so it is copied only
    // after config_reset() has put the default back.
    message_lines = config.message_lines;
    menu_reset();
    menu_keys_set(KEYS);
    console_reset();
    // With no run options attached, the toggle commands can be checked through config alone. The
    // test for the run's own switches attaches its own options.
    main_loop.options = nullptr;
    main_loop.menu_screen = MENU_CONSOLE;
    main_loop.menu_changed = 0;
    // A socket of -1 means offline: chat and upload commands then report "Not connected to server"
    // while still being consumed.
    race_net.socket = -1;
    race_state.watched_slot = 0;
    race_state.record_file = nullptr;
    race_state.pending_demo_name = nullptr;
    race_state.time_trial = 0;
    // The chat pause is measured on this clock. Tests advance it by hand, so the two-second limit
    // can be hit exactly without waiting.
    sim_clock = 100;
  }
  // The cast matters where char is signed: a character above 127 would otherwise be sign-extended
  // into a huge key code.
  void type(const std::string &text) {
    for (char c : text) console_key(static_cast<uint8_t>(c));
  }
  // Enter clears the input only if the line was consumed. A refused line stays there, and the next
  // text typed is appended to it.
  void enter_line(const std::string &text) {
    type(text);
    console_key(ENTER);
  }
  std::string input() const { return console_state.input_buffer; }
  // msg_line_back counts from 1, so 1 is the newest message, 2 the one before it, and so on.
  std::string newest() const { return msg_line_back(1); }
  // Builds the path on the real disk, so files are checked independently of the console's own file
  // access.
  std::string user_file(const std::string &name) { return kv_test_home() + "/Kestrova/" + name; }
};

// One console line and what must follow from it. The check is a function, not a value, because the
// cases look at different globals.
struct command_case {
  const char *line;
  int consumed;
  const char *message;  // the newest message after it, or null for none
  std::function<bool()> holds;
};

TEST_F(Console, CommandMatching) {
  const command_case cases[] = {
      {"/togglefps", 1, "FPS display ON", [] { return config.draw_fps == 1; }},
      {"\\togglefps", 1, "FPS display ON", [] { return config.draw_fps == 1; }},
      // Whole commands: nothing may follow, not even a space.
      {"/togglefps ", 0, nullptr, [] { return config.draw_fps == 0; }},
      {"/togglespy", 1, "Spy mode ON", [] { return config.spy == 1; }},
      {"/togglespyx", 0, nullptr, [] { return config.spy == 0; }},
      {"/toggletime", 1, "Time display ON", [] { return config.draw_time == 1; }},
      {"/toggleping", 1, "Ping display OFF", [] { return config.draw_ping == 0; }},  // on by default
      {"/forcereload", 1, "Track will be reloaded on next restart", [] { return race_state.force_reload == 1; }},
      {"/forcereload now", 0, nullptr, [] { return race_state.force_reload == 0; }},
      {"/renderstats", 1, nullptr, [] { return hud_settings.draw_render_stats == 1 && render_stats_max[3] == 0; }},
      // Prefix commands: the number may follow at once or after a space.
      {"/fov120", 1, "fov set", [] { return config.fov.value == 120; }},
      {"/fov 120", 1, "fov set", [] { return config.fov.value == 120; }},
      {"/fov 500", 1, "fov set", [] { return config.fov.value == 170; }},
      {"/fovx", 1, "Usage: fov <degrees>", [] { return config.fov.value == 110; }},
      {"/fov", 1, "Usage: fov <degrees>", [] { return config.fov.value == 110; }},
      {"/bbopt 12", 1, "Billboard optimization window is now 12",
       [] { return config.billboard_optimize_lookahead == 12; }},
      {"/bbopt", 1, "Billboard optimization window is now 8", [] { return config.billboard_optimize_lookahead == 8; }},
      // Word commands: white space after the slash is skipped; the word ends
      // at white space or the end of the line.
      {"/messagelines 9", 1, "Maximum showing messages is now 9",
       [] { return config.message_lines == 9 && message_lines == 9; }},
      {"/  messagelines 9", 1, "Maximum showing messages is now 9", [] { return config.message_lines == 9; }},
      {"/messagelines", 1, "Maximum showing messages is now 5", [] { return config.message_lines == 5; }},
      {"/messagelines9", 0, nullptr, [] { return config.message_lines == 5; }},
      {"/ sendfile bad-name", 1, "Filename may only contain alphanumeric characters, '_' or '.'", [] { return true; }},
      {"/sendfilebad", 0, nullptr, [] { return true; }},
      // Commands that need a viewed rider answer 0 without one.
      {"/pipe 4", 0, nullptr, [] { return true; }},
      {"/nosuchcommand", 0, nullptr, [] { return true; }},
      {"/", 0, nullptr, [] { return true; }},
      // No track loaded: nothing, no message.
      {"/savetrackinfo", 1, nullptr, [] { return true; }},
  };
  for (const command_case &c : cases) {
    // Without this reset a toggle would depend on the case before it: the second "togglefps" line
    // would switch the display off and fail.
    fresh();
    hud_settings.draw_render_stats = 0;
    // fresh() leaves these render and reload globals alone, so they are set here. The 77 is any
    // nonzero value, there to show that /renderstats clears the recorded maximum.
    render_stats_max[3] = 77;
    race_state.force_reload = 0;
    // Taken after fresh(), so only messages from the command itself can move the log position.
    const int32_t before = message_log.next;
    EXPECT_EQ(console_execute(c.line), c.consumed) << c.line;
    if (c.message) {
      EXPECT_EQ(newest(), c.message) << c.line;
    } else {
      // An unmoved log position proves silence, which the newest text could not: it may be left
      // over from an earlier command.
      EXPECT_EQ(message_log.next, before) << c.line << " said " << newest();
    }
    EXPECT_TRUE(c.holds()) << c.line;
  }
}

// A toggle has to change both copies of a switch, the one in config and the one in the run's
// options. Checking only one would miss a display that disagrees with the stored setting.
TEST_F(Console, TogglesFlipTheRunsOwnSwitchesBackAndForth) {
  // The frame reads the overlay switches from the run's options.
  app_options o;
  o.draw_fps = 0;
  // Matches the config default for ping, which is on, so both copies start equal and the first
  // toggle turns them off.
  o.draw_ping = 1;
  main_loop.options = &o;
  console_execute("/togglefps");
  EXPECT_EQ(o.draw_fps, 1);
  EXPECT_EQ(config.draw_fps, 1);
  console_execute("/togglefps");
  EXPECT_EQ(newest(), "FPS display OFF");
  EXPECT_EQ(o.draw_fps, 0);
  console_execute("/toggleping");
  EXPECT_EQ(newest(), "Ping display OFF");
  EXPECT_EQ(o.draw_ping, 0);
  console_execute("/renderstats");
  EXPECT_EQ(o.draw_render_stats, 1);
  // The options live on this test's stack, so the global pointer must be dropped before they go
  // out of scope.
  main_loop.options = nullptr;
}

TEST_F(Console, FpsHistogramIsPrintedAndEmptied) {
  // Gives the buckets distinct counts, 1, 11, 21 up to 71, so a swapped or skipped bucket shows in
  // the printed line.
  for (int b = 0; b < 8; b++) main_loop.pacing.fps_histogram[b] = b * 10 + 1;
  EXPECT_EQ(console_execute("/fpshist"), 1);
  // Bucket b is labelled 128 halved b times: bucket 0 prints as 128=1 and bucket 7 as 1=71. The
  // trailing space is part of the message.
  EXPECT_EQ(newest(), "128=1 64=11 32=21 16=31 8=41 4=51 2=61 1=71 ");
  for (int b = 0; b < 8; b++) EXPECT_EQ(main_loop.pacing.fps_histogram[b], 0);
}

// History entry 0 stands for the line being typed, and run lines start at entry 1, newest first.
// That is why a single run line gives a count of 2.
TEST_F(Console, EnterRunsTheLineAndKeepsItInTheHistory) {
  enter_line("/bbopt 1");
  EXPECT_EQ(input(), "");
  EXPECT_EQ(console_state.history_count, 2);
  EXPECT_STREQ(console_state.history[1], "/bbopt 1");
  // A line that is not consumed stays in the input and out of the history.
  enter_line("/nosuch");
  EXPECT_EQ(input(), "/nosuch");
  EXPECT_EQ(console_state.history_count, 2);
  // The keypad's enter runs it too.
  for (int i = 0; i < 7; i++) console_key(8);
  // The backspaces before this remove the seven characters of "/nosuch". Otherwise the new text
  // would be appended to the refused line.
  type("/bbopt 2");
  console_key(KEYS.keypad_enter);
  EXPECT_EQ(config.billboard_optimize_lookahead, 2);
  // The new line takes entry 1 and pushes the earlier one to entry 2. The refused line in between
  // has left no gap.
  EXPECT_STREQ(console_state.history[1], "/bbopt 2");
  EXPECT_STREQ(console_state.history[2], "/bbopt 1");
  EXPECT_EQ(console_state.browse, 0);
}

// With nothing run yet, entry 0 is the only one, so Up has nowhere to go and must leave both the
// text and the cursor at 5 as they were.
TEST_F(Console, UpWithOneHistoryLineKeepsTheLineBeingTyped) {
  type("draft");
  console_key(UP);
  EXPECT_EQ(console_state.browse, 0);
  EXPECT_EQ(input(), "draft");
  EXPECT_EQ(console_state.input.cursor, 5);
}

// Three run lines and the typed one make browse run from 0 to 3. Surplus presses are dropped at
// either end and not counted, so five Downs from 3 are enough to return to 0. The typed "xy" must
// survive the trip, with the cursor at the end of whichever line is shown.
TEST_F(Console, BrowsingKeepsTheTypedLineAndStopsAtBothEnds) {
  enter_line("/bbopt 1");
  enter_line("/bbopt 2");
  enter_line("/bbopt 3");
  type("xy");
  console_key(UP);
  EXPECT_EQ(input(), "/bbopt 3");
  EXPECT_EQ(console_state.input.cursor, 8);
  console_key(UP);
  EXPECT_EQ(input(), "/bbopt 2");
  for (int i = 0; i < 5; i++) console_key(UP);
  EXPECT_EQ(input(), "/bbopt 1");
  EXPECT_EQ(console_state.browse, 3);
  for (int i = 0; i < 5; i++) console_key(DOWN);
  EXPECT_EQ(input(), "xy");
  EXPECT_EQ(console_state.browse, 0);
  EXPECT_EQ(console_state.input.cursor, 2);
}

// The limit of 100 includes entry 0, which leaves 99 run lines. After 120 commands those are 120
// down to 22, so entry 99 holds "/bbopt 22" and the first 21 lines are gone.
TEST_F(Console, HistoryHoldsTheNewestHundredLines) {
  for (int i = 1; i <= 120; i++) enter_line("/bbopt " + std::to_string(i));
  EXPECT_EQ(console_state.history_count, 100);
  EXPECT_STREQ(console_state.history[1], "/bbopt 120");
  EXPECT_STREQ(console_state.history[99], "/bbopt 22");
  for (int i = 0; i < 200; i++) console_key(UP);
  EXPECT_EQ(input(), "/bbopt 22");
}

// Of the 130 characters typed the last 11 are dropped, and the text already entered stays.
TEST_F(Console, InputHoldsAtMost119Characters) {
  type(std::string(130, 'a'));
  EXPECT_EQ(input().size(), 119u);
}

// A page key moves one line at a time here. Presses beyond a bound are not stored up: after 1000
// Page Ups a single Page Down gives 949 at once.
TEST_F(Console, ScrollBackStaysWithin0And950) {
  for (int i = 0; i < 1000; i++) console_key(PAGE_UP);
  EXPECT_EQ(console_state.scroll, 950);
  console_key(PAGE_DOWN);
  EXPECT_EQ(console_state.scroll, 949);
  for (int i = 0; i < 1000; i++) console_key(PAGE_DOWN);
  EXPECT_EQ(console_state.scroll, 0);
}

// Keys go through menu_key() here instead of console_key(), which proves the routing for the
// console screen. The hit list ends with a null pointer, and the input field is its only entry.
TEST_F(Console, TheMenuHandsTheConsoleItsKeys) {
  menu_key('h');
  menu_key('i');
  EXPECT_EQ(input(), "hi");
  EXPECT_EQ(menu_hit_list(MENU_CONSOLE)[0], &console_state.input.rect);
  EXPECT_EQ(menu_hit_list(MENU_CONSOLE)[1], nullptr);
}

// The first line goes out at 100. At 102.0 exactly two seconds have passed, which is still too
// soon, and at 102.01 the line is taken. The refusal must not restart the pause, or the last try
// would fail as well.
TEST_F(Console, ChatIsThrottledToOneLineInTwoSeconds) {
  // Offline: the line is taken (and the pause starts) though nothing is sent.
  enter_line("hello");
  EXPECT_EQ(newest(), "Not connected to server");
  EXPECT_EQ(input(), "");
  sim_clock += 2.0;  // not more than two seconds: refused, kept for another try
  enter_line("again");
  EXPECT_EQ(newest(), "No one likes a spammer");
  EXPECT_EQ(input(), "again");
  sim_clock += 0.01;
  // Enter alone is enough, because the refused "again" is still in the input.
  console_key(ENTER);
  EXPECT_EQ(newest(), "Not connected to server");
  EXPECT_EQ(input(), "");
}

// The long name comes from the track list, looked up by folder name; the lap counts, gate count
// and digest come from the loaded track.
TEST_F(Console, TrackInfoFileIsWrittenByteExact) {
  race_services.track_is_loaded = [] { return 1; };
  track_list_set({{"a_track", "Another"}, {"hill", "Hill Climb"}});
  menu_reset();
  snprintf(track.folder_name, sizeof track.folder_name, "hill");
  track.first_lap_count = 7;
  track.normal_lap_count = 5;
  track.slots.count = 3;
  // The bytes run from 0x01 and 0x0e to 0xf8 without wrapping. Small ones such as 0x01 show that
  // the hash keeps its leading zeros, so 20 bytes always give 40 digits.
  for (int i = 0; i < 20; i++) track.digest[i] = static_cast<uint8_t>(i * 13 + 1);
  EXPECT_EQ(console_execute("/savetrackinfo"), 1);
  EXPECT_EQ(newest(), "Track info saved to hill.trackinfo");
  EXPECT_EQ(kv_test_read_file(user_file("hill.trackinfo")),
            "dir=hill\n"
            "longname=Hill Climb\n"
            "firstlap=7\n"
            "normallap=5\n"
            "gatecount=3\n"
            "hash=010e1b2835424f5c697683909daab7c4d1deebf8\n");
  // A folder the track list does not hold is its own long name.
  snprintf(track.folder_name, sizeof track.folder_name, "other");
  track.slots.count = 0;
  console_execute("/savetrackinfo");
  const std::string text = kv_test_read_file(user_file("other.trackinfo"));
  EXPECT_EQ(text.substr(0, 25), "dir=other\nlongname=other\n");
  // The newlines on both sides make this match a whole line, so a count that merely begins with 0
  // would not pass.
  EXPECT_NE(text.find("\ngatecount=0\n"), std::string::npos);
  // fresh() does not restore the services, and a left-over "track is loaded" answer would break
  // the /savetrackinfo case in CommandMatching.
  race_services_reset();
}

// The command still counts as consumed when the write fails. Only the missing file and the unmoved
// log show the failure, so a success message must not be printed before the write has worked.
TEST_F(Console, TrackInfoThatCannotBeWrittenSaysNothing) {
  race_services.track_is_loaded = [] { return 1; };
  snprintf(track.folder_name, sizeof track.folder_name, "hill");
  // A folder where the file's temporary name would go.
  ASSERT_TRUE(kv_test_write_file(user_file("hill.trackinfo.tmp/x"), "x"));
  const int32_t before = message_log.next;
  EXPECT_EQ(console_execute("/savetrackinfo"), 1);
  EXPECT_EQ(message_log.next, before) << newest();
  EXPECT_FALSE(kv_test_file_exists(user_file("hill.trackinfo")));
  race_services_reset();
}

// The damping goes out as 61, is changed to 10 and must come back as 61, which proves the value
// was read from the file. Spaces around the name are not part of it: the file is plain mine.txt.
TEST_F(Console, SetupFilesAreWrittenAndReadInTheSetupsFolder) {
  setup.roll_damping.value = 61;
  EXPECT_EQ(console_execute("/writesetup   mine.txt  "), 1);
  EXPECT_EQ(newest(), "Setup written");
  ASSERT_TRUE(kv_test_file_exists(user_file("setups/mine.txt")));
  setup.roll_damping.value = 10;
  // Both flags are cleared first, so the 1 found afterwards can only come from /readsetup.
  menu_state.rider_info_changed = 0;
  net_client.info_changed = 0;
  EXPECT_EQ(console_execute("/readsetup mine.txt"), 1);
  EXPECT_EQ(newest(), "Setup updated");
  EXPECT_EQ(setup.roll_damping.value, 61);
  EXPECT_EQ(menu_state.rider_info_changed, 1);
  EXPECT_EQ(net_client.info_changed, 1);
  // A file that is not there.
  net_client.info_changed = 0;
  EXPECT_EQ(console_execute("/readsetup missing.txt"), 1);
  EXPECT_EQ(newest(), "Error reading setup");
  // The rider info is marked as changed even though the read failed, so callers cannot take this
  // flag as a sign of success.
  EXPECT_EQ(net_client.info_changed, 1);
}

// The push needs a rider in the viewed slot and that slot to be of the local kind. It does not
// depend on the read succeeding, which is why a file that does not exist will do here.
TEST_F(Console, ReadsetupPushesTheSetupIntoTheLocalViewedRider) {
  // Being static, the counter can be used by a lambda without captures. It also keeps its value
  // between runs of the test, hence the explicit zero.
  static int applied;
  applied = 0;
  menu_actions.apply_to_bike = [](rider *) { applied++; };
  // Any rider in the viewed slot will do: the push is the menus' action.
  alignas(16) static unsigned char stand_in[16];
  race_slots[0] = reinterpret_cast<rider *>(stand_in);
  race_slot_kind[0] = RACE_KIND_LOCAL;
  console_execute("/readsetup missing.txt");
  EXPECT_EQ(applied, 1);
  // The count has to stay at 1 from here on: first the rider is there but is a robot, then the
  // kind is local but the slot is empty.
  race_slot_kind[0] = RACE_KIND_ROBOT;
  console_execute("/readsetup missing.txt");
  EXPECT_EQ(applied, 1);
  race_slots[0] = nullptr;
  race_slot_kind[0] = RACE_KIND_LOCAL;
  console_execute("/readsetup missing.txt");
  EXPECT_EQ(applied, 1);
  // Removes the counting action, which fresh() leaves in place, so later tests do not call it.
  menu_actions_reset();
}

TEST_F(Console, WritesetupSaysSoWhenTheFileCannotBeMade) {
  // A plain file where the setups folder should be.
  ASSERT_TRUE(kv_test_write_file(user_file("setups"), "not a folder"));
  EXPECT_EQ(console_execute("/writesetup mine.txt"), 1);
  EXPECT_EQ(newest(), "Error writing setup");
}

// The rule has two parts: a set of permitted characters, and a ban on "..". The name "x..y" passes
// the first and fails the second, "a-b" fails the first alone. A lone dot and an empty name are
// refused too.
TEST_F(Console, SetupNamesThatLeaveTheSetupsFolderAreRefused) {
  // This file is what "../config" would reach from the setups folder, so its contents reveal a
  // name that got out.
  ASSERT_TRUE(kv_test_write_file(user_file("config"), "fov=99\n"));
  const char *const names[] = {"../config", "..", "a/b", "a\\b", "sub/../x", "x..y", ".", "", "/abs", "a-b"};
  for (const char *name : names) {
    for (const char *command : {"/writesetup ", "/readsetup "}) {
      const std::string line = std::string(command) + name;
      EXPECT_EQ(console_execute(line.c_str()), 1) << line;
      EXPECT_EQ(newest(), "Setup name may only contain alphanumeric characters, '_' or '.', and no '..'") << line;
    }
  }
  EXPECT_EQ(kv_test_read_file(user_file("config")), "fov=99\n");
  // The name is checked before anything is created, so a refused write leaves neither the folder
  // nor a temporary file behind.
  EXPECT_FALSE(kv_test_file_exists(user_file("setups")));
  EXPECT_FALSE(kv_test_file_exists(user_file("config.tmp")));
}

// Only the first word is used as the name, and the extension is added unless it is already there:
// "best run" gives best.kvdemo, while lap2.kvdemo is kept as it is.
TEST_F(Console, NamedemoNamesTheRecordingWithinTheDemosFolder) {
  EXPECT_EQ(console_execute("/namedemo best"), 1);
  EXPECT_EQ(newest(), "Not currently recording a demo");
  vfs_stream *f = vfs_open("@recording.tmp", "wb");
  ASSERT_NE(f, nullptr);
  // A non-null record file is what counts as recording, so an open stream is enough and no race
  // has to run.
  race_state.record_file = f;
  struct demo_case {
    const char *line, *message, *name;  // name null: unchanged
  };
  const demo_case cases[] = {
      {"/namedemo best run", "Demo name updated", "best.kvdemo"},
      {"/namedemo   lap2.kvdemo", "Demo name updated", "lap2.kvdemo"},
      {"/namedemo ../escape", "Demo name may only contain alphanumeric characters, '_' or '.', and no '..'", nullptr},
      {"/namedemo a/b", "Demo name may only contain alphanumeric characters, '_' or '.', and no '..'", nullptr},
      {"/namedemo", "Demo name may only contain alphanumeric characters, '_' or '.', and no '..'", nullptr},
  };
  for (const demo_case &c : cases) {
    // Cleared for each case, so a null afterwards shows that the refused name was not stored.
    race_state.pending_demo_name = nullptr;
    EXPECT_EQ(console_execute(c.line), 1) << c.line;
    EXPECT_EQ(newest(), c.message) << c.line;
    if (c.name) {
      ASSERT_NE(race_state.pending_demo_name, nullptr) << c.line;
      EXPECT_STREQ(race_state.pending_demo_name, c.name) << c.line;
    } else {
      EXPECT_EQ(race_state.pending_demo_name, nullptr) << c.line;
    }
  }
  // With the seven characters of ".kvdemo" this name comes to 1023, or 1024 with its terminator.
  // One more character is refused outright, not cut short.
  const std::string longest = "/namedemo " + std::string(1016, 'a');
  console_execute(longest.c_str());
  EXPECT_EQ(newest(), "Demo name updated");
  const std::string too_long = "/namedemo " + std::string(1017, 'a');
  race_state.pending_demo_name = nullptr;
  console_execute(too_long.c_str());
  EXPECT_EQ(newest(), "Name too long");
  EXPECT_EQ(race_state.pending_demo_name, nullptr);
  // A time trial records its own lap.
  race_state.time_trial = 1;
  console_execute("/namedemo best");
  EXPECT_EQ(newest(), "Not currently recording a demo");
  // The pointer is cleared before the stream is closed, so the race state never refers to a closed
  // file.
  race_state.record_file = nullptr;
  vfs_close(f);
}

// The name is everything after the single space, so a trailing space counts as a bad character
// here, unlike in the setup commands. An empty name passes the character check and fails only when
// the file is opened.
TEST_F(Console, SendfileTakesOnlyPlainNames) {
  ASSERT_TRUE(kv_test_write_file(user_file("outgoing/lap.txt"), "laps"));
  struct upload_case {
    const char *line, *message;
  };
  // The successful upload has to come last, because the checks after the loop look at its messages
  // and its upload text.
  const upload_case cases[] = {
      {"/sendfile lap-1.txt", "Filename may only contain alphanumeric characters, '_' or '.'"},
      {"/sendfile ../config", "Filename may only contain alphanumeric characters, '_' or '.'"},
      {"/sendfile lap.txt ", "Filename may only contain alphanumeric characters, '_' or '.'"},
      {"/sendfile missing.txt", "Can't open file"},
      {"/sendfile", "Can't open file"},
      {"/sendfile lap.txt", "Sending file"},
  };
  for (const upload_case &c : cases) {
    EXPECT_EQ(console_execute(c.line), 1) << c.line;
    EXPECT_EQ(newest(), c.message) << c.line;
  }
  // Being offline does not cancel the upload: the connection message comes first and "Sending
  // file" after it.
  EXPECT_STREQ(msg_line_back(2), "Not connected to server");
  EXPECT_STREQ(net_client.upload_text, "namefile lap.txt");
  // A second upload stops the first.
  console_execute("/sendfile lap.txt");
  // The order is stop, not connected, sending, which puts the stop message third from the end.
  EXPECT_STREQ(msg_line_back(3), "Stopping previous transfer");
  // An upload is still pending, and fresh() has no call that ends it.
  net_reset();
}

// Arguments are taken by position, and reading stops at the first one that is not a number. In " 6
// x 7" only the length is taken; the 7 is not moved into the spread or the gain.
TEST(ConsolePipe, ArgumentsNotGivenKeepTheClassDefaults) {
  struct pipe_case {
    const char *bike_class, *args;
    console_pipe expected;
  };
  const pipe_case cases[] = {
      {"450f", " 4", {4, 0.9182072f, -0.85f, 0, 15}},
      {"250f", "", {5, 0.9182072f, -0.85f, 0, 15}},
      {"125", " 4", {4, 0.3f, -0.75f, 0, 15}},
      {"250", " 2.5 0.5", {2.5f, 0.5f, -0.75f, 0, 15}},
      {nullptr, "", {1.75f, 0.3f, -0.75f, 0, 15}},
      {"450f", " 6 1 -0.5 2 9", {6, 1, -0.5f, 2, 9}},
      {"450f", " 6 x 7", {6, 0.9182072f, -0.85f, 0, 15}},
  };
  for (const pipe_case &c : cases) {
    const console_pipe p = console_commands_pipe_values(c.bike_class, c.args);
    // A null class is a valid case, but building a string from a null pointer is undefined, hence
    // the placeholder.
    const std::string what = std::string(c.bike_class ? c.bike_class : "(none)") + " '" + c.args + "'";
    EXPECT_EQ(p.length, c.expected.length) << what;
    EXPECT_EQ(p.spread, c.expected.spread) << what;
    EXPECT_EQ(p.gain, c.expected.gain) << what;
    EXPECT_EQ(p.first, c.expected.first) << what;
    EXPECT_EQ(p.last, c.expected.last) << what;
  }
}

// Tick 180 is 80 from the first keyframe and 120 from the second, so index 0 is chosen. At 200 the
// distances are equal and the earlier one wins. Ticks outside the range take the end nearest to
// them.
TEST(ConsoleKeyframes, DeleteTakesTheNearerNeighbour) {
  const int32_t two[] = {100, 300};
  struct delete_case {
    int32_t tick, index;
  };
  const delete_case cases[] = {{180, 0}, {200, 0}, {250, 1}, {50, 0}, {400, 1}, {100, 0}, {300, 1}};
  for (const delete_case &c : cases)
    EXPECT_EQ(console_commands_delete_index(two, 2, c.tick), c.index) << c.tick;
  const int32_t one[] = {100};
  // With fewer than two keyframes there are no neighbours to compare and the answer is -1, even
  // when one keyframe exists. The command itself still deletes that last one.
  EXPECT_EQ(console_commands_delete_index(one, 1, 500), -1);
  EXPECT_EQ(console_commands_delete_index(nullptr, 0, 500), -1);
  // Doubling a tick near two billion would overflow 32 bits, so these cases guard the comparison
  // against that kind of arithmetic.
  const int32_t three[] = {0, 10, 2000000000};
  EXPECT_EQ(console_commands_delete_index(three, 3, 11), 1);
  EXPECT_EQ(console_commands_delete_index(three, 3, 1999999999), 2);
}

TEST_F(Console, KeyframeCommandsEditTheCameraPath) {
  // The camera path is not covered by fresh(), so keyframes from another test would upset the
  // counts below.
  keyframe_reset();
  free_camera.position[0] = 1;
  free_camera.position[1] = 2;
  free_camera.position[2] = 3;
  free_camera.yaw = free_camera.pitch = 0;
  // The later tick is added first on purpose: the listing further down must show 100 before 300,
  // which proves the path is kept in tick order.
  race_state.tick = 300;
  EXPECT_EQ(console_execute("/addkey"), 1);
  EXPECT_EQ(newest(), "Keyframe added");
  race_state.tick = 100;
  console_execute("/addkey");
  ASSERT_EQ(camera_keyframes.count, 2);
  const int32_t before = message_log.next;
  EXPECT_EQ(console_execute("/listkeys"), 1);
  // The log is a ring, so its position wraps at MESSAGE_LOG_LINES, and two more messages have to
  // be counted modulo that size.
  EXPECT_EQ(message_log.next, (before + 2) % MESSAGE_LOG_LINES);
  // The rotation is printed as stored: the level camera's quaternion has a
  // negative zero z.
  EXPECT_STREQ(msg_line_back(2), "pos = { 1.00, 2.00, 3.00 }, rot = { 0.00, 0.00, -0.00, 1.00 }, time = 0.78");
  // The times agree with 128 ticks to the second: 100 / 128 is 0.78 and 300 / 128 is 2.34.
  EXPECT_STREQ(msg_line_back(1), "pos = { 1.00, 2.00, 3.00 }, rot = { 0.00, 0.00, -0.00, 1.00 }, time = 2.34");
  // At tick 180 the keyframe at 100 is the nearer one.
  race_state.tick = 180;
  EXPECT_EQ(console_execute("/deletekey"), 1);
  EXPECT_EQ(newest(), "Keyframe deleted");
  ASSERT_EQ(camera_keyframes.count, 1);
  EXPECT_EQ(static_cast<const camera_keyframe *>(growable_array_at(&camera_keyframes, 0))->tick, 300);
  // The last one goes whatever the tick.
  console_execute("/rmkey");
  EXPECT_EQ(camera_keyframes.count, 0);
  console_execute("/addkey");
  EXPECT_EQ(console_execute("/clearkeys"), 1);
  EXPECT_EQ(newest(), "Keyframes cleared");
  EXPECT_EQ(camera_keyframes.count, 0);
  EXPECT_EQ(console_execute("/togglekeycam"), 1);
  EXPECT_EQ(newest(), "Keycam mode ON");
  EXPECT_EQ(keyframe_playback, 1);
  EXPECT_EQ(console_execute("/addkey "), 0);
}

TEST_F(Console, CamangleNeedsAViewedRiderAndTwoNumbers) {
  // Nonzero rates to start with, so the zeros at the end show that aiming also stops any turn in
  // progress.
  free_camera.yaw_rate = free_camera.pitch_rate = 1;
  const int32_t before = message_log.next;
  EXPECT_EQ(console_execute("/camangle 90 10"), 0);
  EXPECT_EQ(message_log.next, before);
  // Any rider in the viewed slot will do: the command only aims the camera.
  alignas(16) static unsigned char stand_in[16];
  race_slots[0] = reinterpret_cast<rider *>(stand_in);
  // With a rider present, a wrong number of arguments is consumed and answered with the usage
  // text. Without one the line is not consumed and nothing is said.
  EXPECT_EQ(console_execute("/camangle 90"), 1);
  EXPECT_EQ(newest(), "Usage: camangle <yaw> <pitch>");
  EXPECT_EQ(console_execute("/camangle 90 -10"), 1);
  EXPECT_EQ(newest(), "Camera aimed");
  // The arguments are degrees and the camera holds radians: 90 becomes pi / 2 and -10 becomes
  // -0.1745.
  EXPECT_FLOAT_EQ(free_camera.yaw, 1.5707964f);
  EXPECT_FLOAT_EQ(free_camera.pitch, -0.17453292f);
  EXPECT_EQ(free_camera.yaw_rate, 0);
  EXPECT_EQ(free_camera.pitch_rate, 0);
  race_slots[0] = nullptr;
}

}  // namespace
