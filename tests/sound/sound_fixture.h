// Engine-voice tests: an audio driver that records what the voices ask of
// it (and whose play position the test moves), bare riders with a frame
// body, files in the data folder, and a frequency scan of recorded output.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/message_log.h"
#include "core/xmalloc.h"
#include "platform/velk_audio.h"
#include "sim/dynamics.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "sound/engine_sound.h"
#include "sound/sound_state.h"
#include "support/kv_test.h"

namespace sound_fixture {

struct write_call {
  int32_t count, offset;
};

// A sound of the recording driver.
struct fake_sound {
  std::vector<uint8_t> bytes;
  int32_t position = 0;
  int32_t frequency = 0, volume = -1, pan = 0, loop = 0, playing = 0;
  std::vector<write_call> writes;
};

inline std::vector<fake_sound *> &fake_sounds() {
  static std::vector<fake_sound *> sounds;
  return sounds;
}
inline fake_sound *as_fake(velk_sound *s) { return reinterpret_cast<fake_sound *>(s); }

inline const velk_audio_driver &recording_driver() {
  static int context;
  static const velk_audio_driver driver = {
      [](velk_window *) -> void * { return &context; },
      [](velk_window *, int32_t, int32_t) -> void * { return &context; },
      [](void *) {},
      []() { return 1; },
      [](void *) -> const uint8_t * { return nullptr; },
      [](void *, int32_t length, const uint8_t *samples, int32_t) -> velk_sound * {
        fake_sound *s = new fake_sound;
        s->bytes.assign(samples, samples + length);
        fake_sounds().push_back(s);
        return reinterpret_cast<velk_sound *>(s);
      },
      [](velk_sound *) -> velk_sound * { return nullptr; },
      [](velk_sound *s) {
        auto &all = fake_sounds();
        for (size_t i = 0; i < all.size(); i++)
          if (all[i] == as_fake(s)) all.erase(all.begin() + (long)i);
        delete as_fake(s);
      },
      [](velk_sound *s) { return as_fake(s)->playing = 1; },
      [](velk_sound *s) { return as_fake(s)->playing = 0, 1; },
      [](velk_sound *s, int32_t hz) { return as_fake(s)->frequency = hz, 1; },
      [](velk_sound *s, int32_t v) { return as_fake(s)->volume = v, 1; },
      [](velk_sound *s, int32_t p) { return as_fake(s)->pan = p, 1; },
      [](velk_sound *s, int on) { return as_fake(s)->loop = on, 1; },
      [](velk_sound *s) { return as_fake(s)->position; },
      [](velk_sound *s, int32_t count, const uint8_t *bytes, int32_t offset) {
        fake_sound *f = as_fake(s);
        f->writes.push_back({count, offset});
        const int32_t n = (int32_t)f->bytes.size();
        for (int32_t i = 0; i < count; i++) f->bytes[(size_t)((offset + i) % n)] = bytes[i];
        return 1;
      },
  };
  return driver;
}

// Opens the recording driver for the test's lifetime and points the voices at it.
struct recording_audio {
  void *context;
  recording_audio() {
    static int token;
    context = velk_audio_open_driver(&recording_driver(), &token);
    EXPECT_NE(context, nullptr);
    sound_state_set_audio(context);
  }
  ~recording_audio() {
    sound_reset();
    velk_audio_close(context);
    EXPECT_TRUE(fake_sounds().empty());
  }
};

// A rider record with only a frame body: bike class, texture name and engine
// speed are what the voices read.
struct bare_rider {
  rider *r;
  explicit bare_rider(const char *bike_class, int32_t slot = 0) {
    physics_world_open();
    r = static_cast<rider *>(xcalloc(1, sizeof(rider)));
    snprintf(r->bike.bike_class, sizeof r->bike.bike_class, "%s", bike_class);
    r->slot = slot;
    r->bodies[body_frame] = dBodyCreate(physics_world);
    dBodySetPosition(r->bodies[body_frame], 0, 0, 0);
  }
  ~bare_rider() {
    dBodyDestroy(r->bodies[body_frame]);
    free(r);
  }
  void set_rpm(float rpm) { r->engine_speed = rpm / DYNAMICS_RPM_PER_RAD_S; }
};

// A field of bare riders in slots 0..n-1, each with its engine voice, the
// classes taken in turn from `classes`, every volume 1; the voices are
// freed with the field (declare it after the audio).
struct rider_field {
  std::vector<std::unique_ptr<bare_rider>> bikes;
  std::vector<const rider *> riders;
  std::vector<engine_voice *> voices;
  std::vector<float> volumes;
  explicit rider_field(int32_t n, const std::vector<const char *> &classes = {"450f", "250f", "250", "125", "50"}) {
    for (int32_t i = 0; i < n; i++) {
      bikes.push_back(std::make_unique<bare_rider>(classes[(size_t)i % classes.size()], i));
      voices.push_back(sound_state_voice(i));
      engine_sound_create(voices.back(), bikes.back()->r, nullptr);
      riders.push_back(bikes.back()->r);
      volumes.push_back(1.0f);
    }
  }
  ~rider_field() {
    for (engine_voice *v : voices) engine_sound_free(v);
  }
  dBodyID body(int32_t i) const { return bikes[(size_t)i]->r->bodies[body_frame]; }
  void place(int32_t i, double x, double z) { dBodySetPosition(body(i), x, 0, z); }
  fake_sound *sound(int32_t i) const { return as_fake(voices[(size_t)i]->sound); }
  // Every engine sweeping 1500..10500 rpm at its own pace.
  void sweep(int32_t step) {
    for (size_t i = 0; i < bikes.size(); i++)
      bikes[i]->set_rpm(6000 + 4500 * (float)std::sin(0.05 * step * (1 + i % 7) + (double)i));
  }
  void update() { engine_sound_update_batch(riders.data(), voices.data(), volumes.data(), (int32_t)voices.size()); }
};

// A data file under "@".
inline void data_file(const std::string &name, const std::string &bytes) {
  kv_test_write_file(kv_test_home() + "/" + name, bytes);
}

// Raw signed 16-bit little-endian samples.
inline std::string raw_samples(const std::vector<float> &values) {
  std::string out;
  for (float v : values) {
    int32_t s = (int32_t)std::lround(v * 32767.0f);
    out.push_back((char)(s & 0xFF));
    out.push_back((char)((s >> 8) & 0xFF));
  }
  return out;
}

// Runs the voice as a player would hear it: the play position moves `step`
// samples between updates; returns the samples written, as -1..1 values,
// in the order they play.
inline std::vector<float> play(engine_voice *v, const rider *r, int32_t total, int32_t step = 735) {
  fake_sound *s = as_fake(v->sound);
  std::vector<float> out;
  int32_t heard = 0;
  engine_sound_update(r, v, 1.0f);  // fills 4410 ahead of the start
  while (heard < total) {
    int32_t from = s->position;
    s->position = (s->position + step) % ENGINE_RING;
    for (int32_t i = 0; i < step; i++) out.push_back(((float)s->bytes[(size_t)((from + i) % ENGINE_RING)] - 127.0f) / 127.0f);
    heard += step;
    engine_sound_update(r, v, 1.0f);
  }
  return out;
}

// Power of the samples at one frequency (Hz at the given rate).
inline double power_at(const std::vector<float> &x, size_t from, size_t n, double hz, double rate = 44100.0) {
  const double w = 2.0 * M_PI * hz / rate;
  const double c = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t i = from; i < from + n; i++) {
    double s0 = x[i] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// The strongest frequency of lo..hi: a 1 Hz scan, then 0.02 Hz around its peak.
inline double peak_frequency(const std::vector<float> &x, size_t from, size_t n, double lo, double hi,
                             double rate = 44100.0) {
  double best = lo, best_power = -1;
  for (double f = lo; f <= hi; f += 1.0) {
    double p = power_at(x, from, n, f, rate);
    if (p > best_power) best_power = p, best = f;
  }
  double centre = best;
  for (double f = centre - 1.0; f <= centre + 1.0; f += 0.02) {
    double p = power_at(x, from, n, f, rate);
    if (p > best_power) best_power = p, best = f;
  }
  return best;
}

// Messages shown since the mark was taken.
struct message_mark {
  int32_t next = message_log.next;
  int count(const std::string &text) const {
    int n = 0;
    for (int32_t k = next; k != message_log.next; k = (k + 1) % MESSAGE_LOG_LINES)
      n += std::string(message_log.lines[k]).find(text) != std::string::npos;
    return n;
  }
  int total() const { return (message_log.next - next + MESSAGE_LOG_LINES) % MESSAGE_LOG_LINES; }
};

}  // namespace sound_fixture
