// The command line: exact standard-error texts and exit statuses, the
// matcher's "--" and "=" forms, clamps and the values the options set.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "app/options.h"

namespace {

// Feeds made-up command lines to options_parse and checks the result code, the error and notice
// texts and the settings that come out. The parse helper turns a list of words into an argv and
// returns everything the parser produced in one parsed value, which the tests of refusals, values
// and notices inspect. The last test leaves options_parse aside and drives one option_cursor by
// hand; its calls depend on their order, since each successful match moves the cursor on for the
// next.
struct parsed {
  options_result result;
  // The two texts are separate because a notice doesn't stop the program: a parse can return
  // OPTIONS_RUN and still leave text in notices.
  std::string error, notices;
  app_options options;
};

// Takes the words without the program name, which is put in front here, so an empty list stands
// for a start with no arguments.
parsed parse(std::vector<std::string> args) {
  // The options point into the arguments, which live as long as the test.
  static std::list<std::vector<std::string>> kept;
  // A list never moves its elements when it grows, so pointers handed out by earlier calls stay
  // good while later calls add theirs.
  kept.push_back(args);
  std::vector<std::string> &all = kept.back();
  // This has to come before the pointers are taken: inserting at the front shifts the strings, and
  // a short string may keep its characters inside the object that moves.
  all.insert(all.begin(), "kestrova");
  std::vector<char *> argv;
  for (std::string &a : all) argv.push_back(&a[0]);
  // Ends the array with a null as main's argv does; the count passed below is all.size(), which
  // leaves the null out.
  argv.push_back(nullptr);
  parsed p;
  p.result = options_parse((int)all.size(), argv.data(), &p.options, &p.error, &p.notices);
  return p;
}

TEST(Options, RefusalsGiveTheirExactTextAndStatus1) {
  // An unknown option is quoted whole, with its "=1", while a bad value is reported by the
  // option's name alone: "--lock-fps=nan" gives "Bad arg for --lock-fps". "--fugly" passes as a
  // flag in the row with "--track" but is refused as "--fugly=1". After "--" the words "-a" and
  // "-b" count as files, so the second is one too many.
  struct {
    std::vector<std::string> args;
    const char *error;
  } cases[] = {
      {{"--fugly=1"}, "bad option '--fugly=1'\n"},
      {{"--no-such-option"}, "bad option '--no-such-option'\n"},
      {{"-x"}, "bad option '-x'\n"},
      {{"a.kvdemo", "b.kvdemo"}, "Too many files!\n"},
      {{"--", "-a", "-b"}, "Too many files!\n"},
      {{"--lock-fps", "fast"}, "Bad arg for --lock-fps\n"},
      {{"--lock-fps=nan"}, "Bad arg for --lock-fps\n"},
      {{"--texture-detail", "high"}, "Bad arg for --texture-detail\n"},
      {{"--ground-texture-detail", "x"}, "Bad arg for --ground-texture-detail\n"},
      {{"--roostfrequency", "lots"}, "Bad arg for --roostfrequency\n"},
      {{"--erode", "inf"}, "Bad arg for --erode\n"},
      {{"--detail", "0"}, "Bad arg for --detail\n"},
      {{"--detail", "-1"}, "Bad arg for --detail\n"},
      {{"--max-detail-distance", "far"}, "Bad arg for --max-detail-distance\n"},
      {{"--lod-scale", "big"}, "Bad arg for --lod-scale\n"},
      {{"--lod-bias", "?"}, "Bad arg for --lod-bias\n"},
      {{"--fake-lag", "?"}, "Bad arg for --fake-lag\n"},
      {{"--fake-loss", "?"}, "Bad arg for --fake-loss\n"},
      {{"--chase-center", "1,2"}, "Bad arg for --chase-center\n"},
      {{"--depth", "12"}, "Bad arg for --depth\n"},
      {{"--quit-after-steps", "-5"}, "Bad arg for --quit-after-steps\n"},
      {{"--sim-threads", "many"}, "Bad arg for --sim-threads\n"},
      // A valued option standing last has no value.
      {{"--lock-fps"}, "Bad arg for --lock-fps\n"},
      {{"--fugly", "--track"}, "Bad arg for --track\n"},
      {{"--record-audio"}, "Bad arg for --record-audio\n"},
      {{"--connect"}, "Bad arg for --connect\n"},
  };
  // args[0] labels a failure, so each row of this table needs at least one argument.
  for (auto &c : cases) {
    parsed p = parse(c.args);
    EXPECT_EQ(p.result, OPTIONS_FAILED) << c.args[0];
    EXPECT_EQ(p.error, c.error) << c.args[0];
  }
}

TEST(Options, ValuesClampsAndForms) {
  // Numbers out of range are mostly pulled to the nearest limit instead of refused: width 0
  // becomes 64 and height 99999 becomes 16384. "--fake-lag" is divided by 1000, so 250 gives 0.25,
  // and 2500 would give 2.5 but stops at 1.0. For sim_threads 0 means the option was not given,
  // which is why an explicit 0 turns into 1.
  struct {
    std::vector<std::string> args;
    std::function<bool(const app_options &)> holds;
    // Labels the row in a failure message; args[0] can't serve here because one row has no
    // arguments.
    const char *what;
  } cases[] = {
      {{"--width=800"}, [](const app_options &o) { return o.run.xres == 800; }, "--width=800"},
      {{"--width", "800"}, [](const app_options &o) { return o.run.xres == 800; }, "--width 800"},
      {{"--width", "wide"}, [](const app_options &o) { return o.run.xres == 640; }, "unparsed width unchanged"},
      {{"--width", "0", "--height", "99999"},
       [](const app_options &o) { return o.run.xres == 64 && o.run.yres == 16384; }, "window size clamped"},
      {{"--texture-detail", "9"},
       [](const app_options &o) { return o.run.texture_detail_drop == 4 && o.run.min_texture_level == 4; },
       "--texture-detail 9"},
      {{"--texture-detail", "-3"},
       [](const app_options &o) { return o.run.texture_detail_drop == 0 && o.run.min_texture_level == 0; },
       "--texture-detail -3"},
      {{"--ground-texture-detail", "2"},
       [](const app_options &o) { return o.run.min_texture_level == 2 && o.run.texture_detail_drop == 0; },
       "--ground-texture-detail 2"},
      {{"--roostfrequency", "5000"}, [](const app_options &o) { return o.run.roost_frequency == 1000; },
       "--roostfrequency 5000"},
      {{"--roostfrequency", "-7"}, [](const app_options &o) { return o.run.roost_frequency == 0; },
       "--roostfrequency -7"},
      {{"--erode", "250"}, [](const app_options &o) { return o.run.erosion == 100.0f; }, "--erode 250"},
      {{"--erode", "0.5"}, [](const app_options &o) { return o.run.erosion == 0.5f; }, "--erode 0.5"},
      {{"--detail", "0.05"}, [](const app_options &o) { return o.run.lod_detail_divisor == 0.05f; }, "--detail"},
      {{"--lod-scale", "0"}, [](const app_options &o) { return o.run.lod_scale == 1e-6f; }, "--lod-scale 0"},
      {{"--fake-lag", "2500"}, [](const app_options &o) { return o.fake_lag == 1.0; }, "--fake-lag 2500"},
      {{"--fake-lag", "250"}, [](const app_options &o) { return std::fabs(o.fake_lag - 0.25) < 1e-9; }, "lag"},
      {{"--fake-loss", "150"}, [](const app_options &o) { return o.fake_loss == 100; }, "--fake-loss 150"},
      {{"--lock-fps", "30"}, [](const app_options &o) { return o.lock_fps == 30.0f; }, "--lock-fps 30"},
      {{"--connect", "kestrova:race.example.org"},
       [](const app_options &o) { return std::string(o.server_address) == "race.example.org"; }, "kestrova: cut"},
      {{"--connect", "Kestrova:host"}, [](const app_options &o) { return std::string(o.server_address) == "Kestrova:host"; },
       "kestrova: is case-sensitive"},
      {{"--track", "rabbithill", "--connect", "host"},
       [](const app_options &o) { return o.track_pending == nullptr; }, "--connect cancels --track"},
      {{"--track=hills"}, [](const app_options &o) { return std::string(o.track_pending) == "hills"; }, "--track="},
      {{"--", "-odd.kvdemo"}, [](const app_options &o) { return std::string(o.playback_path) == "-odd.kvdemo"; },
       "after -- a dash is a file"},
      {{"--"}, [](const app_options &o) { return o.playback_path == nullptr; }, "a lone --"},
      {{"--chase-center", "1,2.5,-3"},
       [](const app_options &o) {
         // Exact comparison works since 1, 2.5 and -3 have exact float values; the 0.25 lag above
         // is compared within 1e-9 instead.
         return o.chase_center[0] == 1.0f && o.chase_center[1] == 2.5f && o.chase_center[2] == -3.0f;
       },
       "--chase-center"},
      {{"--rotate-lineup", "x"}, [](const app_options &o) { return o.rotate_lineup == 0; }, "rotate unparsed"},
      {{"--rotate-lineup", "3"}, [](const app_options &o) { return o.rotate_lineup == 3; }, "rotate 3"},
      {{"--learn", "--nolearn"}, [](const app_options &o) { return o.line_learning == 0; }, "--nolearn after --learn"},
      {{"--super-debug"}, [](const app_options &o) { return o.run.debug_level == 2; }, "--super-debug"},
      {{"--record-video", "--hidden-hud", "--record-audio", "out.raw"},
       [](const app_options &o) { return o.record_video && o.hidden_hud && o.record_audio == "out.raw"; },
       "recording"},
      {{"--quit-after-steps", "300", "--quit-after-seconds", "2.5"},
       [](const app_options &o) { return o.quit_after_steps == 300 && o.quit_after_seconds == 2.5; }, "bounded"},
      {{"--depth", "24"}, [](const app_options &o) { return o.depth == 24; }, "--depth 24"},
      {{}, [](const app_options &o) { return o.sim_threads == 0; }, "no --sim-threads: the default"},
      {{"--sim-threads", "4"}, [](const app_options &o) { return o.sim_threads == 4; }, "--sim-threads 4"},
      {{"--sim-threads=0"}, [](const app_options &o) { return o.sim_threads == 1; }, "--sim-threads 0 is 1"},
      {{"--sim-threads", "64"}, [](const app_options &o) { return o.sim_threads == 8; }, "--sim-threads 64 is 8"},
      {{"--draw-fps", "1"}, [](const app_options &o) { return o.draw_fps == 1 && o.draw_fps_set; }, "--draw-fps"},
  };
  for (auto &c : cases) {
    parsed p = parse(c.args);
    // A refused row prints the parser's error next to its label, and the loop goes on to the
    // remaining rows.
    EXPECT_EQ(p.result, OPTIONS_RUN) << c.what << ": " << p.error;
    EXPECT_TRUE(c.holds(p.options)) << c.what;
  }
}

TEST(Options, NoticesAndOpenHome) {
  parsed p = parse({"--bikes", "5"});
  EXPECT_EQ(p.result, OPTIONS_RUN);
  EXPECT_EQ(p.notices, "--bikes doesn't do anything anymore\n");
  // --open-home ends the parse at once: later errors are not reached.
  p = parse({"--open-home", "--fugly=1"});
  // "--fugly=1" alone is refused, as the first test shows, so this result and the empty error
  // prove that parsing stopped before it.
  EXPECT_EQ(p.result, OPTIONS_OPEN_HOME);
  EXPECT_TRUE(p.error.empty());
}

TEST(Options, MatcherConsumesWhatItMatches) {
  // Writable arrays, because argv holds char pointers and string literals are const.
  char a0[] = "prog", a1[] = "--name", a2[] = "v", a3[] = "--name=w", a4[] = "--", a5[] = "--name";
  char *argv[] = {a0, a1, a2, a3, a4, a5, nullptr};
  option_cursor c = option_cursor_make(6, argv);
  const char *value = nullptr;
  // A miss must leave the cursor where it is: the next call still finds "--name" with its value
  // "v".
  EXPECT_EQ(option_match(&c, "--other", &value), 0);
  ASSERT_EQ(option_match(&c, "--name", &value), 1);
  EXPECT_STREQ(value, "v");
  // The "=" form takes up one word where the spaced form took two.
  ASSERT_EQ(option_match(&c, "--name", &value), 1);
  EXPECT_STREQ(value, "w");
  // A flag leaves "--" alone; a valued option consumes it and ends the options.
  EXPECT_EQ(option_match(&c, "--name", nullptr), 0);
  // Of six words the program name, "--name", "v" and "--name=w" are gone, which leaves "--" and
  // the last "--name".
  EXPECT_EQ(c.remaining, 2);
  EXPECT_EQ(option_match(&c, "--name", &value), 0);
  EXPECT_TRUE(c.ended);
  EXPECT_EQ(option_match(&c, "--name", &value), 0);  // after "--" nothing matches
  // The "--name" behind "--" is still there, left over as a plain word.
  EXPECT_EQ(c.remaining, 1);
  // With a count of 0 there is not even a program name to skip, so remaining must stay at 0 and
  // not drop below it; the words in argv are then not matched.
  option_cursor none = option_cursor_make(0, argv);
  EXPECT_EQ(none.remaining, 0);
  EXPECT_EQ(option_match(&none, "--name", nullptr), 0);
}

}  // namespace
