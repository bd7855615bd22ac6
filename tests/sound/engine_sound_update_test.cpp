// The synthesis against a recording audio driver: how much each update
// writes, the pitch of the output at a steady engine speed, the pipe's echo,
// and the rate, volume and pan the voice asks for.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "sound_fixture.h"

using namespace sound_fixture;

namespace {

// A table of one cell holding one recorded cycle of a sine, named by
// "@sine.braap" (no pipe line, so no echo).
void sine_engine() {
  std::vector<float> cycle(1024);
  for (size_t i = 0; i < cycle.size(); i++) cycle[i] = 0.8f * (float)std::sin(2 * M_PI * (double)i / 1024.0);
  data_file("sine.raw", raw_samples(cycle));
  data_file("sine.table", "SOUNDTABLE 1 1\n0\n0\n-1 1 @sine.raw\n");
  data_file("sine.braap", "soundtable @sine.table\n");
}

}  // namespace

TEST(EngineSoundUpdate, FillsAheadOfThePlayPositionAtMost8820AtATime) {
  recording_audio audio;
  bare_rider bike("450f");
  engine_voice *v = sound_state_voice(0);
  engine_sound_create(v, bike.r, nullptr);
  fake_sound *s = as_fake(v->sound);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->bytes.size(), (size_t)ENGINE_RING);
  EXPECT_EQ(s->loop, 1);
  EXPECT_EQ(s->volume, 0);
  EXPECT_EQ(s->playing, 1);
  bike.set_rpm(5000);
  // From write position 11025 with the play position at 0: two full calls,
  // then the rest up to 4410 ahead; then nothing until the sound plays on.
  for (int i = 0; i < 4; i++) engine_sound_update(bike.r, v, 1.0f);
  ASSERT_EQ(s->writes.size(), 3u);
  EXPECT_EQ(s->writes[0].count, 8820);
  EXPECT_EQ(s->writes[0].offset, 11025);
  EXPECT_EQ(s->writes[1].count, 8820);
  EXPECT_EQ(s->writes[1].offset, 19845);
  EXPECT_EQ(s->writes[2].count, 8513);
  EXPECT_EQ(s->writes[2].offset, 28665);
  EXPECT_EQ(v->write_position, 4410);
  // Afterwards each call writes what was played, wrapping at the ring's end.
  const int32_t steps[] = {1000, 8820, 5000, 31000};
  for (int32_t step : steps) {
    int32_t from = v->write_position;
    s->position = (s->position + step) % ENGINE_RING;
    engine_sound_update(bike.r, v, 1.0f);
    EXPECT_EQ(s->writes.back().count, step > 8820 ? 8820 : step);
    EXPECT_EQ(s->writes.back().offset, from);
  }
}

TEST(EngineSoundUpdate, SteadyEngineSpeedPlaysAtCyclesPerRevolutionTimesRevsPerSecond) {
  sine_engine();
  recording_audio audio;
  struct pitch_case {
    const char *bike_class;
    const char *minrpm;  // extra line of the engine file, or null
    float rpm;
    double hz;
  };
  const pitch_case cases[] = {
      {"450f", nullptr, 6000, 50.0},          // four-stroke: one firing per two revolutions
      {"125", nullptr, 6000, 100.0},          // two-stroke: one per revolution
      {"250f", nullptr, 11000, 11000 * 0.5 / 60},
      {"125", nullptr, 400, 1000.0 / 60},     // below the minimum rpm: played at 1000
      {"450f", "minrpm 100\n", 300, 5.0},     // 2.5 Hz plays at the 5 Hz floor
  };
  for (const pitch_case &c : cases) {
    SCOPED_TRACE(c.bike_class);
    SCOPED_TRACE(c.rpm);
    data_file("sine.braap", std::string("soundtable @sine.table\n") + (c.minrpm ? c.minrpm : ""));
    bare_rider bike(c.bike_class);
    bike.set_rpm(c.rpm);
    engine_voice *v = sound_state_voice(0);
    engine_sound_create(v, bike.r, "@sine.png");
    ASSERT_EQ(v->params.table->rows, 1);
    for (int i = 0; i < ENGINE_TAPS; i++) ASSERT_EQ(v->params.tap_gains[i], 0.0f);
    std::vector<float> out = play(v, bike.r, 44100 * 3);
    // Past the start-up cycles, two seconds.
    double peak = peak_frequency(out, 44100, 88200, 2, 400);
    EXPECT_NEAR(peak, c.hz, 0.1);
  }
}

TEST(EngineSoundUpdate, BuiltInEnginesRepeatOncePerCycle) {
  recording_audio audio;
  for (const char *cls : {"450f", "250"}) {
    SCOPED_TRACE(cls);
    bare_rider bike(cls);
    bike.set_rpm(6000);
    engine_voice *v = sound_state_voice(0);
    engine_sound_create(v, bike.r, nullptr);
    for (float &g : v->params.tap_gains) g = 0.0f;  // pipe off
    const double f = 6000.0 * v->params.cycles_per_revolution / 60.0;
    std::vector<float> out = play(v, bike.r, 44100 * 2);
    // Energy at the cycle rate and its harmonics, none between them.
    double on = 0, off = 0;
    for (int h = 1; h <= 8; h++) {
      on += power_at(out, 22050, 44100, h * f);
      off += power_at(out, 22050, 44100, (h - 0.5) * f);
    }
    EXPECT_GT(on, 100 * off);
    EXPECT_GT(power_at(out, 22050, 44100, f), 0.001 * on);
  }
}

TEST(EngineSoundUpdate, OneTapEchoesTheOutputAtItsDelay) {
  // A click at the start of every cycle.
  std::vector<float> cycle(1024, 0.0f);
  for (int i = 0; i < 4; i++) cycle[(size_t)i] = 0.6f;
  data_file("click.raw", raw_samples(cycle));
  data_file("click.table", "SOUNDTABLE 1 1 0 0 -1 1 @click.raw\n");
  data_file("click.braap", "soundtable @click.table\npipe 2 3 0.5 4 4\n");
  recording_audio audio;
  bare_rider bike("450f");
  bike.set_rpm(1000);
  engine_voice *v = sound_state_voice(0);
  engine_sound_create(v, bike.r, "@click.png");
  // trunc(2 x 44100 x 2 / 1140.63) = 154 samples on tap 4 alone.
  EXPECT_EQ(v->params.tap_delays[4], ENGINE_RING - 154);
  EXPECT_EQ(v->params.tap_gains[4], 0.5f);
  std::vector<float> out = play(v, bike.r, 44100);
  size_t click = 0;
  while (click < out.size() && out[click] < 0.3f) click++;
  ASSERT_LT(click + 600, out.size());
  for (size_t j = 0; j < 20; j++) {
    EXPECT_NEAR(out[click + 154 + j], 0.5f * out[click + j], 0.02f) << j;
    EXPECT_NEAR(out[click + 308 + j], 0.25f * out[click + j], 0.02f) << j;
  }
  for (size_t j = 40; j < 150; j++) EXPECT_NEAR(out[click + j], 0.0f, 0.01f) << j;
}

TEST(EngineSoundUpdate, PipesLongerThanTheRingReadInsideIt) {
  data_file("long.braap", "pipe 500\n");  // 38663 samples back
  data_file("neg.braap", "pipe -3 1 0.5 0 15\n");
  data_file("huge.braap", "pipe 1e30 1e30 0.3 0 15\n");
  recording_audio audio;
  for (const char *name : {"@long.png", "@neg.png", "@huge.png"}) {
    SCOPED_TRACE(name);
    bare_rider bike("450f");
    bike.set_rpm(8000);
    engine_voice *v = sound_state_voice(0);
    engine_sound_create(v, bike.r, name);
    for (int i = 0; i < ENGINE_TAPS; i++) {
      EXPECT_GE(v->params.tap_delays[i], 1);
      EXPECT_LE(v->params.tap_delays[i], ENGINE_RING);
    }
    std::vector<float> out = play(v, bike.r, 44100);  // reads stay in the ring (AddressSanitizer)
    float loudest = 0;
    for (float x : out) loudest = std::max(loudest, std::fabs(x));
    EXPECT_GT(loudest, 0.05f);
  }
}

TEST(EngineSoundUpdate, RateVolumeAndPanFollowTheBikeAndTheListener) {
  recording_audio audio;
  bare_rider bike("450f");
  engine_voice *v = sound_state_voice(0);
  engine_sound_create(v, bike.r, nullptr);
  fake_sound *s = as_fake(v->sound);
  const float c = 1140.63f;
  struct place_case {
    const char *what;
    float bike[3], bike_velocity[3], listener[3], listener_velocity[3];
    float volume;
    int32_t frequency, level, pan;
  };
  const float I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const place_case cases[] = {
      {"on the listener", {0.01f, 0, 0}, {300, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1.0f, 44100, 32767, 0},
      {"49 ft to the right", {49, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1.0f, 44100, 16383, 32767},
      {"49 ft to the left", {-49, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1.0f, 44100, 16383, -32767},
      {"ahead, half volume", {0, 0, -97}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0.5f, 44100, 5461, 0},
      {"loud setting clamps", {0, 0, -1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 5.0f, 44100, 32767, 0},
      {"closing at 0.1 c", {0, 0, -10}, {0, 0, 0.1f * c}, {0, 0, 0}, {0, 0, 0}, 1.0f, 49000, 27593, 0},
      {"leaving at 0.1 c", {0, 0, -10}, {0, 0, -0.1f * c}, {0, 0, 0}, {0, 0, 0}, 1.0f, 40090, 27593, 0},
      {"closing at 0.9 c", {0, 0, -10}, {0, 0, 0.9f * c}, {0, 0, 0}, {0, 0, 0}, 1.0f, 5512, 27593, 0},
      {"listener closing at 0.1 c", {0, 0, -10}, {0, 0, 0}, {0, 0, 0}, {0, 0, -0.1f * c}, 1.0f, 48510, 27593, 0},
      {"listener moving along", {0, 0, -10}, {0, 0, 0.1f * c}, {0, 0, 0}, {0, 0, 0.1f * c}, 1.0f, 44100, 27593, 0},
  };
  for (const place_case &k : cases) {
    SCOPED_TRACE(k.what);
    dBodySetPosition(bike.r->bodies[body_frame], k.bike[0], k.bike[1], k.bike[2]);
    dBodySetLinearVel(bike.r->bodies[body_frame], k.bike_velocity[0], k.bike_velocity[1], k.bike_velocity[2]);
    sound_state_set_listener(k.listener, I, k.listener_velocity);
    engine_sound_update(bike.r, v, k.volume);
    EXPECT_NEAR(s->frequency, k.frequency, 1);
    EXPECT_NEAR(s->volume, k.level, 1);
    EXPECT_NEAR(s->pan, k.pan, 1);
  }
  // The listener's right is the first column of its rotation, here -z: a
  // bike at +x is straight ahead, one at -z on the right.
  const float turned[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  const float still[3] = {0, 0, 0};
  sound_state_set_listener(still, turned, still);
  dBodySetLinearVel(bike.r->bodies[body_frame], 0, 0, 0);
  dBodySetPosition(bike.r->bodies[body_frame], 10, 0, 0);
  engine_sound_update(bike.r, v, 1.0f);
  EXPECT_NEAR(s->pan, 0, 1);
  dBodySetPosition(bike.r->bodies[body_frame], 0, 0, -10);
  engine_sound_update(bike.r, v, 1.0f);
  EXPECT_NEAR(s->pan, 32767, 1);
}

// The voices of a field are placed together; each must get the rate, volume
// and pan it gets when updated alone, whatever its place among the others
// (23 voices: not a whole number of any vector width), one of them on the
// listener and one out of hearing range.
TEST(EngineSoundUpdate, AFieldPlacedTogetherGetsWhatEachVoiceGetsAlone) {
  recording_audio audio;
  const int32_t n = 23;
  rider_field f(n, {"450f", "250"});
  for (int32_t i = 0; i < n; i++) {
    dBodyID body = f.body(i);
    const double d = i == 15 ? 5000.0 : 3.0 + 11.0 * i;
    if (i == 7)
      dBodySetPosition(body, 2.01, 1, -3);  // on the listener
    else
      dBodySetPosition(body, d * std::cos(1.3 * i), 0.5 * i, d * std::sin(1.3 * i));
    dBodySetLinearVel(body, 60 * std::sin(0.7 * i), 3.0 * (i % 3), 60 * std::cos(0.9 * i));
    f.volumes[(size_t)i] = 0.2f + 0.04f * (float)i;
  }
  const float turned[9] = {0.6f, 0, 0.8f, 0, 1, 0, -0.8f, 0, 0.6f};
  const float at[3] = {2, 1, -3}, moving[3] = {25, 0, -40};
  sound_state_set_listener(at, turned, moving);
  f.update();
  std::vector<std::array<int32_t, 3>> together;
  for (int32_t i = 0; i < n; i++) together.push_back({f.sound(i)->frequency, f.sound(i)->volume, f.sound(i)->pan});
  for (int32_t i = 0; i < n; i++) {
    SCOPED_TRACE(i);
    fake_sound *s = f.sound(i);
    s->frequency = s->volume = s->pan = -1;
    engine_sound_update(f.riders[(size_t)i], f.voices[(size_t)i], f.volumes[(size_t)i]);
    EXPECT_EQ(s->frequency, together[(size_t)i][0]);
    EXPECT_EQ(s->volume, together[(size_t)i][1]);
    EXPECT_EQ(s->pan, together[(size_t)i][2]);
  }
  EXPECT_EQ(together[7][0], 44100);  // on the listener: no shift, no pan
  EXPECT_EQ(together[7][2], 0);
  EXPECT_LT(together[15][1], together[14][1] / 10);
}

TEST(EngineSoundUpdate, AudioOffMeansNoSoundAndNoSynthesis) {
  bare_rider bike("450f");
  engine_voice *v = sound_state_voice(3);
  sound_state_set_audio(nullptr);
  engine_sound_create(v, bike.r, nullptr);
  EXPECT_EQ(v->sound, nullptr);
  engine_sound_update(bike.r, v, 1.0f);
  EXPECT_EQ(v->write_position, ENGINE_WRITE_START);
}

TEST(EngineSoundUpdate, CursorsBlendTheFourCellsAroundSpeedAndLoad) {
  // Rows at 2000 and 6000 rpm, columns at loads 0 and 1; with the bare
  // rider's engine torque of 0 the load is (0 - low) / (high - low).
  data_file("c.raw", raw_samples({0.5f, -0.5f, 0.25f, -0.25f}));
  data_file("grid.table", "SOUNDTABLE 2 2 2000 6000 0 1 -1 1 @c.raw -1 1 @c.raw -1 1 @c.raw -1 1 @c.raw\n");
  struct blend_case {
    const char *torques;
    float rpm;
    float weights[4];  // cells (F, I), (G, I), (F, J), (G, J)
  };
  const blend_case cases[] = {
      {"lowtorque -1\nhightorque 3\n", 3000, {0.75f * 0.75f, 0.25f * 0.75f, 0.75f * 0.25f, 0.25f * 0.25f}},
      {"lowtorque -1\nhightorque 3\n", 8000, {0, 0.75f, 0, 0.25f}},     // above the last row: that row alone
      {"lowtorque -1\nhightorque 3\n", 1500, {0, 0.75f, 0, 0.25f}},     // below the first row
      {"lowtorque 0\nhightorque 1\n", 6000, {0, 1, 0, 0}},              // on a row key and a column key
      {"lowtorque -4\nhightorque -2\n", 4000, {0, 0, 0.5f, 0.5f}},      // load above 1 is 1
      {"lowtorque 2\nhightorque 4\n", 4000, {0.5f, 0.5f, 0, 0}},        // load below 0 is 0
  };
  recording_audio audio;
  for (const blend_case &c : cases) {
    SCOPED_TRACE(c.rpm);
    SCOPED_TRACE(c.torques);
    data_file("grid.braap", std::string("soundtable @grid.table\nminrpm 1000\n") + c.torques);
    bare_rider bike("125");
    bike.set_rpm(c.rpm);
    engine_voice *v = sound_state_voice(0);
    engine_sound_create(v, bike.r, "@grid.png");
    ASSERT_EQ(v->params.table->rows, 2);
    v->last_rpm = c.rpm;  // steady from the first sample on
    engine_sound_update(bike.r, v, 1.0f);
    ASSERT_GT(v->cycle_counter, 0u);
    for (int k = 0; k < ENGINE_CURSORS; k++) EXPECT_FLOAT_EQ(v->cursors[k].weight, c.weights[k]) << k;
  }
}
