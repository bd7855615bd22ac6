// Engine voices for 20 and 160 riders, synthesised and mixed by the
// readback driver at 88320 Hz, one 1/128-second step of sound per
// iteration. "realtime_ratio" is the sound made divided by the time taken:
// how many times faster than real time. The same with the synthesis alone
// and with the mixing alone shows where the time goes. "threads" is how
// many threads the synthesis is shared out over. The mixer hears only its
// loudest 16 sides, so the voices it would not hear are not synthesised;
// "voices_made" counts the voices that were. The "every voice" mode makes
// them all, as if the mixer heard every sound.
#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/velk_audio.h"
#include "sim/dynamics.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "sound/engine_sound.h"
#include "sound/sound_state.h"

namespace {

const int32_t kRate = 88320, kFrames = 690;
const char *const kClasses[] = {"450f", "250f", "250", "125", "50"};

enum mode { synthesis_and_mixing, synthesis_only, mixing_only, every_voice };

void BM_EngineVoices(benchmark::State &state) {
  const int riders = (int)state.range(0);
  const mode m = (mode)state.range(1);
  const int threads = (int)state.range(2);
  physics_world_open();
  void *audio = velk_audio_open_readback(nullptr, kRate, kFrames);
  sound_state_set_audio(audio);
  std::vector<rider *> bikes;
  std::vector<engine_voice *> voices;
  std::vector<float> volumes((size_t)riders, 0.8f);
  for (int i = 0; i < riders; i++) {
    rider *r = static_cast<rider *>(calloc(1, sizeof(rider)));
    snprintf(r->bike.bike_class, sizeof r->bike.bike_class, "%s", kClasses[i % 5]);
    r->slot = i;
    r->bodies[body_frame] = dBodyCreate(physics_world);
    // Spread around the listener, some coming, some going.
    dBodySetPosition(r->bodies[body_frame], 30 * std::cos(i * 0.7), 0, 30 * std::sin(i * 0.7));
    dBodySetLinearVel(r->bodies[body_frame], 40 * std::sin(i * 1.3), 0, 40 * std::cos(i * 1.3));
    engine_sound_create(sound_state_voice(i), r, nullptr);
    bikes.push_back(r);
    voices.push_back(sound_state_voice(i));
  }
  sound_state.synthesis_threads = threads;
  if (m == every_voice) sound_state.mixer_sides = -1;
  // Engines sweeping between 3000 and 11000 rpm, each at its own pace: the
  // sine of step x 0.01 x (1 + i % 7) + i, turned on by one rotation a step
  // (a sine each would be a twentieth of the time measured, none of it the
  // game's: in a race the engine speed comes from the simulation).
  std::vector<double> sweep_cos((size_t)riders), sweep_sin((size_t)riders), turn_cos((size_t)riders),
      turn_sin((size_t)riders);
  for (int i = 0; i < riders; i++) {
    sweep_cos[(size_t)i] = std::cos((double)i);
    sweep_sin[(size_t)i] = std::sin((double)i);
    turn_cos[(size_t)i] = std::cos(0.01 * (1 + i % 7));
    turn_sin[(size_t)i] = std::sin(0.01 * (1 + i % 7));
  }
  auto one_step = [&](bool synthesise, bool mix) {
    if (synthesise) {
      for (size_t i = 0; i < (size_t)riders; i++) {
        const double c = sweep_cos[i], s = sweep_sin[i];
        sweep_cos[i] = c * turn_cos[i] - s * turn_sin[i];
        sweep_sin[i] = s * turn_cos[i] + c * turn_sin[i];
        float rpm = 7000 + 4000 * (float)sweep_sin[i];
        bikes[i]->engine_speed = rpm / DYNAMICS_RPM_PER_RAD_S;
      }
      engine_sound_update_batch(bikes.data(), voices.data(), volumes.data(), riders);
    }
    if (mix) velk_audio_read_block(audio);
    if (!mix) {
      // Without mixing nothing plays: move each play position on by hand
      // by restarting the fill (what a step of playing would have used up).
      for (int i = 0; i < riders; i++) {
        engine_voice *v = sound_state_voice(i);
        v->write_position = (v->write_position - 345 + ENGINE_RING) & ENGINE_RING_MASK;
      }
    }
  };
  for (int i = 0; i < 64; i++) one_step(true, true);  // past the first fills
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) one_step(m != mixing_only, m != synthesis_only);
  double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double sound = (double)state.iterations() * kFrames / kRate;
  state.counters["realtime_ratio"] = spent > 0 ? sound / spent : 0;
  state.counters["voices_made"] = sound_state.voices_made;
  for (int i = 0; i < riders; i++) {
    engine_sound_free(sound_state_voice(i));
    dBodyDestroy(bikes[(size_t)i]->bodies[body_frame]);
    free(bikes[(size_t)i]);
  }
  sound_reset();
  velk_audio_close(audio);
  physics_world_close();
}

BENCHMARK(BM_EngineVoices)
    ->ArgNames({"riders", "mode", "threads"})
    ->ArgsProduct({{20, 40, 160}, {synthesis_and_mixing, every_voice}, {1, 2, 4}})
    ->Args({20, synthesis_only, 1})
    ->Args({160, synthesis_only, 1})
    ->Args({20, mixing_only, 1})
    ->Args({160, mixing_only, 1})
    ->Args({160, synthesis_and_mixing, 8})
    ->Args({160, synthesis_only, 8})
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
