// The DirectSound-role driver. There is no such service on this platform, so
// its open fails without a word and the playback driver takes over; the
// sound slots are never reached and refuse everything.
#include "platform/velk_audio.h"

namespace {

void *dsound_open(velk_window *) { return nullptr; }
void *dsound_open_readback(velk_window *, int32_t, int32_t) { return nullptr; }
void dsound_close(void *) {}
int dsound_update() { return 1; }
const uint8_t *dsound_read_block(void *) { return nullptr; }
velk_sound *dsound_create(void *, int32_t, const uint8_t *, int32_t) { return nullptr; }
velk_sound *dsound_duplicate(velk_sound *) { return nullptr; }
void dsound_free(velk_sound *) {}
int dsound_refuse(velk_sound *) { return 0; }
int dsound_refuse_value(velk_sound *, int32_t) { return 0; }
int dsound_set_loop(velk_sound *, int) { return 1; }
int32_t dsound_position(velk_sound *) { return 0; }
int dsound_write(velk_sound *, int32_t, const uint8_t *, int32_t) { return 0; }

}  // namespace

const velk_audio_driver velk_audio_dsound_driver = {
    dsound_open,        dsound_open_readback, dsound_close,         dsound_update,
    dsound_read_block,  dsound_create,        dsound_duplicate,     dsound_free,
    dsound_refuse,      dsound_refuse,        dsound_refuse_value,  dsound_refuse_value,
    dsound_refuse_value, dsound_set_loop,     dsound_position,      dsound_write,
};
