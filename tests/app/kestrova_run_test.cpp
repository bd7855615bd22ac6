// The game program itself, run as a child process on the generated data:
// a bounded recorded race (kestrova opens its window with
// velk_gl_window_open, so these tests take their turn at the display), the
// orientation lines kept off the video stream, and the command-line
// refusals with their texts and statuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/kestrova_child.h"
#include "support/kv_test.h"

namespace {

// Splits a PPM stream into its frames; false when anything does not fit.
bool ppm_frames(const std::string &s, int width, int height, int *frames) {
  const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  const size_t frame = header.size() + (size_t)width * height * 3;
  *frames = 0;
  for (size_t at = 0; at < s.size(); at += frame) {
    if (s.compare(at, header.size(), header) != 0 || s.size() - at < frame) return false;
    ++*frames;
  }
  return true;
}

// Where each line is found in the log, each looked for after the one
// before; npos when absent.
std::vector<size_t> positions(const std::string &log, const std::vector<std::string> &lines) {
  std::vector<size_t> at;
  size_t from = 0;
  for (const std::string &l : lines) {
    size_t p = log.find(l, from);
    at.push_back(p);
    if (p != std::string::npos) from = p;
  }
  return at;
}

// The settings file a run starts from: a window (not the default full
// screen), so --width and --height give the frame size.
void windowed_settings(const std::string &more = "") {
  ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/Kestrova/config", "video_mode=Windowed\n" + more));
}

// The first frame's size in a PPM stream; false without a header.
bool first_frame_size(const std::string &s, int *width, int *height) {
  return sscanf(s.c_str(), "P6\n%d %d\n255\n", width, height) == 2;
}

TEST(KestrovaRun, RecordedRaceWritesVideoAudioAndShutsDownInOrder) {
  windowed_settings();
  const std::string audio = kv_test_home() + "/engine.raw";
  kestrova_result r =
      run_kestrova({"--track", "rabbithill", "--lock-fps", "60", "--record-video", "--record-audio", audio,
                    "--hidden-hud", "--width", "160", "--height", "120", "--quit-after-steps", "200"});
  ASSERT_EQ(r.status, 0) << r.err;
  int frames = 0;
  EXPECT_TRUE(ppm_frames(r.out, 160, 120, &frames)) << r.out.size() << " bytes of video";
  // 200 steps at 60 frames a second: one frame per 1/60 s drawn before its steps.
  EXPECT_GE(frames, 90);
  EXPECT_LE(frames, 96);
  bool ok = false;
  EXPECT_EQ(kv_test_read_file(audio, &ok).size(), 200u * 1380u);
  EXPECT_TRUE(ok);

  const std::string log = kv_test_read_file(kv_test_home() + "/Kestrova/lastlog.txt");
  std::vector<size_t> order = positions(
      log, {"Start-up: game data and log", "Start-up: services", "Start-up: command line",
            "Start-up: track and demo lists", "Start-up: window", "Start-up: audio", "Start-up: waiting for the window",
            "Start-up: GL set-up", "Start-up: lists and physics", "Start-up: first race", "Loaded track \"Rabbit Hill\" (rabbithill)", "Start-up: main loop",
            "Stopping after 200 steps", "Shutdown: race", "Deallocating bikes", "Shutdown: track and physics", "Shutdown: lists",
            "Shutdown: textures", "Shutdown: audio and window", "Destroying window", "Shutdown: settings", "Settings written",
            "Shutdown: done"});
  for (size_t i = 0; i < order.size(); i++) {
    EXPECT_NE(order[i], std::string::npos) << "log line " << i << " missing";
    if (i > 0) {
      EXPECT_LT(order[i - 1], order[i]) << "log line " << i << " out of order";
    }
  }
  const std::string config = kv_test_read_file(kv_test_home() + "/Kestrova/config");
  EXPECT_NE(config.find("xres=160\n"), std::string::npos) << config;
  EXPECT_NE(config.find("track=rabbithill\n"), std::string::npos) << config;
}

TEST(KestrovaRun, OrientationLinesStayOffTheVideoStream) {
  windowed_settings();
  kestrova_result r =
      run_kestrova({"--track", "rabbithill", "--lock-fps", "30", "--record-video", "--print-orientation", "--width",
                    "96", "--height", "64", "--quit-after-steps", "20"});
  ASSERT_EQ(r.status, 0) << r.err;
  int frames = 0;
  EXPECT_TRUE(ppm_frames(r.out, 96, 64, &frames));
  EXPECT_GE(frames, 4);
  EXPECT_NE(r.err.find("t=0.000000 p0="), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("t="), std::string::npos);
}

// The saved Video Mode opens the window: "Windowed" at the saved xres x yres
// (kept by the next settings file); the default full screen at the
// desktop's size whatever --width says, which is still saved as xres.
TEST(KestrovaRun, SavedVideoModeOpensTheWindow) {
  windowed_settings("xres=320\nyres=200\n");
  kestrova_result r =
      run_kestrova({"--track", "rabbithill", "--record-video", "--hidden-hud", "--quit-after-steps", "4"});
  ASSERT_EQ(r.status, 0) << r.err;
  int frames = 0;
  EXPECT_TRUE(ppm_frames(r.out, 320, 200, &frames)) << r.out.substr(0, 16);
  EXPECT_GE(frames, 1);
  std::string config = kv_test_read_file(kv_test_home() + "/Kestrova/config");
  EXPECT_NE(config.find("xres=320\nyres=200\n"), std::string::npos) << config;
  EXPECT_NE(config.find("video_mode=Windowed\n"), std::string::npos) << config;

  ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/Kestrova/config", "video_mode=Default Fullscreen\n"));
  r = run_kestrova({"--track", "rabbithill", "--record-video", "--hidden-hud", "--width", "160", "--height", "120",
                    "--quit-after-steps", "4"});
  ASSERT_EQ(r.status, 0) << r.err;
  int width = 0, height = 0;
  ASSERT_TRUE(first_frame_size(r.out, &width, &height)) << r.out.substr(0, 16);
  EXPECT_GT(width, 160);
  EXPECT_GT(height, 120);
  EXPECT_TRUE(ppm_frames(r.out, width, height, &frames));
  config = kv_test_read_file(kv_test_home() + "/Kestrova/config");
  EXPECT_NE(config.find("xres=160\nyres=120\n"), std::string::npos) << config;
  EXPECT_NE(config.find("video_mode=Default Fullscreen\n"), std::string::npos) << config;
}

TEST(KestrovaRun, CommandLineRefusalsExitWithStatus1) {
  struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--fugly=1"}, "bad option '--fugly=1'\n"},
      {{"--lock-fps", "soon"}, "Bad arg for --lock-fps\n"},
      {{"--texture-detail"}, "Bad arg for --texture-detail\n"},
      {{"--detail", "0"}, "Bad arg for --detail\n"},
      {{"one.kvdemo", "two.kvdemo"}, "Too many files!\n"},
      {{"--track", "../etc"}, "Bad track name ../etc\n"},
  };
  for (auto &c : cases) {
    kestrova_result r = run_kestrova(c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
    EXPECT_TRUE(r.out.empty());
  }
}

TEST(KestrovaRun, MissingGameDataExitsWith1) {
  kestrova_result r = run_kestrova({"--track", "rabbithill"}, (kv_test_home() + "/nothing-here").c_str());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Problem starting Kestrova: Can't find game data"), std::string::npos) << r.err;
}

TEST(KestrovaRun, AnUnknownTrackOrDemoLeavesTheTitleScreen) {
  struct {
    std::vector<std::string> args;
    const char *logged;
  } cases[] = {
      {{"--track", "nosuchtrack", "--quit-after-steps", "4"}, "Can't load track \"nosuchtrack\""},
      {{"missing.kvdemo", "--quit-after-steps", "4"}, "Start-up: demo"},
  };
  for (auto &c : cases) {
    kestrova_result r = run_kestrova(c.args);
    EXPECT_EQ(r.status, 0) << c.args[0] << r.err;
    const std::string log = kv_test_read_file(kv_test_home() + "/Kestrova/lastlog.txt");
    EXPECT_NE(log.find(c.logged), std::string::npos) << c.args[0];
    EXPECT_EQ(log.find("Loaded track"), std::string::npos) << c.args[0];
  }
}

TEST(KestrovaRun, ConnectCancelsTheTrackAndShutdownDisconnects) {
  // Nobody answers on the discard port: the client stays contacting.
  kestrova_result r =
      run_kestrova({"--connect", "kestrova:127.0.0.1:9", "--track", "rabbithill", "--quit-after-steps", "64"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string log = kv_test_read_file(kv_test_home() + "/Kestrova/lastlog.txt");
  EXPECT_EQ(log.find("Start-up: first race"), std::string::npos);
  std::vector<size_t> order = positions(log, {"Shutdown: network", "Disconnecting", "Shutdown: race"});
  for (size_t p : order) EXPECT_NE(p, std::string::npos);
}

TEST(KestrovaRun, WithoutADisplayExitsWith1) {
  kestrova_result r = run_kestrova({"--track", "rabbithill", "--quit-after-steps", "1"}, nullptr, false);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.empty());
}

}  // namespace
