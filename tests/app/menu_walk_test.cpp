// The real program walked through its menus by synthetic key presses only
// (posted into the window's event ring from a second thread, each one
// frames after the one before, so no two presses share a frame): a bike
// and a graphics preset and video mode changed, a control rebound, a track
// picked, a race against robots and a time trial started, and the program
// quit from the quit screen. The settings file then holds every change, and
// a second start (the game program as a child process) reads them back and
// writes them again. A second walk plays a demo recorded beforehand from the
// Playback Race screen and rebinds a control to a virtual joystick's axis.
// KV_LONG_TEST: each walk starts the whole game in the sanitizer build, and
// on a busy machine a frame of it takes a while.
// The program opens its window with velk_gl_window_open, so these tests
// take their turn at the display.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/main_loop.h"
#include "app/kestrova_child.h"
#include "app/menu.h"
#include "app/startup.h"
#include "app/virtual_stick.h"
#include "editor/editor_install.h"
#include "platform/velk_input.h"
#include "race/demo.h"
#include "race/rabbithill_fixture.h"
#include "race/race_reset.h"
#include "race/race_services.h"
#include "race/race_state.h"
#include "race/race_tick.h"
#include "sim/physics_world.h"
#include "platform/velk_keys.h"
#include "support/kv_test.h"
#include "world/track_load.h"

namespace {

// Key codes: 0x1000 + the PC scan code (+ 0x100 for the extended keys).
enum : uint32_t {
  K_ESC = 0x1001,
  K_ENTER = 0x101C,
  K_Q = 0x1010,
  K_X = 0x102D,
  K_UP = 0x1148,
  K_DOWN = 0x1150,
  K_RIGHT = 0x114D,
  K_LEFT = 0x114B,
  // Not keys: steps of the walk that act on the virtual joystick or look at
  // the race.
  W_AXIS_ON = 0xF0000001,
  W_AXIS_OFF = 0xF0000002,
  W_SEE_PLAYBACK = 0xF0000003,
};

virtual_stick stick;
std::atomic<int> saw_playback{0};

std::atomic<int> walk_failed{0};

int64_t now_frames() { return __atomic_load_n(&main_loop.frames, __ATOMIC_ACQUIRE); }
int64_t now_steps() { return __atomic_load_n(&main_loop.steps, __ATOMIC_ACQUIRE); }

// Waits until the loop has drawn and stepped a few times more than when
// called (a guard of two minutes ends a walk that stalls).
bool wait_passes(int64_t frames, int64_t steps) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (now_frames() < frames + 3 || now_steps() < steps + 3) {
    if (__atomic_load_n(&main_loop.quit_requested, __ATOMIC_ACQUIRE)) return true;
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void walk(const std::vector<uint32_t> &keys) {
  velk_window *w = nullptr;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  // The loop is running once the first frame of the main loop is drawn.
  while (!(w = __atomic_load_n(&track_load_settings.window, __ATOMIC_ACQUIRE)) || now_frames() < 2) {
    if (std::chrono::steady_clock::now() > give_up) {
      walk_failed = 1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (uint32_t k : keys) {
    if (__atomic_load_n(&main_loop.quit_requested, __ATOMIC_ACQUIRE)) return;
    const int64_t f = now_frames(), s = now_steps();
    if (k >= W_AXIS_ON) {
      if (k == W_AXIS_ON) stick.set_axis(1, 32767);
      if (k == W_AXIS_OFF) stick.set_axis(1, 0);
      if (k == W_SEE_PLAYBACK && __atomic_load_n(&race_state.play_file, __ATOMIC_ACQUIRE) &&
          __atomic_load_n(&race_state.play_riders, __ATOMIC_ACQUIRE) == 2)
        saw_playback = 1;
      if (!wait_passes(f, s)) walk_failed = 1;
      continue;
    }
    // The release goes in first: the menus drop releases, and once the press
    // is in (the last one quits) the window may go away at any time.
    velk_event_post_now(w, k, 0);
    velk_event_post_now(w, k, 1);
    const bool passed = wait_passes(f, s);
    if (!passed) {
      walk_failed = 1;
      velk_event_post_now(w, VELK_CODE_CLOSE, 1);
      return;
    }
  }
}

std::vector<uint32_t> repeat(uint32_t k, int n) { return std::vector<uint32_t>(n, k); }

std::vector<uint32_t> script() {
  std::vector<uint32_t> keys;
  auto add = [&](std::vector<uint32_t> more) { keys.insert(keys.end(), more.begin(), more.end()); };
  // Bike Setup: the next bike.
  add(repeat(K_DOWN, 5));
  add({K_ENTER});
  add(repeat(K_DOWN, 3));
  add({K_RIGHT, K_ESC, K_ESC});
  // Graphics/Sound Setup: the Normal preset, then the Video Mode choice
  // through "Default Fullscreen" back to "Windowed" and switched to.
  add(repeat(K_DOWN, 6));
  add({K_ENTER});
  add(repeat(K_DOWN, 4));
  add({K_ENTER, K_DOWN, K_DOWN, K_LEFT, K_RIGHT, K_DOWN, K_ENTER, K_ESC, K_ESC});
  // Customize Controls: Throttle onto Q.
  add(repeat(K_DOWN, 7));
  add({K_ENTER, K_DOWN, K_ENTER, K_Q, K_ESC, K_ESC});
  // New Race: pick the first track in the chooser, then Start.
  add({K_ENTER, K_DOWN, K_DOWN, K_ENTER, K_DOWN, K_DOWN, K_ENTER, K_DOWN, K_ENTER});
  // Over the race: the main menu, Time Trial, Start.
  add({K_ESC});
  add(repeat(K_DOWN, 3));
  add({K_ENTER, K_DOWN, K_ENTER});
  // Quit.
  add({K_ESC});
  add(repeat(K_DOWN, 8));
  add({K_ENTER, K_X});
  return keys;
}

// Two robots' race on the default track recorded headless for three
// seconds into the user folder's demos/default.kvdemo. In a child process:
// the game's file index, built once per process, must be built after the
// demo exists for the Playback Race screen to list it.
bool record_demo() {
  const std::string path = kv_test_home() + "/Kestrova/demos/default.kvdemo";
  pid_t pid = fork();
  if (pid == 0) {
    race_install_headless();
    race_settings.chosen_track = "rabbithill";
    physics_world_open();
    race_lineup lineup{};
    lineup.entries[0] = lineup.entries[1] = LINEUP_ROBOT;
    race_reset(&lineup, 0, 1, 0, 1, 0);
    if (!race_state.record_file) _exit(2);
    for (int32_t t = 0; t < 3 * 128; t++) race_tick();
    demo_record_stop();
    _exit(kv_test_file_exists(path) ? 0 : 3);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The first start on the generated data, without sound, in a small window.
// (A full-screen frame of the virtual display costs the software renderer
// many times a small one; the start in the saved full-screen mode has its
// own test.) Call under ASSERT_NO_FATAL_FAILURE.
void first_start_settings() {
  ASSERT_FALSE(kv_test_data_dir().empty());
  setenv("KV_HOME", kv_test_data_dir().c_str(), 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/Kestrova/config", "video_mode=Windowed\nxres=480\nyres=360\n"));
}

// The game in this process, walked through by the keys from a second
// thread; the program's exit status.
int walk_the_game(const std::vector<uint32_t> &keys) {
  std::thread walker(walk, keys);
  std::vector<std::string> args = {"kestrova", "--nosound"};
  std::vector<char *> argv;
  for (std::string &s : args) argv.push_back(&s[0]);
  argv.push_back(nullptr);
  const int status = kestrova_main(static_cast<int>(args.size()), argv.data(), editor_install);
  walker.join();
  return status;
}

TEST(MenuWalk, SyntheticKeysWalkTheMenusToRacesAndKeepTheSettings) {
  ASSERT_NO_FATAL_FAILURE(first_start_settings());
  EXPECT_EQ(walk_the_game(script()), 0);
  EXPECT_EQ(walk_failed.load(), 0);
  // The time trial was the last race started, on the loaded track.
  EXPECT_EQ(race_state.time_trial, 1);
  EXPECT_STREQ(race_settings.chosen_track, "rabbithill");

  const std::string path = kv_test_home() + "/Kestrova/config";
  const std::string first = kv_test_read_file(path);
  ASSERT_FALSE(first.empty()) << path;
  const char *const expected[] = {"bike=",
                                  "video_mode=Windowed\n",
                                  "xres=480\nyres=360\n",
                                  "ground_texture_dim=128x128\n",
                                  "render_texture=Shaders/Direct\n",
                                  "throttle_key=(k)Q\n",
                                  "track=rabbithill\n"};
  for (const char *line : expected) EXPECT_NE(first.find(line), std::string::npos) << line << "\n" << first;
  EXPECT_EQ(first.find("bike=450sxf(2013)\n"), std::string::npos);  // the bike was changed

  // A second start reads the file back: the settings it writes are the same.
  EXPECT_EQ(run_kestrova({"--nosound", "--quit-after-steps", "1"}).status, 0);
  EXPECT_EQ(kv_test_read_file(path), first);
}

TEST(MenuWalk, DemoPlaybackAndAnAxisRebindThroughTheMenus) {
  ASSERT_NO_FATAL_FAILURE(first_start_settings());
  ASSERT_TRUE(record_demo());
  // The joystick is there before the window opens, so the game finds it.
  ASSERT_NO_FATAL_FAILURE(stick.open());

  std::vector<uint32_t> keys;
  auto add = [&](std::vector<uint32_t> more) { keys.insert(keys.end(), more.begin(), more.end()); };
  // Playback Race: the first (only) demo of the list, watched.
  add({K_DOWN, K_ENTER, K_DOWN, K_DOWN, K_DOWN, K_ENTER, W_SEE_PLAYBACK});
  // Over the playback: Customize Controls, Front Brake onto the stick's
  // second axis pushed to its end, then let go.
  add({K_ESC});
  add(repeat(K_DOWN, 7));
  add({K_ENTER, K_DOWN, K_DOWN, K_ENTER, W_AXIS_ON, W_AXIS_OFF});
  // The menu closed and opened again at the main menu; Quit.
  add({K_ESC, K_ESC});
  add(repeat(K_DOWN, 8));
  add({K_ENTER, K_X});
  const int status = walk_the_game(keys);
  stick.close();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(walk_failed.load(), 0);
  EXPECT_EQ(saw_playback.load(), 1) << "the demo was not playing";
  const std::string log = kv_test_read_file(kv_test_home() + "/Kestrova/lastlog.txt");
  EXPECT_EQ(log.find("can't play demo"), std::string::npos) << log;

  const std::string path = kv_test_home() + "/Kestrova/config";
  const std::string first = kv_test_read_file(path);
  const size_t at = first.find("front_brake_key=(0.062500,0.937500)");
  ASSERT_NE(at, std::string::npos) << first;
  const std::string line = first.substr(at, first.find('\n', at) - at);
  EXPECT_EQ(line.find("Mouse"), std::string::npos) << line;
  EXPECT_GT(line.size(), strlen("front_brake_key=(0.062500,0.937500)")) << line;  // an axis name follows
  // A second start (without the stick) keeps the binding as written.
  EXPECT_EQ(run_kestrova({"--nosound", "--quit-after-steps", "1"}).status, 0);
  EXPECT_EQ(kv_test_read_file(path), first);
}

}  // namespace
