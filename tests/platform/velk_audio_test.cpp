// The driver table, the forwarding entries, the readback driver against the
// mixer, and the playback driver's thread on SDL's dummy device.
#include "platform/velk_audio.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/velk_audio_playback.h"
#include "platform/velk_fatal.h"
#include "platform/velk_log.h"
#include "platform/velk_mixer.h"
#include "support/kv_test.h"

namespace {

// Sends the log to a file of the test's home; call before anything logs.
std::string start_log() {
  // The log's name has to be in the environment before the first velk_log call below, which writes
  // one line so that the file exists even if the test logs nothing more.
  std::string path = kv_test_home() + "/velk.log";
  setenv("VELK_LOGFILE", path.c_str(), 1);
  velk_log("test begins\n");
  return path;
}

// Counts occurrences of the text, not lines: a line that holds it twice counts twice. The search
// resumes one character after each hit, so overlapping matches count too ("aa" is found 2 times in
// "aaa").
int count_lines(const std::string &log, const std::string &text) {
  int n = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

// Waits for a condition with a limit far beyond any loaded machine's delay.
template <typename F>
bool eventually(F condition) {
  // The deadline is fixed once, on the steady clock, so a change of the system time cannot stretch
  // or cut the wait. The condition is tested before the deadline, so one that already holds
  // returns true without sleeping.
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Reads the playback driver's running count of fragments. The query's result is not checked, so
// call this only while that driver is open; after a close the query returns 0.
int64_t fragments_written() {
  velk_audio_playback_info info;
  velk_audio_playback_query(&info);
  return info.fragments_written;
}

TEST(AudioDriver, TableHasSixteenSlotsInOrder) {
  // The table is read as a plain array of pointers further down, so it must hold exactly sixteen
  // of them with no padding. The offsets then pin single slots: read_block is slot 4, which is
  // byte 32 where pointers take 8 bytes.
  static_assert(sizeof(velk_audio_driver) == 16 * sizeof(void *), "sixteen operations");
  EXPECT_EQ(4 * sizeof(void *), offsetof(velk_audio_driver, read_block));
  EXPECT_EQ(5 * sizeof(void *), offsetof(velk_audio_driver, create_sound));
  EXPECT_EQ(14 * sizeof(void *), offsetof(velk_audio_driver, position));
  EXPECT_EQ(15 * sizeof(void *), offsetof(velk_audio_driver, write));
  // Each driver opens only in its own way.
  EXPECT_EQ(nullptr, velk_audio_dsound_driver.open_playback(nullptr));
  EXPECT_EQ(nullptr, velk_audio_dsound_driver.open_readback(nullptr, 88320, 690));
  EXPECT_EQ(nullptr, velk_audio_playback_driver.open_readback(nullptr, 88320, 690));
  EXPECT_EQ(nullptr, velk_audio_readback_driver.open_playback(nullptr));
  // Walks each table slot by slot. The forwarding entries call through these pointers, so an
  // operation that a driver does not support still needs a function that refuses. No driver is
  // open here, yet update must return 1.
  for (const velk_audio_driver *d : {&velk_audio_dsound_driver, &velk_audio_playback_driver, &velk_audio_readback_driver}) {
    const void *const *slots = reinterpret_cast<const void *const *>(d);
    for (int i = 0; i < 16; ++i) EXPECT_NE(nullptr, slots[i]) << i;
    EXPECT_EQ(1, d->update());
  }
}

// With no driver open each entry has to return its null or 0 before it looks at its arguments. The
// fake sound points into zeroed bytes, and the loop at the end shows that none of the calls wrote
// to them.
TEST(AudioDriver, ForwardingWithNoDriverDoesNothing) {
  uint8_t junk[256] = {};
  velk_sound *fake = reinterpret_cast<velk_sound *>(junk);  // must never be touched
  EXPECT_EQ(nullptr, velk_audio_current());
  EXPECT_EQ(0, velk_audio_update());
  EXPECT_EQ(nullptr, velk_audio_read_block(junk));
  EXPECT_EQ(nullptr, velk_sound_create(junk, 4, junk, 0));
  EXPECT_EQ(nullptr, velk_sound_duplicate(fake));
  velk_sound_free(fake);
  EXPECT_EQ(0, velk_sound_play(fake));
  EXPECT_EQ(0, velk_sound_stop(fake));
  EXPECT_EQ(0, velk_sound_set_frequency(fake, 22050));
  EXPECT_EQ(0, velk_sound_set_volume(fake, 100));
  EXPECT_EQ(0, velk_sound_set_pan(fake, 0));
  EXPECT_EQ(0, velk_sound_set_loop(fake, 1));
  EXPECT_EQ(0, velk_sound_position(fake));
  EXPECT_EQ(0, velk_sound_write(fake, 4, junk, 0));
  velk_audio_close(junk);
  for (uint8_t b : junk) ASSERT_EQ(0, b);
}

// The game's use of an engine voice, applied to the readback driver through
// the public entries and to a mixer of our own directly, step by step.
TEST(AudioReadback, BlocksAreByteExactAgainstTheMixer) {
  void *context = velk_audio_open_readback(nullptr, 88320, 690);
  ASSERT_NE(nullptr, context);
  EXPECT_EQ(&velk_audio_readback_driver, velk_audio_current());
  // The context of the readback driver is its mixer, so the test can look inside it. The second
  // mixer below must be set up with the same channels, rate, block length and voice budget, or the
  // two outputs could not match byte for byte.
  const velk_mixer *inside = static_cast<const velk_mixer *>(context);
  EXPECT_EQ(1, inside->stereo);
  EXPECT_EQ(690, inside->frames_per_block);
  EXPECT_EQ(16, inside->voice_budget);

  velk_mixer own;
  // One block is 690 frames of two 8-bit channels, so 1380 bytes. The mixer keeps using these
  // three buffers after init, since velk_mixer_mix is given none, so they must stay in place and
  // keep their size as long as it is used.
  std::vector<uint8_t> out(1380);
  std::vector<int32_t> left(690), right(690);
  ASSERT_EQ(1, velk_mixer_init(&own, 1, 88320, 690, 16, out.data(), left.data(), right.data()));

  const int kVoices = 3;
  // Samples are unsigned 8-bit, so 128 is the silent middle. Each voice is a looping ring of 32768
  // samples that starts silent and is filled ahead of its play position in the steps below.
  std::vector<uint8_t> silence(0x8000, 128);
  velk_sound *game[kVoices], *mine[kVoices];
  for (int v = 0; v < kVoices; ++v) {
    game[v] = velk_sound_create(context, 0x8000, silence.data(), 0);
    mine[v] = velk_mixer_sound_create(&own, 0x8000, silence.data(), 0);
    ASSERT_NE(nullptr, game[v]);
    velk_sound_set_loop(game[v], 1);
    velk_mixer_set_loop(mine[v], 1);
    velk_sound_set_volume(game[v], 0);
    velk_mixer_set_volume(mine[v], 0);
    velk_sound_play(game[v]);
    velk_mixer_sound_play(mine[v]);
  }
  // Runs on through all voices and steps, so no two writes begin from a restarted pattern. It
  // wraps at 32 bits, which is well defined for an unsigned type.
  uint32_t phase = 0;
  for (int step = 0; step < 300; ++step) {
    for (int v = 0; v < kVoices; ++v) {
      // Both positions are compared before anything is changed. This catches a drift in the play
      // position even where the mixed bytes happened to agree, for example on silence.
      int32_t at = velk_sound_position(game[v]);
      ASSERT_EQ(velk_mixer_position(mine[v]), at);
      std::vector<uint8_t> fresh(900);
      // The top five bits of the phase give 0 to 31, so the samples stay between 112 and 143,
      // close to silence. The first one: 2654435761 >> 27 is 19, and 128 + 19 - 16 = 131.
      for (uint8_t &b : fresh) b = uint8_t(128 + ((phase += 2654435761u * uint32_t(v + 1)) >> 27) - 16);
      // The write starts 200 samples ahead of the play position. Near the end of the ring it runs
      // past it: from position 32000 it covers 32200 to 33099 of a 32768-sample ring, and must
      // still be accepted and land alike in both mixers.
      ASSERT_EQ(1, velk_sound_write(game[v], 900, fresh.data(), at + 200));
      velk_mixer_write(mine[v], 900, fresh.data(), at + 200);
      // The three settings change at each step and differ by voice. Volume stays in 0 to 32767 and
      // pan in -32768 to 32767. Voice 1 at step 0 gets 69000 Hz, volume 5000 and pan -12768; voice
      // 0 has its volume wrap for the first time at step 34, where 33218 becomes 450.
      int32_t hz = 60000 + 9000 * v + 113 * step;
      int32_t volume = (step * 977 + v * 5000) % 0x8000;
      int32_t pan = ((step * 331 + v * 20000) % 0x10000) - 0x8000;
      ASSERT_EQ(1, velk_sound_set_frequency(game[v], hz));
      velk_mixer_set_frequency(mine[v], hz);
      velk_sound_set_volume(game[v], volume);
      velk_mixer_set_volume(mine[v], volume);
      velk_sound_set_pan(game[v], pan);
      velk_mixer_set_pan(mine[v], pan);
    }
    // Each side mixes exactly one block per step, after the same changes in the same order. An
    // extra or missing mix on one side would shift its positions and fail the next step's
    // comparison as well.
    const uint8_t *block = velk_audio_read_block(context);
    ASSERT_NE(nullptr, block);
    velk_mixer_mix(&own);
    ASSERT_EQ(std::vector<uint8_t>(block, block + 1380), out) << "step " << step;
  }
  for (int v = 0; v < kVoices; ++v) {
    velk_sound_free(game[v]);
    velk_mixer_sound_free(mine[v]);
  }
  velk_audio_close(context);
  EXPECT_EQ(nullptr, velk_audio_current());
}

TEST(AudioReadback, MixerDriversChangeTheFrequencyOfAnyRate) {
  void *context = velk_audio_open_readback(nullptr, 22050, 344);
  ASSERT_NE(nullptr, context);
  const uint8_t samples[4] = {1, 2, 3, 4};
  // This sound is created with a rate of its own, 11025, where the other tests pass 0. Its
  // frequency can still be changed, and only the rate 0 is refused.
  velk_sound *s = velk_sound_create(context, 4, samples, 11025);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(1, velk_sound_set_frequency(s, 30000));
  EXPECT_EQ(0, velk_sound_set_frequency(s, 0));
  // The original is freed first, so the duplicate has to stay valid without it.
  velk_sound *d = velk_sound_duplicate(s);
  ASSERT_NE(nullptr, d);
  velk_sound_free(s);
  velk_sound_free(d);
  EXPECT_EQ(nullptr, velk_sound_create(nullptr, 4, samples, 0)) << "a context that is not open";
  velk_audio_close(context);
}

TEST(AudioReadback, RefusesUnusableBlocksAndASecondOpen) {
  std::string path = start_log();
  // A rate or block length of zero or less is refused before anything is opened, so no driver
  // becomes current. Each of these three calls logs its own line, which the count of 3 below
  // relies on.
  EXPECT_EQ(nullptr, velk_audio_open_readback(nullptr, 0, 690));
  EXPECT_EQ(nullptr, velk_audio_open_readback(nullptr, 88320, 0));
  EXPECT_EQ(nullptr, velk_audio_open_readback(nullptr, 88320, -690));
  EXPECT_EQ(nullptr, velk_audio_current());
  void *context = velk_audio_open_readback(nullptr, 88320, 690);
  ASSERT_NE(nullptr, context);
  // While one driver is open, neither way of opening gets another, and the first stays current.
  // These refusals add no "unusable rate" line and no second "Audio opened!".
  EXPECT_EQ(nullptr, velk_audio_open_readback(nullptr, 44100, 345));
  EXPECT_EQ(nullptr, velk_audio_open(nullptr));
  EXPECT_EQ(&velk_audio_readback_driver, velk_audio_current());
  velk_audio_close(context);
  std::string log = kv_test_read_file(path);
  EXPECT_EQ(3, count_lines(log, "Readback audio: unusable rate"));
  EXPECT_EQ(1, count_lines(log, "Audio opened!"));
}

TEST(AudioReadback, FatalPathClosesIt) {
  void *context = velk_audio_open_readback(nullptr, 88320, 690);
  ASSERT_NE(nullptr, context);
  // The fatal path is given no context and closes whichever driver is open. The old context is
  // dead from here on, so the test does not close it again.
  velk_fatal_close_devices();
  EXPECT_EQ(nullptr, velk_audio_current());
  void *again = velk_audio_open_readback(nullptr, 88320, 690);
  EXPECT_NE(nullptr, again) << "closed, so it opens again";
  velk_audio_close(velk_audio_open_readback(nullptr, 1, 1));  // refused: already open; closes nothing
  EXPECT_NE(nullptr, velk_audio_current());
  velk_audio_close(again);
}

// Which driver opens for the "dsnd" and "waveout" switches.
struct switch_case {
  const char *options;
  bool opens;
};

// Only the waveout switch decides: with it off nothing opens, even when dsnd is on, and with no
// options at all playback opens.
const switch_case kSwitchCases[] = {
    {"", true}, {"[dsnd:off][waveout:on]", true}, {"[dsnd:on][waveout:off]", false}, {"[dsnd:off][waveout:off]", false}};

class AudioOpenSwitches : public testing::TestWithParam<int> {};

TEST_P(AudioOpenSwitches, PickTheDriver) {
  const switch_case &c = kSwitchCases[GetParam()];
  // Must be set before the open call, whose choice of driver depends on it.
  setenv("VELK_OPTIONS", c.options, 1);
  void *context = velk_audio_open(nullptr);
  // A refused open leaves no driver current, so there is nothing to close on this path.
  if (!c.opens) {
    EXPECT_EQ(nullptr, context);
    EXPECT_EQ(nullptr, velk_audio_current());
    return;
  }
  ASSERT_NE(nullptr, context);
  EXPECT_EQ(&velk_audio_playback_driver, velk_audio_current());  // the DirectSound role never opens
  EXPECT_EQ(nullptr, velk_audio_open(nullptr)) << "one driver at a time";
  EXPECT_EQ(nullptr, velk_audio_open_readback(nullptr, 88320, 690));
  EXPECT_EQ(&velk_audio_playback_driver, velk_audio_current());
  velk_audio_close(context);
  EXPECT_EQ(nullptr, velk_audio_current());
}

// The end of the range is exclusive, so this runs indexes 0 to 3. It is a plain number: a case
// added to the table needs a larger end here, or it never runs.
INSTANTIATE_TEST_SUITE_P(Options, AudioOpenSwitches, testing::Range(0, 4));

// What the playback driver settles on for its options.
struct setting_case {
  const char *options;
  int32_t rate, frames, ahead, budget;
};

// The expected frames are the rate divided by 64, rounded down: 44100 / 64 = 689.06 gives 689.
// Rates are held between 8000 and 192000, fragments ahead between 1 and 32, and a negative channel
// count becomes 0. The mixahead number is not itself a count of fragments, since 5 yields 1, and
// its largest value must not overflow on the way to 32.
const setting_case kSettingCases[] = {
    {"", 22050, 344, 8, 16},
    {"[sound-mixahead:1000]", 22050, 344, 32, 16},
    {"[sound-mixahead:5]", 22050, 344, 1, 16},
    {"[sound-mixahead:-40]", 22050, 344, 1, 16},
    {"[sound-mixahead:2147483647]", 22050, 344, 32, 16},
    {"[sound-rate:44100][sound-channels:40]", 44100, 689, 8, 40},
    {"[sound-rate:64]", 8000, 125, 8, 16},
    {"[sound-rate:0][sound-channels:-3]", 8000, 125, 8, 0},
    {"[sound-rate:100000000]", 192000, 3000, 8, 16},
};

class AudioPlaybackSettings : public testing::TestWithParam<int> {};

TEST_P(AudioPlaybackSettings, FromOptions) {
  const setting_case &c = kSettingCases[GetParam()];
  setenv("VELK_OPTIONS", c.options, 1);
  void *context = velk_audio_open(nullptr);
  ASSERT_NE(nullptr, context);
  velk_audio_playback_info info;
  // The query answers 1 only while playback is open, so it comes before the close.
  ASSERT_EQ(1, velk_audio_playback_query(&info));
  EXPECT_EQ(c.rate, info.output_rate) << c.options;
  EXPECT_EQ(c.frames, info.frames_per_fragment) << c.options;
  EXPECT_EQ(c.ahead, info.fragments_ahead) << c.options;
  EXPECT_EQ(c.budget, info.voice_budget) << c.options;
  velk_audio_close(context);
}

INSTANTIATE_TEST_SUITE_P(Options, AudioPlaybackSettings,
                         testing::Range(0, int(sizeof kSettingCases / sizeof kSettingCases[0])));

TEST(AudioPlayback, ThreadMixesSoundsAndCloseIsNeverLost) {
  std::string path = start_log();
  // The rounds take turns, four of each kind: close after a sound was changed during mixing, close
  // after a few fragments, and close right after opening.
  for (int round = 0; round < 12; ++round) {
    void *context = velk_audio_open(nullptr);
    ASSERT_NE(nullptr, context) << round;
    if (round % 3 == 0) {
      // Sounds change under the mixer lock while the thread mixes them.
      std::vector<uint8_t> ring(0x8000, 128);
      velk_sound *s = velk_sound_create(context, 0x8000, ring.data(), 0);
      ASSERT_NE(nullptr, s);
      velk_sound_set_loop(s, 1);
      velk_sound_play(s);
      // The sound starts at 0 and only the audio thread moves it, so a position above 0 proves
      // that the thread is mixing this sound before the changes below.
      ASSERT_TRUE(eventually([&] { return velk_sound_position(s) > 0; }));
      std::vector<uint8_t> tone(4000);
      // A square wave with a period of 40 samples, 20 at 60 and 20 at 200, so 4000 samples hold
      // 100 whole periods.
      for (size_t i = 0; i < tone.size(); ++i) tone[i] = uint8_t(i % 40 < 20 ? 60 : 200);
      EXPECT_EQ(1, velk_sound_write(s, 4000, tone.data(), velk_sound_position(s) + 500));
      EXPECT_EQ(1, velk_sound_set_frequency(s, 30000));
      EXPECT_EQ(1, velk_sound_set_pan(s, 0x4000));
      // The count is taken after the changes and must then rise by at least 4, so the thread has
      // mixed fragments with the new samples, rate and pan before the sound is freed.
      int64_t seen = fragments_written();
      ASSERT_TRUE(eventually([&] { return fragments_written() > seen + 3; }));
      velk_sound_free(s);
    } else if (round % 3 == 1) {
      ASSERT_TRUE(eventually([] { return fragments_written() > 2; }));
    }  // else close at once, perhaps before the thread's first fragment
    velk_audio_close(context);
    velk_audio_playback_info info;
    EXPECT_EQ(0, velk_audio_playback_query(&info));
    EXPECT_EQ(nullptr, velk_audio_current());
  }
  std::string log = kv_test_read_file(path);
  // One line of each kind per round. A thread that is closed before its first fragment must still
  // log both its begin and its end.
  EXPECT_EQ(12, count_lines(log, "Audio opened!"));
  EXPECT_EQ(12, count_lines(log, "Audio thread begin"));
  EXPECT_EQ(12, count_lines(log, "Audio thread end"));
  EXPECT_EQ(0, count_lines(log, "did not stop"));
  EXPECT_EQ(0, count_lines(log, "Write error"));
}

TEST(AudioPlayback, FatalPathClosesIt) {
  std::string path = start_log();
  ASSERT_NE(nullptr, velk_audio_open(nullptr));
  velk_fatal_close_devices();
  EXPECT_EQ(nullptr, velk_audio_current());
  velk_audio_playback_info info;
  EXPECT_EQ(0, velk_audio_playback_query(&info));
  // The log is read straight after the fatal path returns, so that path has to wait for the thread
  // to finish, not merely ask it to.
  EXPECT_EQ(1, count_lines(kv_test_read_file(path), "Audio thread end"));
}

// Writes fail for calls 1..30, work for 31..60, then fail for good.
std::atomic<int> g_queue_calls{0};
int flaky_queue(uint32_t device, const void *bytes, uint32_t count) {
  int n = ++g_queue_calls;
  // SDL_QueueAudio reports failure with a negative value, so -1 looks like a real device error.
  if (n <= 30 || n > 60) return -1;
  return SDL_QueueAudio(device, bytes, count);
}

TEST(AudioPlayback, WriteErrorsAreLoggedOncePerEpisode) {
  std::string path = start_log();
  // The replacement goes in before the open, so the thread's very first write already goes through
  // it.
  velk_audio_playback_set_queue(flaky_queue);
  void *context = velk_audio_open(nullptr);
  ASSERT_NE(nullptr, context);
  // More than 100 calls means that both failing stretches have begun: 1 to 30, and 61 onwards.
  ASSERT_TRUE(eventually([] { return g_queue_calls.load() > 100; }));
  velk_audio_playback_info info;
  velk_audio_playback_query(&info);
  // The second stretch is still going on, so the error flag is set, and yet the thread keeps
  // running. Failed writes never end it.
  EXPECT_EQ(1, info.error_seen);
  EXPECT_EQ(1, info.thread_running);
  velk_audio_close(context);  // while the writes fail
  // Taken out only after the close, when the thread no longer calls it.
  velk_audio_playback_set_queue(nullptr);
  std::string log = kv_test_read_file(path);
  // Over 70 writes failed, but only the first of each stretch is logged. The good writes 31 to 60
  // re-arm the message.
  EXPECT_EQ(2, count_lines(log, "Audio thread: Write error"));
  EXPECT_EQ(1, count_lines(log, "Audio thread end"));
}

}  // namespace

namespace {

// The device stops taking fragments after the fifth.
int stalling_queue(uint32_t device, const void *bytes, uint32_t count) {
  static int calls = 0;
  // A paused SDL device still accepts queued data but plays none of it. The writes therefore keep
  // succeeding and the thread meets a timeout, not a write error.
  if (++calls == 5) SDL_PauseAudioDevice(device, 1);
  return SDL_QueueAudio(device, bytes, count);
}

TEST(AudioPlayback, StalledDeviceIsEmptiedAndReported) {
  std::string path = start_log();
  velk_audio_playback_set_queue(stalling_queue);
  void *context = velk_audio_open(nullptr);
  ASSERT_NE(nullptr, context);
  // Two timeouts show that the thread carries on after the first one. The file is read anew on
  // each try because the thread is still adding to it.
  ASSERT_TRUE(eventually([&] { return count_lines(kv_test_read_file(path), "Audio thread: Timeout on fragment") >= 2; }));
  velk_audio_close(context);  // while the thread waits on the stalled device
  velk_audio_playback_set_queue(nullptr);
  std::string log = kv_test_read_file(path);
  EXPECT_EQ(1, count_lines(log, "Audio thread end"));
  EXPECT_EQ(0, count_lines(log, "did not stop"));
}

// A device call that does not return until the test lets it. Never
// destroyed, so a failed test cannot hang at exit on a waiting thread.
struct gate {
  std::mutex mutex;
  std::condition_variable signal;
  bool open = false;
  // Set by the audio thread and read by the test without the mutex, hence atomic; open is only
  // touched under the mutex.
  std::atomic<bool> reached{false};
  void let_through() {
    {
      // Changing the flag under the mutex keeps the waiter from missing it between its check and
      // its sleep. The gate never shuts again, so calling this twice does no harm.
      std::lock_guard<std::mutex> hold(mutex);
      open = true;
    }
    signal.notify_all();
  }
};
gate &g_gate = *new gate;

int blocking_queue(uint32_t device, const void *bytes, uint32_t count) {
  g_gate.reached = true;
  std::unique_lock<std::mutex> hold(g_gate.mutex);
  // The condition is checked before sleeping, so a call that arrives after the gate opened passes
  // straight through, and a spurious wake-up goes back to waiting.
  g_gate.signal.wait(hold, [] { return g_gate.open; });
  return SDL_QueueAudio(device, bytes, count);
}

TEST(AudioPlayback, CloseWaitIsBoundedAndTheThreadCleansUpLater) {
  std::string path = start_log();
  struct opener {
    // A failed ASSERT returns from the test early; the destructor then still frees the blocked
    // thread.
    ~opener() { g_gate.let_through(); }
  } on_any_exit;
  velk_audio_playback_set_queue(blocking_queue);
  void *context = velk_audio_open(nullptr);
  ASSERT_NE(nullptr, context);
  ASSERT_TRUE(eventually([] { return g_gate.reached.load(); }));
  velk_audio_close(context);  // gives up after its limit
  EXPECT_EQ(nullptr, velk_audio_current());
  EXPECT_EQ(1, count_lines(kv_test_read_file(path), "Audio thread did not stop"));
  // The blocked thread still uses its record, so a close that gave up must leave it in place. The
  // thread itself releases it once the gate opens.
  EXPECT_EQ(1, velk_audio_playback_records());
  g_gate.let_through();
  ASSERT_TRUE(eventually([] { return velk_audio_playback_records() == 0; }));
  // The record is gone by now, so the thread must have logged its end before giving it up.
  EXPECT_EQ(1, count_lines(kv_test_read_file(path), "Audio thread end"));
  // Everything was released: the device opens again.
  velk_audio_playback_set_queue(nullptr);
  void *again = velk_audio_open(nullptr);
  ASSERT_NE(nullptr, again);
  velk_audio_close(again);
  EXPECT_EQ(2, count_lines(kv_test_read_file(path), "Audio thread end"));
}

}  // namespace
