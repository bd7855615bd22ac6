// Which engines an online race keeps quiet: the volume each slot's voice is
// given by the frame's update of every slot.
#include <gtest/gtest.h>

#include "race/race_fixture.h"
#include "race/race_net.h"
#include "sound_fixture.h"

using namespace sound_fixture;

namespace {

// Three riders on 450f bikes, each with its own voice at the index of its slot, so that a test
// sets only the network state and slot kinds and then reads the volumes. The destructor body runs
// before the members go, so the voice pointers are cleared while the riders still exist.
struct online_slots {
  recording_audio audio;
  race_fixture::race_scope scope;
  online_slots() {
    race_fixture::three_gate_track();
    race_fixture::fresh_race(3);
    for (int32_t s = 0; s < 3; s++) {
      rider *r = scope.add(s, "7", "crf450(2013)", true);
      // Set before the voice is created, because engine_sound_create picks the engine by this
      // class.
      snprintf(r->bike.bike_class, sizeof r->bike.bike_class, "450f");
      engine_sound_create(sound_state_voice(s), r, nullptr);
      race_slot_voice[s] = sound_state_voice(s);
    }
    // 7680 - 128 = 7552 ticks, 59 seconds after the drop at 128 ticks a second.
    race_state.tick = 128 * 60;
    race_state.drop_tick = 128;
    race_state.watched_slot = 0;
  }
  ~online_slots() {
    for (int32_t s = 0; s < 3; s++) race_slot_voice[s] = nullptr;
    race_net_reset();
  }
  // The volume each of the three slots was given.
  std::vector<int32_t> volumes() {
    // Each call works the volumes out anew, so a test may change the race state and ask again.
    engine_sound_update_slots(1.0f);
    std::vector<int32_t> out;
    for (int32_t s = 0; s < 3; s++) out.push_back(as_fake(sound_state_voice(s)->sound)->volume);
    return out;
  }
};

const int32_t kHeard = 32767;

}  // namespace

TEST(EngineSoundMute, OfflineEveryEngineIsHeard) {
  online_slots o;
  race_slot_kind[1] = RACE_KIND_LOCAL;
  race_slot_kind[2] = RACE_KIND_FRAMES;
  // RACE_SLOTS is no valid slot index and stands for having no gate.
  race_net.own_start_gate = RACE_SLOTS;
  EXPECT_EQ(o.volumes(), (std::vector<int32_t>{kHeard, kHeard, kHeard}));
}

TEST(EngineSoundMute, WithoutAStartGateOnlyTheWatchedLocalRiderIsHeard) {
  online_slots o;
  race_net.socket = 3;
  race_net.own_start_gate = RACE_SLOTS;
  race_slot_kind[0] = race_slot_kind[1] = RACE_KIND_LOCAL;
  // Slot 2 is not watched either, yet stays heard: the rule silences local riders, not robots.
  race_slot_kind[2] = RACE_KIND_ROBOT;
  EXPECT_EQ(o.volumes(), (std::vector<int32_t>{kHeard, 0, kHeard}));
  race_net.own_start_gate = 1;
  EXPECT_EQ(o.volumes(), (std::vector<int32_t>{kHeard, kHeard, kHeard}));
}

TEST(EngineSoundMute, RemoteRidersASecondWithoutNewsAreSilent) {
  online_slots o;
  race_net.socket = 3;
  race_net.own_start_gate = 0;
  race_net.own_slot = 0;
  race_slot_kind[0] = RACE_KIND_LOCAL;
  race_slot_kind[1] = race_slot_kind[2] = RACE_KIND_FRAMES;
  // The limit is inclusive: an age of 128 ticks is silent, 127 is still heard.
  race_net.last_rx_tick[1] = race_state.tick - 128;  // one second old
  race_net.last_rx_tick[2] = race_state.tick - 127;
  EXPECT_EQ(o.volumes(), (std::vector<int32_t>{kHeard, 0, kHeard}));
  // Without a rider of its own the client hears every remote rider.
  race_net.own_slot = RACE_SLOTS;
  EXPECT_EQ(o.volumes(), (std::vector<int32_t>{kHeard, kHeard, kHeard}));
}

TEST(EngineSoundMute, RemoteRidersWithNoGateAreSilentWhileTheLocalRiderRaces) {
  online_slots o;
  race_net.socket = 3;
  race_net.own_start_gate = 0;
  race_net.own_slot = 0;
  race_slot_kind[0] = RACE_KIND_LOCAL;
  race_slot_kind[1] = race_slot_kind[2] = RACE_KIND_FRAMES;
  // Fresh news for both remote riders, so that silence can only come from the missing gate.
  for (int32_t s = 1; s < 3; s++) race_net.last_rx_tick[s] = race_state.tick;
  race_fixture::set_passes(race_slots[0], {600});
  race_fixture::set_passes(race_slots[1], {610});
  race_state.running_count = 3;
  race_state.running_order[0] = {0, 1, 600};
  race_state.running_order[1] = {1, 1, 610};
  // Slot 2 has passed no gate, unlike the other two.
  race_state.running_order[2] = {2, 0, 0};
  EXPECT_EQ(o.volumes(), (std::vector<int32_t>{kHeard, kHeard, 0}));
  // Before off_course_bias seconds have passed since the drop, all are heard.
  race_state.tick = race_state.drop_tick + 128 * 9;
  // The clock went back from 7680 to 1280, so the news is stamped again to have age 0.
  for (int32_t s = 1; s < 3; s++) race_net.last_rx_tick[s] = race_state.tick;
  EXPECT_EQ(o.volumes(), (std::vector<int32_t>{kHeard, kHeard, kHeard}));
}
