// The mixer against a plain per-sample model of the same rules, plus literal
// checks of the values that matter most.
#include "platform/velk_mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// One whole sample in the fixed-point play position: the bits above hold the sample index, the 31
// below the fraction.
constexpr int64_t kOne = int64_t(1) << 31;

// Scales a byte centred on 128 by a level from 0 to 31. The size is cut down before the sign goes
// back on, so both halves round towards the midpoint. At level 31, byte 255 gives 126 * 31 / 32 =
// 122 and byte 0 gives 127 * 31 / 32 = 123, negated. Bytes 127 and 129 give 0 at any level.
int model_level_value(int level, int k) {
  int d = k - 128;
  if (level == 0 || d == 0) return 0;
  int m = (std::abs(d) - 1) * level / 32;
  return d < 0 ? -m : m;
}

// One voice of the model. The play position is kept as a single count of
// 2^-31 samples.
struct model_voice {
  std::vector<uint8_t> data;
  // One position for each side, left first. The sides are mixed one after the other, so within a
  // block they stand at different places; mix() brings them together again.
  int64_t at[2] = {0, 0};
  int target[2] = {0, 0};
  // The level the side was last mixed at. It differs from target until mix_side() has made the
  // change.
  int current[2] = {0, 0};
  int64_t serial = 0;  // link order: newest first within a level
  // restart and stop are requests that the next mix carries out. ended is set by the first side to
  // run out, and playing is cleared only after both sides have been mixed.
  bool loop = false, playing = false, restart = false, stop = false, ended = false, stereo = false;
  // A freed voice stays in the vector, so that the indices keep matching those of the harness.
  bool alive = true;
  int64_t frequency = 0;
  int64_t volume = 0x7FFF;
  int64_t pan = 0;
};

struct model_mixer {
  bool stereo = true;
  int64_t rate = 22050;
  int frames = 0;
  // How many sides, not voices, may be heard in one block; a centred stereo voice uses up two.
  int budget = 16;
  int64_t next_serial = 1;
  std::vector<model_voice> voices;

  // Turns volume and pan into a level from 0 to 31 for each side. Volume 0x4000 at pan 0 gives
  // 0x7FFF * 0x4000 >> 26 = 7 on the left and 0x8000 * 0x4000 >> 26 = 8 on the right, as the pan
  // range has one step more below zero than above.
  void targets(model_voice &v) {
    v.target[0] = int(((0x7FFF - v.pan) * v.volume) >> 26);
    v.target[1] = int(((v.pan + 0x8000) * v.volume) >> 26);
    // Happens even when the levels come out the same, so setting a volume to its old value still
    // changes which voices the budget reaches first.
    if (v.playing) v.serial = next_serial++;  // relinked at the head
  }

  int create(const std::vector<uint8_t> &samples, int64_t in_rate) {
    model_voice v;
    // An input rate of 0 means that the samples are taken as they are. Otherwise the length is
    // scaled and cut down: 1001 samples at 44100 become 500 at 22050.
    int64_t n = in_rate == 0 ? int64_t(samples.size()) : int64_t(samples.size()) * rate / in_rate;
    // Each output sample copies the input sample at or before its place, without blending.
    // Doubling the rate gives 0, 0, 1, 1 and so on.
    for (int64_t i = 0; i < n; ++i) v.data.push_back(samples[size_t(i * int64_t(samples.size()) / n)]);
    // The data is now at the mixer's rate, so the voice starts out stepping exactly one sample a
    // frame.
    v.frequency = rate;
    v.stereo = stereo;
    // Full left puts a mono voice at level 31 for full volume, where the centre would give only
    // 15.
    v.pan = stereo ? 0 : -0x8000;
    targets(v);
    voices.push_back(v);
    return int(voices.size()) - 1;
  }

  // Playing a voice that already sounds only asks for a restart, and its place in the order stays.
  // A stop that has not been mixed yet is cancelled.
  void play(int i) {
    model_voice &v = voices[i];
    v.restart = true;
    v.stop = false;
    if (!v.playing) {
      v.playing = true;
      v.serial = next_serial++;
    }
  }
  void set_volume(int i, int64_t volume) {
    voices[i].volume = std::clamp<int64_t>(volume, 0, 0x7FFF);
    targets(voices[i]);
  }
  void set_pan(int i, int64_t pan) {
    voices[i].pan = voices[i].stereo ? std::clamp<int64_t>(pan, -0x8000, 0x7FFF) : -0x8000;
    targets(voices[i]);
  }
  void write(int i, const std::vector<uint8_t> &bytes, int64_t offset) {
    std::vector<uint8_t> &d = voices[i].data;
    int64_t n = int64_t(d.size());
    // The second remainder is for negative offsets, since C++ keeps the sign: -300 in a ring of
    // 2048 becomes 1748. When there are more bytes than the ring holds, later ones overwrite
    // earlier ones and the last n remain.
    for (size_t j = 0; j < bytes.size(); ++j) d[size_t((((offset + int64_t(j)) % n) + n) % n)] = bytes[j];
  }
  int32_t position(int i) const {
    const model_voice &v = voices[i];
    // A requested restart reads as 0 at once, before any block has been mixed.
    return v.playing && !v.restart ? int32_t(v.at[0] / kOne) : 0;
  }

  void step(model_voice &v, int s) {
    // The fraction uses kOne / rate already cut down, so the error is part of the rule. At 11025
    // on a 22050 mixer a step is 11025 * 97391 = 1073735775, which is 6049 short of half a sample.
    // Dividing after the multiplication would drift away from the mixer.
    v.at[s] += (v.frequency / rate) * kOne + (v.frequency % rate) * (kOne / rate);
  }

  // Adds one side of a voice to acc in up to three stages that share the frame counter i: the old
  // level until the wave crosses the midpoint, then the switch, then the rest of the block at the
  // new level or, when silent, a single jump in time.
  void mix_side(model_voice &v, int s, std::vector<int> &acc, bool audible) {
    const int64_t length = int64_t(v.data.size());
    auto sample = [&]() { return int(v.data[size_t(v.at[s] / kOne)]); };
    auto inside = [&]() { return v.at[s] / kOne < length; };
    // Only marks the voice. Stopping it here would cut off the other side, which may not have been
    // mixed yet.
    auto end_side = [&]() {
      v.ended = true;
      v.at[s] = 0;
    };
    if (!inside()) v.at[s] = 0;
    // A side that is stopping or over the budget heads for level 0, and so goes through the same
    // wait for a crossing as a volume change.
    int n = audible && !v.stop ? v.target[s] : 0;
    int c = v.current[s];
    int i = 0;
    // A silent side has nothing to fade out and can change at once.
    if (c != 0 && (n != c || v.restart)) {
      // The top bit tells the halves apart: 0 for bytes up to 127, 1 from 128 on. The loop ends
      // where it flips, so the jump in level falls where the wave is near its midpoint.
      int top = sample() >> 7;
      for (; i < frames; ++i) {
        if (!inside() || (sample() >> 7) != top) break;
        acc[size_t(i)] += model_level_value(c, sample());
        step(v, s);
      }
      // The data ran out before a crossing. A looping or restarting voice goes on from its first
      // sample, and any other is finished.
      if (!inside()) {
        v.at[s] = 0;
        if (!v.loop && !v.restart) {
          v.current[s] = n;
          end_side();
          return;
        }
      }
    }
    // Reached even when no crossing came in the whole block, so a change waits for one block at
    // most.
    v.current[s] = n;
    // Only now, after the old sound has run to its crossing, does a restart move the position.
    if (v.restart) v.at[s] = 0;
    if (v.stop || i == frames) return;
    if (n == 0) {
      // Silence moves over all the remaining frames in whole samples and drops the fraction. With
      // 344 frames at 33333 on a 22050 mixer that is 344 * 33333 / 22050 = 520 samples.
      int64_t whole = v.at[s] / kOne + int64_t(frames - i) * v.frequency / rate;
      if (whole < length)
        v.at[s] = whole * kOne;
      else if (v.loop)
        v.at[s] = (whole % length) * kOne;
      else
        end_side();
      return;
    }
    for (; i < frames; ++i) {
      acc[size_t(i)] += model_level_value(n, sample());
      step(v, s);
      if (!inside()) {
        if (!v.loop) return end_side();
        // Keeps just the fraction, so each pass starts again at sample 0 even if the step went
        // further beyond the end. The silent case above carries the overshoot over instead.
        v.at[s] %= kOne;
      }
    }
  }

  std::vector<uint8_t> mix() {
    std::vector<int> acc[2] = {std::vector<int>(size_t(frames)), std::vector<int>(size_t(frames))};
    int b = budget;
    // Loud levels come first, so they get the budget. Level 0 is visited too: nothing there is
    // heard, but its voices must still move on in time.
    for (int level = 31; level >= 0; --level) {
      std::vector<int> chain[2];
      for (int s = 0; s < (stereo ? 2 : 1); ++s) {
        for (size_t k = 0; k < voices.size(); ++k)
          if (voices[k].alive && voices[k].playing && voices[k].target[s] == level) chain[s].push_back(int(k));
        std::sort(chain[s].begin(), chain[s].end(),
                  [&](int x, int y) { return voices[size_t(x)].serial > voices[size_t(y)].serial; });
      }
      // The chains are taken in turn, first entry left, first entry right, second left and so on.
      // This decides which sides get the last of the budget.
      for (size_t k = 0; k < std::max(chain[0].size(), chain[1].size()); ++k)
        for (int s = 0; s < 2; ++s)
          if (k < chain[s].size()) {
            bool audible = b > 0 && level >= 1;
            if (audible) --b;
            // A side beyond the budget is still passed on, so that it can fade out and keep its
            // position.
            mix_side(voices[size_t(chain[s][k])], s, acc[s], audible);
          }
    }
    for (model_voice &v : voices) {
      if (!v.alive || !v.playing) continue;
      // Cleared after all levels are done, because the two sides of a voice may be met at
      // different levels and both need to see the request.
      v.restart = false;
      // The left position counts for both. The right can differ, for instance when one side was
      // silent and dropped its fraction, or was not mixed at all in mono.
      v.at[1] = v.at[0];
      if (v.stop || v.ended) v.stop = v.ended = v.playing = false;
    }
    std::vector<uint8_t> out;
    // Frames are interleaved, left before right. The sum is clamped around zero and only then
    // moved to the 0 to 255 range.
    for (int i = 0; i < frames; ++i)
      for (int s = 0; s < (stereo ? 2 : 1); ++s) out.push_back(uint8_t(std::clamp(acc[s][size_t(i)], -128, 127) + 128));
    return out;
  }
};

// The real mixer and the model driven side by side.
struct harness {
  velk_mixer mixer;
  std::vector<uint8_t> output;
  std::vector<int32_t> left, right;
  // Runs parallel to model.voices, so one index names the same sound in both. A freed sound leaves
  // a null here.
  std::vector<velk_sound *> sounds;
  model_mixer model;

  harness(bool stereo, int32_t rate, int32_t frames, int32_t budget)
      : output(size_t(frames) * 2), left(size_t(frames)), right(size_t(frames)) {
    EXPECT_EQ(1, velk_mixer_init(&mixer, stereo, rate, frames, budget, output.data(), left.data(), right.data()));
    model.stereo = stereo;
    model.rate = rate;
    model.frames = frames;
    model.budget = budget;
  }
  ~harness() {
    for (velk_sound *s : sounds) velk_mixer_sound_free(s);
  }

  // Returns the index that the other calls take, counting from 0 in order of creation. The lengths
  // are compared at once, so a resampling error shows before anything is mixed.
  int create(const std::vector<uint8_t> &samples, int32_t rate) {
    velk_sound *s = velk_mixer_sound_create(&mixer, int32_t(samples.size()), samples.data(), rate);
    EXPECT_NE(nullptr, s);
    sounds.push_back(s);
    int i = model.create(samples, rate);
    EXPECT_EQ(int64_t(model.voices[size_t(i)].data.size()), s->data->length);
    return i;
  }
  void play(int i) {
    velk_mixer_sound_play(sounds[size_t(i)]);
    model.play(i);
  }
  void stop(int i) {
    velk_mixer_sound_stop(sounds[size_t(i)]);
    model.voices[size_t(i)].stop = true;
  }
  void volume(int i, int32_t v) {
    velk_mixer_set_volume(sounds[size_t(i)], v);
    model.set_volume(i, v);
  }
  void pan(int i, int32_t p) {
    velk_mixer_set_pan(sounds[size_t(i)], p);
    model.set_pan(i, p);
  }
  void frequency(int i, int32_t hz) {
    ASSERT_EQ(1, velk_mixer_set_frequency(sounds[size_t(i)], hz));
    // Set directly, not through targets(): changing the frequency or the loop flag does not move a
    // voice in its chains.
    model.voices[size_t(i)].frequency = hz;
  }
  void loop(int i, bool on) {
    velk_mixer_set_loop(sounds[size_t(i)], on);
    model.voices[size_t(i)].loop = on;
  }
  void write(int i, const std::vector<uint8_t> &bytes, int32_t offset) {
    velk_mixer_write(sounds[size_t(i)], int32_t(bytes.size()), bytes.data(), offset);
    model.write(i, bytes, offset);
  }
  void free_sound(int i) {
    velk_mixer_sound_free(sounds[size_t(i)]);
    sounds[size_t(i)] = nullptr;
    model.voices[size_t(i)].alive = false;
  }
  // Mixes one block in both and compares the bytes and every position.
  void mix_and_compare(const std::string &where) {
    std::vector<uint8_t> expected = model.mix();
    ASSERT_EQ(1, velk_mixer_mix(&mixer));
    // The buffer has room for stereo, but mono fills only the first half, so the comparison stops
    // at the model's size.
    std::vector<uint8_t> got(output.begin(), output.begin() + std::ptrdiff_t(expected.size()));
    ASSERT_EQ(expected, got) << where;
    for (size_t i = 0; i < sounds.size(); ++i) {
      if (!sounds[i]) continue;
      ASSERT_EQ(model.position(int(i)), velk_mixer_position(sounds[i])) << where << " sound " << i;
    }
  }
};

// Starts high and changes every half_period samples, so the midpoint crossings are at known
// places.
std::vector<uint8_t> square(int length, int half_period, uint8_t low, uint8_t high) {
  std::vector<uint8_t> v(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i) v[size_t(i)] = (i / half_period) % 2 ? low : high;
  return v;
}

// Neighbouring bytes differ by 7 modulo 256 and a value comes back only after 256 samples, so a
// position that is slightly off shows in the output.
std::vector<uint8_t> ramp(int length) {
  std::vector<uint8_t> v(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i) v[size_t(i)] = uint8_t(i * 7 + 3);
  return v;
}

// A small generator of our own so the random scenarios repeat exactly.
struct lcg {
  uint32_t state;
  uint32_t next(uint32_t bound) {
    state = state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after few steps, so they are dropped. The bound must
    // not be 0.
    return (state >> 8) % bound;
  }
};

struct scenario {
  const char *name;
  bool stereo;
  int32_t rate;
  int32_t frames;
  int32_t budget;
  int blocks;
  // Runs before each block is mixed, with the block number. Sounds are created in block 0 and then
  // named by their index.
  std::function<void(harness &, int block)> script;
};

const scenario kScenarios[] = {
    {"centred square wave, plain copy", true, 22050, 344, 16, 6,
     [](harness &h, int b) {
       if (b == 0) {
         h.create(square(1000, 25, 40, 220), 0);
         h.loop(0, true);
         h.play(0);
       }
     }},
    {"volume change waits for an edge", true, 22050, 344, 16, 8,
     [](harness &h, int b) {
       if (b == 0) {
         h.create(square(2000, 100, 30, 230), 0);
         h.loop(0, true);
         h.play(0);
       }
       if (b == 2) h.volume(0, 0x2000);
       if (b == 4) h.volume(0, 0x7FFF);
       if (b == 5) h.pan(0, 0x6000);
     }},
    {"budget of 16 with 20 centred sounds", true, 22050, 344, 16, 5,
     [](harness &h, int b) {
       if (b == 0)
         for (int i = 0; i < 20; ++i) {
           // Each sound has its own length, period and height, so picking the wrong one for the
           // budget changes the bytes.
           h.create(square(500 + 37 * i, 10 + i, uint8_t(60 - i), uint8_t(200 + i)), 0);
           h.loop(i, true);
           h.play(i);
         }
       if (b == 3) h.volume(4, 0x7000);  // drops below the rest: silenced
     }},
    {"pitch steps above, below and far above the rate", true, 22050, 300, 16, 10,
     [](harness &h, int b) {
       if (b == 0) {
         for (int i = 0; i < 4; ++i) {
           h.create(ramp(997), 0);
           h.loop(i, true);
           h.play(i);
         }
         h.frequency(0, 30000);
         h.frequency(1, 7000);
         h.frequency(2, 50017);
         // One above the mixer's rate leaves a remainder of 1, the smallest fraction a step can
         // have besides none.
         h.frequency(3, 22051);
         // Full left and, below, full right leave one side at level 0, so the silent and the heard
         // way of stepping run in the same voice.
         h.pan(1, -0x8000);
         h.pan(2, 0x7FFF);
       }
       if (b == 5) h.frequency(0, 11025);
     }},
    {"non-looping sound ends mid-block", true, 22050, 256, 16, 6,
     [](harness &h, int b) {
       if (b == 0) {
         // At 256 frames a block, 600 samples end 88 frames into the third. Playing again in block
         // 4 must start from the beginning.
         h.create(ramp(600), 0);
         h.play(0);
       }
       if (b == 4) h.play(0);
     }},
    {"panned non-looping sound ends on both sides", true, 22050, 256, 16, 5,
     [](harness &h, int b) {
       if (b == 0) {
         h.create(square(700, 30, 70, 190), 0);
         h.pan(0, 0x5000);  // the right side is louder and mixed first
         h.play(0);
         h.create(square(650, 45, 90, 170), 0);
         h.pan(1, -0x5000);
         h.play(1);
       }
       if (b == 3) {
         h.play(0);
         h.play(1);
       }
     }},
    {"resampling at creation", true, 22050, 400, 16, 6,
     [](harness &h, int b) {
       if (b == 0) {
         h.create(ramp(1000), 11025);
         h.create(ramp(1001), 44100);
         h.create(ramp(333), 8000);
         for (int i = 0; i < 3; ++i) {
           h.loop(i, true);
           h.play(i);
           h.volume(i, 0x5000 + 0x800 * i);
         }
       }
     }},
    {"one-sample looping sound", true, 22050, 128, 16, 3,
     [](harness &h, int b) {
       if (b == 0) {
         // Every step leaves the data, so it wraps on every frame. The second sound moves 3000 /
         // 22050 of a sample and wraps only when the fraction fills up.
         h.create({250}, 0);
         h.loop(0, true);
         h.play(0);
         h.create({10}, 0);
         h.loop(1, true);
         h.frequency(1, 3000);
         h.play(1);
       }
     }},
    {"mono output ignores pan", false, 11025, 172, 16, 6,
     [](harness &h, int b) {
       if (b == 0) {
         h.create(square(800, 13, 20, 240), 0);
         h.loop(0, true);
         h.play(0);
         h.create(ramp(700), 0);
         h.loop(1, true);
         h.play(1);
       }
       if (b == 1) h.pan(0, 0x3000);
       if (b == 2) h.volume(1, 0x3000);
       if (b == 3) h.stop(0);
     }},
    {"restart and stop at a crossing", true, 22050, 344, 16, 8,
     [](harness &h, int b) {
       if (b == 0) {
         h.create(square(3000, 70, 50, 210), 0);
         h.loop(0, true);
         h.play(0);
       }
       if (b == 2) h.play(0);
       if (b == 4) h.stop(0);
       if (b == 6) h.play(0);
     }},
    {"restart just before the end of a non-looping sound", true, 22050, 64, 16, 4,
     [](harness &h, int b) {
       if (b == 0) {
         // The first block plays 64 of the 100 samples. In the second, the remaining 36 run out at
         // the old level and the restart fills the other 28 frames.
         h.create(std::vector<uint8_t>(100, 200), 0);  // never crosses the midpoint
         h.play(0);
       }
       if (b == 1) h.play(0);  // the fade-out runs into the end; the restart still plays
     }},
    {"streamed ring written while playing", true, 22050, 344, 16, 8,
     [](harness &h, int b) {
       if (b == 0) {
         h.create(std::vector<uint8_t>(2048, 128), 0);
         h.loop(0, true);
         h.volume(0, 0);
         h.play(0);
       }
       // Starts at -300, so the first write already wraps round the ring, and each later one
       // follows on 400 bytes further.
       h.write(0, square(400, 9, uint8_t(20 + b), uint8_t(230 - b)), int32_t(b * 400 - 300));
       h.volume(0, 0x1000 * (b + 1));
       h.frequency(0, 22050 + 1500 * b);
     }},
    {"silent voice keeps time, then is heard", true, 22050, 344, 16, 6,
     [](harness &h, int b) {
       if (b == 0) {
         h.create(ramp(777), 0);
         h.loop(0, true);
         h.volume(0, 0);
         h.frequency(0, 33333);
         h.play(0);
         h.create(ramp(500), 0);  // not looping, silent: ends by advancing
         h.volume(1, 0x100);
         h.play(1);
       }
       if (b == 3) h.volume(0, 0x7FFF);
     }},
    {"huge frequency at the recording rate", true, 88320, 690, 16, 4,
     [](harness &h, int b) {
       if (b == 0) {
         h.create(ramp(32768), 0);
         h.loop(0, true);
         // Each frame moves by more than 22644 samples. The second sound is silent and jumps a
         // whole block: 690 * 2000000000 needs 64 bits.
         h.frequency(0, 2000000000);
         h.play(0);
         h.create(ramp(32768), 0);
         h.loop(1, true);
         h.volume(1, 0);
         h.frequency(1, 2000000000);
         h.play(1);
       }
     }},
    {"freed while playing", true, 22050, 200, 16, 4,
     [](harness &h, int b) {
       if (b == 0) {
         h.create(ramp(300), 0);
         h.create(square(300, 5, 0, 255), 0);
         h.loop(0, true);
         h.loop(1, true);
         h.play(0);
         h.play(1);
       }
       // The sound is still linked when it is freed. The other one must go on as before.
       if (b == 2) h.free_sound(0);
     }},
};

class MixerScenario : public testing::TestWithParam<int> {};

TEST_P(MixerScenario, MatchesPerSampleModel) {
  const scenario &sc = kScenarios[GetParam()];
  harness h(sc.stereo, sc.rate, sc.frames, sc.budget);
  for (int b = 0; b < sc.blocks; ++b) {
    sc.script(h, b);
    h.mix_and_compare(std::string(sc.name) + " block " + std::to_string(b));
  }
}

// The range comes from the size of the table, so a new scenario is picked up by itself.
INSTANTIATE_TEST_SUITE_P(Cases, MixerScenario, testing::Range(0, int(sizeof kScenarios / sizeof kScenarios[0])));

// Random operations on many voices, mono and stereo, with a small budget.
class MixerRandom : public testing::TestWithParam<int> {};

TEST_P(MixerRandom, MatchesPerSampleModel) {
  lcg rng{uint32_t(GetParam()) * 7919u + 17u};
  const bool stereo = GetParam() % 2 == 0;
  const int32_t rates[] = {22050, 44100, 88320, 11025};
  const int32_t rate = rates[GetParam() % 4];
  // With 12 voices there can be up to 24 sides for a budget of 5, so the limit is usually reached.
  harness h(stereo, rate, rate / 64, 5);
  const int voices = 12;
  for (int i = 0; i < voices; ++i) {
    std::vector<uint8_t> samples(size_t(1 + rng.next(3000)));
    // A third of the bytes span the full range and the rest stay between 98 and 157, which makes
    // midpoint crossings frequent.
    for (uint8_t &s : samples) s = uint8_t(rng.next(3) == 0 ? rng.next(256) : 128 + int(rng.next(60)) - 30);
    h.create(samples, rng.next(2) ? 0 : int32_t(4000 + rng.next(90000)));
  }
  for (int b = 0; b < 120; ++b) {
    for (int op = 0; op < 4; ++op) {
      int i = int(rng.next(voices));
      switch (rng.next(8)) {
        case 0: h.play(i); break;
        case 1: h.stop(i); break;
        // Runs from -0x800 to 0x87FF, and the pan below from -0x8800 to 0x87FF, so both go beyond
        // their limits and the clamping is tested too.
        case 2: h.volume(i, int32_t(rng.next(0x9000)) - 0x800); break;
        case 3: h.pan(i, int32_t(rng.next(0x11000)) - 0x8800); break;
        case 4: h.frequency(i, int32_t(1 + rng.next(4 * uint32_t(rate)))); break;
        case 5: h.loop(i, rng.next(3) != 0); break;
        case 6: {
          std::vector<uint8_t> bytes(size_t(rng.next(5000)));
          for (uint8_t &x : bytes) x = uint8_t(rng.next(256));
          // Up to 4999 bytes at offsets from -10000 to 9999, often longer than the ring or
          // starting outside it.
          h.write(i, bytes, int32_t(rng.next(20000)) - 10000);
          break;
        }
        default: break;
      }
    }
    h.mix_and_compare("random block " + std::to_string(b));
    // A failed ASSERT in mix_and_compare() returns only from that function. Without this check the
    // loop would go on reporting blocks after the first difference.
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, MixerRandom, testing::Range(0, 8));

// A voice's volume and pan set one after the other each block, as the
// engine voices are, in a changing order, with a budget that cuts through
// a level: which sides are heard depends on the chains' order, and a
// voice's sides are moved to the front by each set. Frequencies change and
// change back, so the stepping worked out for one must not linger.
TEST(Mixer, VolumeThenPanEachBlockKeepsTheChainsInOrder) {
  for (bool stereo : {true, false}) {
    SCOPED_TRACE(stereo ? "stereo" : "mono");
    lcg rng{stereo ? 11u : 12u};
    harness h(stereo, 22050, 344, 6);
    const int voices = 10;
    for (int i = 0; i < voices; ++i) {
      std::vector<uint8_t> samples(size_t(700 + 97 * i));
      for (uint8_t &x : samples) x = uint8_t(rng.next(256));
      h.create(samples, 0);
      h.loop(i, true);
      h.play(i);
    }
    for (int b = 0; b < 60; ++b) {
      int order[voices];
      for (int i = 0; i < voices; ++i) order[i] = i;
      // A shuffle drawn from the test's own generator, so the order is the same on every run.
      for (int i = voices - 1; i > 0; --i) std::swap(order[i], order[rng.next(uint32_t(i) + 1)]);
      // In stereo at pan 0, volume 0x4000 gives levels 7 and 8, while 0x4400 gives 8 on both
      // sides. In mono they give 15 and 16.
      for (int k : order) {
        // Two volumes (a level apart or the same), and pans that keep the
        // levels the volume gave or move one side.
        h.volume(k, rng.next(2) ? 0x4000 : 0x4400);
        if (rng.next(4) != 0) h.pan(k, rng.next(3) == 0 ? int32_t(rng.next(0x10000)) - 0x8000 : 0);
        if (rng.next(5) == 0) h.frequency(k, rng.next(2) ? 22050 : int32_t(15000 + rng.next(20000)));
      }
      h.mix_and_compare("block " + std::to_string(b));
      if (HasFatalFailure()) return;
    }
  }
}

struct mono_mixer {
  velk_mixer mixer;
  // Room for 64 frames at most. Mono needs no right accumulator, hence the null in the call below.
  uint8_t output[64];
  int32_t left[64];
  explicit mono_mixer(int32_t frames, int32_t rate = 22050) {
    EXPECT_EQ(1, velk_mixer_init(&mixer, 0, rate, frames, 16, output, left, nullptr));
  }
};

TEST(Mixer, LevelExtremesAndMidpointAtFullVolume) {
  mono_mixer m(4);
  const uint8_t samples[] = {0, 255, 127, 129};
  velk_sound *s = velk_mixer_sound_create(&m.mixer, 4, samples, 0);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(31, s->sides[0].target_level);  // mono sits full left
  velk_mixer_sound_play(s);
  velk_mixer_mix(&m.mixer);
  EXPECT_EQ(128 - 123, m.output[0]);
  EXPECT_EQ(128 + 122, m.output[1]);
  EXPECT_EQ(128, m.output[2]);
  EXPECT_EQ(128, m.output[3]);
  velk_mixer_sound_free(s);
}

TEST(Mixer, TargetLevelsFromVolumeAndPan) {
  uint8_t out[8];
  int32_t l[4], r[4];
  velk_mixer mixer;
  ASSERT_EQ(1, velk_mixer_init(&mixer, 1, 22050, 4, 16, out, l, r));
  const uint8_t samples[] = {128, 128};
  velk_sound *s = velk_mixer_sound_create(&mixer, 2, samples, 0);
  ASSERT_NE(nullptr, s);
  struct {
    int32_t volume, pan;
    int left, right;
  } cases[] = {{0x7FFF, 0, 15, 15},       {0x4000, 0, 7, 8},      {0x7FFF, -0x8000, 31, 0},
               {0x7FFF, 0x7FFF, 0, 31}, {0, 0, 0, 0},           {0x12345, 0, 15, 15},
               {0x7FFF, 0x40000, 0, 31}, {-5, -0x8000, 0, 0}};
  // Each row sets both values, so the one before leaves nothing behind. 0x12345 and 0x40000 count
  // as 0x7FFF, and -5 as 0.
  for (auto &c : cases) {
    velk_mixer_set_volume(s, c.volume);
    velk_mixer_set_pan(s, c.pan);
    EXPECT_EQ(c.left, s->sides[0].target_level) << c.volume << " " << c.pan;
    EXPECT_EQ(c.right, s->sides[1].target_level) << c.volume << " " << c.pan;
  }
  velk_mixer_sound_free(s);
}

TEST(Mixer, OutputClampsTheSum) {
  mono_mixer m(2);
  const uint8_t high[] = {255, 255}, low[] = {0, 0};
  velk_sound *a = velk_mixer_sound_create(&m.mixer, 2, high, 0);
  velk_sound *b = velk_mixer_sound_create(&m.mixer, 2, high, 0);
  velk_sound *c = velk_mixer_sound_create(&m.mixer, 2, low, 0);
  velk_sound *d = velk_mixer_sound_create(&m.mixer, 2, low, 0);
  velk_mixer_sound_play(a);
  velk_mixer_sound_play(b);
  velk_mixer_mix(&m.mixer);
  EXPECT_EQ(255, m.output[0]);  // 244 clamps to 127
  velk_mixer_sound_stop(a);
  velk_mixer_sound_stop(b);
  velk_mixer_mix(&m.mixer);  // both ended with the first block
  EXPECT_EQ(128, m.output[0]);
  velk_mixer_sound_play(c);
  velk_mixer_sound_play(d);
  velk_mixer_mix(&m.mixer);
  EXPECT_EQ(0, m.output[0]);  // -246 clamps to -128
  for (velk_sound *s : {a, b, c, d}) velk_mixer_sound_free(s);
}

TEST(Mixer, EverySamplePlaysAtTheOutputRateAndTheEndUnlinks) {
  mono_mixer m(16);
  uint8_t samples[10];
  for (int i = 0; i < 10; ++i) samples[i] = uint8_t(140 + 10 * i);
  velk_sound *s = velk_mixer_sound_create(&m.mixer, 10, samples, 0);
  velk_mixer_sound_play(s);
  velk_mixer_mix(&m.mixer);
  for (int i = 0; i < 10; ++i) {
    int d = samples[i] - 128;
    // All samples lie above the midpoint, so this form needs no sign. The first, 140, gives 11 *
    // 31 / 32 = 10 and comes out as 138.
    EXPECT_EQ(128 + (d - 1) * 31 / 32, m.output[i]) << i;
  }
  for (int i = 10; i < 16; ++i) EXPECT_EQ(128, m.output[i]);
  EXPECT_EQ(0, s->flags & VELK_SOUND_PLAYING);
  EXPECT_EQ(0, velk_mixer_position(s));
  // A mono sound at full volume was linked at level 31, so an empty chain there shows that it was
  // taken out.
  EXPECT_EQ(nullptr, m.mixer.left_chains[31]);
  velk_mixer_sound_free(s);
}

TEST(Mixer, BothSidesOfAStereoSoundPlayToItsEnd) {
  velk_mixer mixer;
  uint8_t out[32];
  int32_t l[16], r[16];
  ASSERT_EQ(1, velk_mixer_init(&mixer, 1, 22050, 16, 16, out, l, r));
  const uint8_t samples[10] = {200, 200, 200, 200, 200, 200, 200, 200, 200, 200};
  velk_sound *s = velk_mixer_sound_create(&mixer, 10, samples, 0);
  // The right gets level 27 and the left 3. The right side reaches the end first, and that must
  // not keep the left from playing its ten samples.
  velk_mixer_set_pan(s, 0x6000);  // right at a higher level: mixed first
  velk_mixer_sound_play(s);
  velk_mixer_mix(&mixer);
  for (int i = 0; i < 10; ++i) {
    EXPECT_LT(128, out[2 * i]) << "left " << i;
    EXPECT_LT(out[2 * i], out[2 * i + 1]) << "right " << i;
  }
  for (int i = 10; i < 16; ++i) {
    EXPECT_EQ(128, out[2 * i]);
    EXPECT_EQ(128, out[2 * i + 1]);
  }
  EXPECT_EQ(0, s->flags & VELK_SOUND_PLAYING);
  velk_mixer_sound_free(s);
}

TEST(Mixer, EndOnTheBlockBoundaryStopsANonLoopingSound) {
  mono_mixer m(8);
  uint8_t samples[8] = {200, 200, 200, 200, 200, 200, 200, 200};
  velk_sound *s = velk_mixer_sound_create(&m.mixer, 8, samples, 0);
  velk_mixer_sound_play(s);
  velk_mixer_mix(&m.mixer);
  // The end is noticed on stepping past the last sample, in the same block, and not on the next
  // read.
  EXPECT_EQ(0, s->flags & VELK_SOUND_PLAYING);
  velk_mixer_mix(&m.mixer);
  EXPECT_EQ(128, m.output[0]);  // not played a second time
  velk_mixer_sound_free(s);
}

TEST(Mixer, ResamplingDoublesEachSampleAndKeepsLongRingsExact) {
  uint8_t out[2];
  int32_t acc[1];
  velk_mixer mixer;
  ASSERT_EQ(1, velk_mixer_init(&mixer, 0, 22050, 1, 16, out, acc, nullptr));
  std::vector<uint8_t> in = ramp(1000);
  velk_sound *s = velk_mixer_sound_create(&mixer, 1000, in.data(), 11025);
  ASSERT_NE(nullptr, s);
  ASSERT_EQ(2000, s->data->length);
  // Two output samples for each input sample, so index i comes from i / 2.
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(in[size_t(i / 2)], s->data->samples[i]) << i;
  EXPECT_EQ(22050, s->frequency);
  velk_mixer_sound_free(s);

  // 32768 x 88320 does not fit in 32 bits.
  velk_mixer fast;
  ASSERT_EQ(1, velk_mixer_init(&fast, 0, 88320, 1, 16, out, acc, nullptr));
  std::vector<uint8_t> ring(32768, 128);
  s = velk_mixer_sound_create(&fast, 32768, ring.data(), 88320);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(32768, s->data->length);
  velk_mixer_sound_free(s);
  s = velk_mixer_sound_create(&fast, 32768, ring.data(), 44160);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(65536, s->data->length);
  velk_mixer_sound_free(s);
}

TEST(Mixer, CreationRefusesUnusableInput) {
  uint8_t out[2];
  int32_t acc[1];
  velk_mixer mixer;
  ASSERT_EQ(1, velk_mixer_init(&mixer, 0, 22050, 1, 16, out, acc, nullptr));
  const uint8_t samples[4] = {1, 2, 3, 4};
  EXPECT_EQ(nullptr, velk_mixer_sound_create(&mixer, 0, samples, 0));
  EXPECT_EQ(nullptr, velk_mixer_sound_create(&mixer, -4, samples, 0));
  EXPECT_EQ(nullptr, velk_mixer_sound_create(&mixer, 4, nullptr, 0));
  EXPECT_EQ(nullptr, velk_mixer_sound_create(&mixer, 4, samples, -22050));
  // 4 * 22050 / 100000 is cut down to 0 samples, and an empty sound is refused.
  EXPECT_EQ(nullptr, velk_mixer_sound_create(&mixer, 4, samples, 100000));  // output length 0
  EXPECT_EQ(0, velk_mixer_init(&mixer, 0, 0, 1, 16, out, acc, nullptr));
  EXPECT_EQ(0, velk_mixer_init(&mixer, 0, 22050, 0, 16, out, acc, nullptr));
}

TEST(Mixer, FrequencyMustBePositive) {
  mono_mixer m(4);
  const uint8_t samples[4] = {1, 2, 3, 4};
  velk_sound *s = velk_mixer_sound_create(&m.mixer, 4, samples, 0);
  EXPECT_EQ(0, velk_mixer_set_frequency(s, 0));
  EXPECT_EQ(0, velk_mixer_set_frequency(s, -44100));
  EXPECT_EQ(22050, s->frequency);
  EXPECT_EQ(1, velk_mixer_set_frequency(s, 44100));
  EXPECT_EQ(44100, s->frequency);
  velk_mixer_sound_free(s);
}

TEST(Mixer, WriteWrapsAndKeepsTheLastLengthBytes) {
  mono_mixer m(4);
  std::vector<uint8_t> ring(32768, 128);
  velk_sound *s = velk_mixer_sound_create(&m.mixer, 32768, ring.data(), 0);
  std::vector<uint8_t> bytes(40000);
  // Adding i / 256 makes one run of 256 bytes differ from the next; without it, a shift by 256
  // would go unnoticed.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 31 + i / 256);
  ASSERT_EQ(1, velk_mixer_write(s, 40000, bytes.data(), 100));
  // The first 40000 - 32768 = 7232 bytes do not survive, so the oldest one left is at 7332.
  const int start = (100 + 7232) % 32768;
  for (int j = 0; j < 32768; ++j) ASSERT_EQ(bytes[size_t(7232 + j)], s->data->samples[(start + j) % 32768]) << j;

  const uint8_t two[2] = {9, 8};
  ASSERT_EQ(1, velk_mixer_write(s, 2, two, -1));  // wraps from the last byte
  EXPECT_EQ(9, s->data->samples[32767]);
  EXPECT_EQ(8, s->data->samples[0]);
  ASSERT_EQ(1, velk_mixer_write(s, 2, two, INT32_MIN));
  EXPECT_EQ(9, s->data->samples[0]);  // -2^31 is a multiple of 32768
  EXPECT_EQ(0, velk_mixer_write(s, -1, two, 0));
  EXPECT_EQ(0, velk_mixer_write(s, 2, nullptr, 0));
  velk_mixer_sound_free(s);
}

TEST(Mixer, DuplicateSharesSamplesAndSettings) {
  uint8_t out[8];
  int32_t l[4], r[4];
  velk_mixer mixer;
  ASSERT_EQ(1, velk_mixer_init(&mixer, 1, 22050, 4, 16, out, l, r));
  const uint8_t samples[4] = {1, 2, 3, 4};
  velk_sound *s = velk_mixer_sound_create(&mixer, 4, samples, 0);
  velk_mixer_set_volume(s, 0x3000);
  velk_mixer_set_pan(s, 0x2000);
  velk_mixer_set_frequency(s, 30000);
  velk_mixer_set_loop(s, 1);
  velk_mixer_sound_play(s);
  velk_sound *d = velk_mixer_sound_duplicate(s);
  ASSERT_NE(nullptr, d);
  EXPECT_EQ(s->data, d->data);
  EXPECT_EQ(2, s->data->references);
  EXPECT_EQ(0x3000, d->volume);
  EXPECT_EQ(0x2000, d->pan);
  EXPECT_EQ(30000, d->frequency);
  // The playing flag is not taken over: the copy starts stopped even though its source was
  // playing.
  EXPECT_EQ(VELK_SOUND_LOOP | VELK_SOUND_STEREO, d->flags);
  EXPECT_EQ(0, d->sides[0].current_level);
  velk_mixer_sound_free(s);
  EXPECT_EQ(1, d->data->references);
  const uint8_t x = 7;
  velk_mixer_write(d, 1, &x, 0);  // the shared data outlives the first sound
  EXPECT_EQ(7, d->data->samples[0]);
  velk_mixer_sound_free(d);
}

TEST(Mixer, SquareWaveVolumeChangeLandsOnTheEdge) {
  velk_mixer mixer;
  uint8_t out[64];
  int32_t acc[64];
  ASSERT_EQ(1, velk_mixer_init(&mixer, 0, 22050, 32, 16, out, acc, nullptr));
  std::vector<uint8_t> wave = square(64, 10, 28, 228);  // edges every 10 samples
  velk_sound *s = velk_mixer_sound_create(&mixer, 64, wave.data(), 0);
  velk_mixer_set_loop(s, 1);
  velk_mixer_sound_play(s);
  velk_mixer_mix(&mixer);  // samples 0..31
  velk_mixer_set_volume(s, 0x2000);  // level 31 -> 7
  velk_mixer_mix(&mixer);  // samples 32..63; the edge is at 40
  // Samples 32 to 39 are low, 28, and stay at level 31: 99 * 31 / 32 = 95 below the midpoint.
  // Sample 40 is high, 228, and is the first at level 7: 99 * 7 / 32 = 21 above it.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(128 - 95, out[i]) << i;  // old level until the edge
  EXPECT_EQ(128 + 21, out[8]);  // new level from the edge on
  velk_mixer_sound_free(s);
}

TEST(Mixer, SilentOverBudgetSidesStayInTime) {
  velk_mixer mixer;
  std::vector<uint8_t> out(688);
  std::vector<int32_t> l(344), r(344);
  ASSERT_EQ(1, velk_mixer_init(&mixer, 1, 22050, 344, 16, out.data(), l.data(), r.data()));
  std::vector<uint8_t> wave = ramp(5000);
  std::vector<velk_sound *> sounds;
  for (int i = 0; i < 20; ++i) {
    velk_sound *s = velk_mixer_sound_create(&mixer, 5000, wave.data(), 0);
    velk_mixer_set_loop(s, 1);
    velk_mixer_sound_play(s);
    sounds.push_back(s);
  }
  for (int b = 0; b < 3; ++b) velk_mixer_mix(&mixer);
  int heard = 0;
  for (velk_sound *s : sounds) {
    // Holds for all 20 sounds, heard or not. 1032 is less than their 5000 samples, so none has
    // wrapped.
    EXPECT_EQ(3 * 344, velk_mixer_position(s));
    if (s->sides[0].current_level == 15 && s->sides[1].current_level == 15) ++heard;
  }
  // Each centred sound uses two of the 16 sides. Voices of equal level are taken newest first,
  // which leaves sounds 12 to 19.
  EXPECT_EQ(8, heard);
  for (int i = 12; i < 20; ++i) EXPECT_EQ(15, sounds[size_t(i)]->sides[0].current_level) << "newest heard";
  for (velk_sound *s : sounds) velk_mixer_sound_free(s);
}

}  // namespace
