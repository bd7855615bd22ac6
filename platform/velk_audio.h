// VELK's sound output: interchangeable drivers behind one table of sixteen
// operations, one driver current at a time. The public entries below forward
// to the current driver; with no driver open they do nothing and report 0.
//
// Drivers: the DirectSound-role driver (no such service on this platform, so
// its open always fails), the playback driver (the software mixer feeding an
// SDL audio device from a thread of its own) and the readback driver (the
// same mixer, one block mixed on demand so the game can record its sound).
#pragma once
#include <cstdint>

struct velk_window;  // the audio drivers do not need it; may be null
struct velk_sound;   // a sound of the current driver

// Slot order matters: it is the drivers' shared layout.
struct velk_audio_driver {
  void *(*open_playback)(velk_window *window);                                      // 0
  void *(*open_readback)(velk_window *window, int32_t output_rate, int32_t frames);  // 1
  void (*close)(void *context);                                                     // 2
  int (*update)();                                                                  // 3
  const uint8_t *(*read_block)(void *context);                                      // 4
  velk_sound *(*create_sound)(void *context, int32_t length, const uint8_t *samples,
                              int32_t rate);                                        // 5
  velk_sound *(*duplicate)(velk_sound *sound);                                      // 6
  void (*free)(velk_sound *sound);                                                  // 7
  int (*play)(velk_sound *sound);                                                   // 8
  int (*stop)(velk_sound *sound);                                                   // 9
  int (*set_frequency)(velk_sound *sound, int32_t hz);                              // 10
  int (*set_volume)(velk_sound *sound, int32_t volume);                             // 11
  int (*set_pan)(velk_sound *sound, int32_t pan);                                   // 12
  int (*set_loop)(velk_sound *sound, int on);                                       // 13
  int32_t (*position)(velk_sound *sound);                                           // 14
  int (*write)(velk_sound *sound, int32_t count, const uint8_t *bytes, int32_t offset);  // 15
};

extern const velk_audio_driver velk_audio_dsound_driver;
extern const velk_audio_driver velk_audio_playback_driver;
extern const velk_audio_driver velk_audio_readback_driver;

// Opens sound output for the game: the DirectSound-role driver when the
// option "dsnd" is on (default), else or when that fails the playback driver
// when "waveout" is on (default). The context, or null (no sound); null as
// well when a driver is open already.
void *velk_audio_open(velk_window *window);
// Makes the readback driver current: stereo, 8-bit, one block of frames at
// the output rate per read. The context, or null.
void *velk_audio_open_readback(velk_window *window, int32_t output_rate, int32_t frames);
// Makes a driver the caller built current with its context (a test's
// recording fake, say); the context, or null when it is null or a driver is
// open already. velk_audio_close closes it through its own close entry.
void *velk_audio_open_driver(const velk_audio_driver *driver, void *context);
// Closes the current driver; then none is current. Sounds are not freed.
void velk_audio_close(void *context);
// The current driver's table, or null.
const velk_audio_driver *velk_audio_current();

int velk_audio_update();
// Readback only: mixes one block and returns it (frames x 2 bytes, left then
// right); null from the other drivers.
const uint8_t *velk_audio_read_block(void *context);

// Sounds: unsigned 8-bit mono samples, rate 0 meaning the driver's own rate.
velk_sound *velk_sound_create(void *context, int32_t length, const uint8_t *samples, int32_t rate);
velk_sound *velk_sound_duplicate(velk_sound *sound);
void velk_sound_free(velk_sound *sound);
int velk_sound_play(velk_sound *sound);
int velk_sound_stop(velk_sound *sound);
int velk_sound_set_frequency(velk_sound *sound, int32_t hz);
int velk_sound_set_volume(velk_sound *sound, int32_t volume);  // 0..0x7FFF
int velk_sound_set_pan(velk_sound *sound, int32_t pan);  // -0x8000 left .. 0x7FFF right
int velk_sound_set_loop(velk_sound *sound, int on);
int32_t velk_sound_position(velk_sound *sound);
int velk_sound_write(velk_sound *sound, int32_t count, const uint8_t *bytes, int32_t offset);
