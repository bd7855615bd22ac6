// The game program's own recording: "--record-audio" while a race runs on
// the default track holds the engine of the watched bike (kestrova opens its
// window with velk_gl_window_open, so this test takes its turn at the
// display): a steady engine note over the mixer's silence, its strongest
// frequency in the range of a firing engine.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/kv_test.h"

#ifdef KV_KESTROVA
TEST(KestrovaRecordAudio, RecordingHoldsTheEngine) {
  const std::string audio = kv_test_home() + "/engine.raw";
  // A small window, not the default full screen.
  ASSERT_TRUE(kv_test_write_file(kv_test_home() + "/Kestrova/config", "video_mode=Windowed\n"));
  const std::string command = "KV_HOME='" + kv_test_data_dir() + "' '" KV_KESTROVA
                              "' --track rabbithill --lock-fps 60 --hidden-hud --width 96 --height 64"
                              " --record-audio '" + audio + "' --quit-after-steps 640 > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  bool ok = false;
  const std::string bytes = kv_test_read_file(audio, &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(bytes.size(), 640u * 1380u);
  // The left channel of the last three seconds, after the voices' first fill.
  std::vector<double> x;
  for (size_t i = 2 * 690 * 256; i + 1 < bytes.size(); i += 2) x.push_back(((uint8_t)bytes[i] - 128.0) / 128.0);
  double mean = 0, energy = 0;
  for (double v : x) mean += v;
  mean /= (double)x.size();
  for (double &v : x) {
    v -= mean;
    energy += v * v;
  }
  EXPECT_GT(energy / (double)x.size(), 1e-4) << "the recording is silent";
  // The strongest of 2..2000 Hz stands well above the average of the scan.
  double best = 0, best_hz = 0, total = 0;
  int n = 0;
  for (double hz = 2; hz <= 2000; hz += 1, n++) {
    const double c = 2 * std::cos(2 * M_PI * hz / 88320);
    double s1 = 0, s2 = 0;
    for (double v : x) {
      double s0 = v + c * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    const double p = s1 * s1 + s2 * s2 - c * s1 * s2;
    total += p;
    if (p > best) best = p, best_hz = hz;
  }
  EXPECT_GT(best, 20 * total / n) << "no engine note; strongest at " << best_hz << " Hz";
  EXPECT_GE(best_hz, 5);
}
#endif
