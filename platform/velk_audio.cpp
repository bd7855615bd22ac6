// The current audio driver and the public entries that forward to it.
#include "platform/velk_audio.h"

#include "platform/velk_fatal.h"
#include "platform/velk_log.h"
#include "platform/velk_options.h"

namespace {

// Both fields are set and cleared together; a null driver means that no audio is open, and the
// public entries test for that.
struct audio_state {
  const velk_audio_driver *driver = nullptr;
  void *context = nullptr;
};

audio_state g_audio;

// The out-of-memory path closes the device before the process ends.
void audio_fatal_close() {
  // Goes through the public close, which clears the state and also unregisters this function, even
  // while it is running.
  if (g_audio.driver) velk_audio_close(g_audio.context);
}

// The one place where a driver becomes current. A null context means the open failed: nothing is
// stored or registered, so another driver can still be tried.
void *make_current(const velk_audio_driver *driver, void *context) {
  if (!context) return nullptr;
  g_audio.driver = driver;
  g_audio.context = context;
  velk_fatal_register(audio_fatal_close);
  return context;
}

}  // namespace

void *velk_audio_open(velk_window *window) {
  if (g_audio.driver) return nullptr;
  if (velk_option_bool("dsnd", 1)) {
    // A null context is not final here; control falls through to the playback driver, whose own
    // option is then checked.
    void *context = velk_audio_dsound_driver.open_playback(window);
    if (context) return make_current(&velk_audio_dsound_driver, context);
  }
  if (velk_option_bool("waveout", 1)) {
    void *context = velk_audio_playback_driver.open_playback(window);
    if (context) return make_current(&velk_audio_playback_driver, context);
  }
  return nullptr;
}

void *velk_audio_open_readback(velk_window *window, int32_t output_rate, int32_t frames) {
  if (g_audio.driver) {
    velk_log("Audio already open\n");
    return nullptr;
  }
  // A failed open needs no test here, because make_current passes the null on without installing
  // the driver.
  void *context = velk_audio_readback_driver.open_readback(window, output_rate, frames);
  return make_current(&velk_audio_readback_driver, context);
}

void *velk_audio_open_driver(const velk_audio_driver *driver, void *context) {
  if (g_audio.driver || !driver) return nullptr;
  return make_current(driver, context);
}

// The context must be the one the open call returned; any other is logged and the current driver
// stays open.
void velk_audio_close(void *context) {
  if (!g_audio.driver || context != g_audio.context) {
    velk_log("Can't close audio, not open\n");
    return;
  }
  // The state is cleared and the fatal hook removed before the driver closes, so running out of
  // memory during the close cannot start a second one. The local copy keeps the driver's table
  // within reach.
  const velk_audio_driver *driver = g_audio.driver;
  g_audio.driver = nullptr;
  g_audio.context = nullptr;
  velk_fatal_unregister(audio_fatal_close);
  driver->close(context);
}

const velk_audio_driver *velk_audio_current() { return g_audio.driver; }

int velk_audio_update() { return g_audio.driver ? g_audio.driver->update() : 0; }

const uint8_t *velk_audio_read_block(void *context) {
  return g_audio.driver ? g_audio.driver->read_block(context) : nullptr;
}

velk_sound *velk_sound_create(void *context, int32_t length, const uint8_t *samples, int32_t rate) {
  return g_audio.driver ? g_audio.driver->create_sound(context, length, samples, rate) : nullptr;
}

velk_sound *velk_sound_duplicate(velk_sound *sound) {
  return g_audio.driver ? g_audio.driver->duplicate(sound) : nullptr;
}

// Sounds go to whichever driver is current now, not the one that made them. After velk_audio_close
// this does nothing, so free sounds before closing.
void velk_sound_free(velk_sound *sound) {
  if (g_audio.driver) g_audio.driver->free(sound);
}

int velk_sound_play(velk_sound *sound) { return g_audio.driver ? g_audio.driver->play(sound) : 0; }

int velk_sound_stop(velk_sound *sound) { return g_audio.driver ? g_audio.driver->stop(sound) : 0; }

int velk_sound_set_frequency(velk_sound *sound, int32_t hz) {
  return g_audio.driver ? g_audio.driver->set_frequency(sound, hz) : 0;
}

// The value is passed on unchanged; any limiting to the range is left to the driver.
int velk_sound_set_volume(velk_sound *sound, int32_t volume) {
  return g_audio.driver ? g_audio.driver->set_volume(sound, volume) : 0;
}

int velk_sound_set_pan(velk_sound *sound, int32_t pan) {
  return g_audio.driver ? g_audio.driver->set_pan(sound, pan) : 0;
}

int velk_sound_set_loop(velk_sound *sound, int on) {
  return g_audio.driver ? g_audio.driver->set_loop(sound, on) : 0;
}

int32_t velk_sound_position(velk_sound *sound) { return g_audio.driver ? g_audio.driver->position(sound) : 0; }

int velk_sound_write(velk_sound *sound, int32_t count, const uint8_t *bytes, int32_t offset) {
  return g_audio.driver ? g_audio.driver->write(sound, count, bytes, offset) : 0;
}
